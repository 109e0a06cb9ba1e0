#include "tasktreemodel.h"
#include "template.h"
#include "templatetesting.h"

#include <QtTest>

using CVReportView::Log;
using CVReportView::Template;

namespace {

const char secret[] = "s3cr3t-Pa55";

// Reads the logins and servers of the document's root, in that order, as a run does.
QDomElement parseLoginsAndServers(Template *tpl, QDomDocument *document, const QString &xml)
{
    document->setContent(xml);
    const QDomElement root = document->documentElement();
    tpl->parseLogins(root.firstChildElement("logins"));
    tpl->parseServers(root.firstChildElement("servers"));
    return root;
}

} // namespace

class tst_TemplateServers : public QObject
{
    Q_OBJECT

private slots:
    void loginAndServer();
    void loginProblems();
    void passwordsStayOutOfTheLog();
    void version_data();
    void version();
    void versionWithoutFallbackGivesTheRunUp();
    void serverProblems();
    void ids();
    void placeholdersInValuesStay();

private:
    CVReportView::TaskTreeModel model;
};

void tst_TemplateServers::loginAndServer()
{
    Template tpl(&model);
    MessageLog messages(&tpl);
    QDomDocument document;
    parseLoginsAndServers(
        &tpl, &document,
        QStringLiteral("<t><logins><login id=\"a\" username=\"u\" password=\"%1\"/></logins>"
                       "<servers><server id=\"s\" address=\"10.0.0.1\" login=\"a\" "
                       "version=\"15.1\"/></servers></t>")
            .arg(secret));

    QCOMPARE(tpl.logins.value("a").username, QString("u"));
    QCOMPARE(tpl.logins.value("a").password, QString(secret));
    const CVReportView::Server server = tpl.servers.value("s");
    QCOMPARE(server.address, QString("10.0.0.1"));
    QCOMPARE(server.login, QString("a"));
    QCOMPARE(server.majorVersion, 15);
    QCOMPARE(server.minorVersion, 1);
    QCOMPARE(messages.texts(Log::Error), QStringList());
    QCOMPARE(messages.texts(),
             QStringList({ "Begin parsing logins.", "Parsed login a, username: u, password: ****.",
                           "Done parsing logins.", "Begin parsing servers.",
                           "Parsed server s, login: a, address: 10.0.0.1, version: 15.1.",
                           "Done parsing servers." }));
    QCOMPARE(messages.messages.first().location.line(), qint64(1));
}

void tst_TemplateServers::loginProblems()
{
    Template tpl(&model);
    MessageLog messages(&tpl);
    QDomDocument document;
    const QDomElement logins = parseElement(
        "<logins><login username=\"x\"/><user id=\"b\"/>text<login id=\"c\" username=\"1\" "
        "password=\"p\"/><login id=\"c\" username=\"2\" password=\"p\"/></logins>",
        &document);
    tpl.parseLogins(logins);

    QCOMPARE(messages.texts(Log::Error),
             QStringList({ "No id supplied for login, skipping completely.",
                           "No username supplied for login.", "No password supplied for login." }));
    QVERIFY(tpl.logins.contains("b"));
    QCOMPARE(tpl.logins.value("b").username, QString());
    QCOMPARE(tpl.logins.value("c").username, QString("2"));
    QVERIFY(messages.contains("Parsed login b, username: , password: ."));
}

void tst_TemplateServers::passwordsStayOutOfTheLog()
{
    ProgramLog programLog;
    Template tpl(&model);
    MessageLog messages(&tpl);
    ProgramLog::follow(&tpl);
    QDomDocument document;
    const QDomElement root = parseLoginsAndServers(
        &tpl, &document,
        QStringLiteral("<t><logins><login id=\"a\" username=\"u\" password=\"%1\"/></logins>"
                       "<servers><server id=\"s\" address=\"h\" login=\"a\" "
                       "version=\"15.1\"/></servers>"
                       "<sources><source id=\"x\" server=\"s\"/></sources></t>")
            .arg(secret));
    QString id, server, address, username, password;
    QVERIFY(tpl.parseSource(root.firstChildElement("sources").firstChildElement(), id, server,
                            address, username, password));
    QCOMPARE(password, QString(secret));
    QVERIFY(messages.contains("Source x parsed, server: s, address: h, username: u, "
                              "password: ****"));
    QVERIFY(!messages.mentions(secret));
    QVERIFY(programLog.text().contains("password: ****"));
    QVERIFY(!programLog.text().contains(secret));
}

void tst_TemplateServers::version_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<bool>("reported");

    QTest::newRow("15.1") << "15.1" << 15 << 1 << false;
    QTest::newRow("15..1") << "15..1" << 15 << 1 << false;
    QTest::newRow("$v") << "$v" << 14 << 0 << false;
    QTest::newRow("15") << "15" << 13 << 1 << true;
    QTest::newRow("15.1.0") << "15.1.0" << 13 << 1 << true;
    QTest::newRow("fifteen.one") << "fifteen.one" << 13 << 1 << true;
}

void tst_TemplateServers::version()
{
    QFETCH(QString, version);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(bool, reported);

    ProgramLog programLog;
    FakeServer fallback;
    fallback.major = 13;
    fallback.minor = 1;
    Template tpl(&model);
    tpl.fallbackServer = &fallback;
    tpl.addVariable("v", "14.0");
    tpl.logins.insert("a", CVReportView::Login());
    QDomDocument document;
    tpl.parseServers(parseElement(
        QStringLiteral("<servers><server id=\"s\" address=\"h\" login=\"a\" version=\"%1\"/>"
                       "</servers>")
            .arg(version),
        &document));
    QCOMPARE(tpl.servers.value("s").majorVersion, major);
    QCOMPARE(tpl.servers.value("s").minorVersion, minor);
    QCOMPARE(programLog.text().contains(
                 QStringLiteral("Failed to parse server version string (%1), assuming current "
                                "version.")
                     .arg(version)),
             reported);
    QCOMPARE(tpl.status, Template::StatusNotStarted);
}

void tst_TemplateServers::versionWithoutFallbackGivesTheRunUp()
{
    Template tpl(&model);
    MessageLog messages(&tpl);
    tpl.running = true;
    tpl.logins.insert("a", CVReportView::Login());
    QDomDocument document;
    tpl.parseServers(parseElement("<servers><server id=\"s\" address=\"h\" login=\"a\"/>"
                                  "<server id=\"t\" address=\"h\" login=\"a\" version=\"x\"/>"
                                  "</servers>",
                                  &document));
    const QString failed = "Loading template failed: No currently connected server avilable "
                           "to use for version information, aborting.";
    QCOMPARE(messages.texts(Log::Error).count(failed), 2);
    QCOMPARE(tpl.status, Template::StatusAborted);
    QVERIFY(!tpl.running);
    QCOMPARE(tpl.servers.value("s").majorVersion, -1);
    QCOMPARE(tpl.servers.value("t").minorVersion, -1);

    // A system that is still connecting has no version yet either.
    FakeServer connecting;
    connecting.major = connecting.minor = -1;
    tpl.fallbackServer = &connecting;
    tpl.parseServers(parseElement("<servers><server id=\"u\" address=\"h\" login=\"a\"/>"
                                  "</servers>",
                                  &document));
    QCOMPARE(tpl.servers.value("u").majorVersion, -1);
    QCOMPARE(messages.texts(Log::Error).count(failed), 2);
}

void tst_TemplateServers::serverProblems()
{
    ProgramLog programLog;
    FakeServer fallback;
    Template tpl(&model);
    tpl.fallbackServer = &fallback;
    MessageLog messages(&tpl);
    tpl.logins.insert("a", CVReportView::Login());
    QDomDocument document;
    tpl.parseServers(parseElement(
        "<servers><host id=\"h\"/><server address=\"x\"/><server id=\"n\"/>"
        "<server id=\"lost\" address=\"x\" login=\"nobody\" version=\"15.1\"/>"
        "<SERVER id=\"d\" address=\"first\" login=\"a\" version=\"15.1\"/>"
        "<server id=\"d\" address=\"second\" login=\"a\" version=\"15.1\"/></servers>",
        &document));

    QVERIFY(messages.contains("Unexpected element host ignored."));
    QCOMPARE(messages.find("Unexpected element host ignored.")->level, Log::Verbose);
    QCOMPARE(messages.find("No id supplied for server, skipping.")->level, Log::Verbose);
    QCOMPARE(messages.texts(Log::Error),
             QStringList({ "No address supplied for server.", "No login supplied for server.",
                           "No version supplied for server." }));
    QVERIFY(messages.contains("No login with id  found, skipping server n."));
    QVERIFY(messages.contains("No login with id nobody found, skipping server lost."));
    QVERIFY(!tpl.servers.contains("lost"));
    QCOMPARE(tpl.servers.value("d").address, QString("second"));
    QVERIFY(programLog.text().contains("Duplicate server id d."));
}

void tst_TemplateServers::ids()
{
    FakeServer fallback;
    Template tpl(&model);
    tpl.fallbackServer = &fallback;
    tpl.addVariable("x", "value");
    QDomDocument document;
    document.setContent(QStringLiteral(
        "<t><logins><login id=\"$x\" username=\"$x\" password=\"\"/></logins>"
        "<servers><server id=\"$x\" address=\"$x\" login=\"$x\" version=\"15.0\"/></servers></t>"));
    const QDomElement root = document.documentElement();
    tpl.parseLogins(root.firstChildElement("logins"));
    QVERIFY(tpl.logins.contains("$x"));
    QCOMPARE(tpl.logins.value("$x").username, QString("value"));
    // The server names the login by its substituted id, which no login has.
    tpl.parseServers(root.firstChildElement("servers"));
    QVERIFY(tpl.servers.isEmpty());
    tpl.logins.insert("value", CVReportView::Login());
    tpl.parseServers(root.firstChildElement("servers"));
    QCOMPARE(tpl.servers.value("value").address, QString("value"));
}

void tst_TemplateServers::placeholdersInValuesStay()
{
    Template tpl(&model);
    MessageLog messages(&tpl);
    QDomDocument document;
    parseLoginsAndServers(
        &tpl, &document,
        "<t><logins><login id=\"a%3\" username=\"u\" password=\"p\"/></logins>"
        "<servers><server id=\"s%2\" address=\"h%1x\" login=\"a%3\" "
        "version=\"15.1\"/></servers></t>");
    QVERIFY2(messages.contains("Parsed server s%2, login: a%3, address: h%1x, version: 15.1."),
             qPrintable(messages.texts().join('\n')));
}

QTEST_MAIN(tst_TemplateServers)
#include "tst_templateservers.moc"
