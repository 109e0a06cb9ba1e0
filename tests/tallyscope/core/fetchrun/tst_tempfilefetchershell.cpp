#include "cvsingleton.h"
#include "fakefetchers.h"
#include "log.h"
#include "tempfilefetchershell.h"

#include <QDir>
#include <QDomDocument>
#include <QRegularExpression>
#include <QTextCodec>
#include <QtTest>

using CVReportView::Log;
using CVReportView::TempFileFetcherShell;

namespace {

const int eventTimeout = 120000;

QDomDocument parsed(const QByteArray &text)
{
    QDomDocument document;
    QString error;
    if (!document.setContent(text, &error))
        qWarning("not XML: %s", qPrintable(error));
    return document;
}

QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Launches the shell against the recording stand-in and waits for its end.
bool launchAndWait(TempFileFetcherShell &shell)
{
    bool ended = false;
    QObject::connect(&shell, &TempFileFetcherShell::finished, [&ended] { ended = true; });
    shell.launch();
    return QTest::qWaitFor([&ended] { return ended; }, eventTimeout);
}

const char sourcesText[] =
    "<sources>"
    "<source id=\"hosts\" type=\"list\" path=\"/Sales?Group/\"/>"
    "<source id=\"shared\" type=\"mergedlist\" task=\"7\">"
    "<path>/Sales?Group/Web?Host/</path><path>/A &amp; B?Group/</path></source>"
    "<source id=\"town\" type=\"list\" path=\"/Z\xc3\xbcrich?Group/\"/>"
    "</sources>";

} // namespace

class tst_TempFileFetcherShell : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fileHoldsSourcesWithTheirTaskIds();
    void fileWithoutSourcesHasFramingOnly();
    void fileIsUtf8WhateverTheLocale();
    void fileLivesAsLongAsTheShell();
    void unopenableFileIsReportedAndFetcherStillStarts();
    void launchIsLoggedWithoutPasswords();

private:
    std::unique_ptr<FakeFetchers> fakes;
};

void tst_TempFileFetcherShell::init()
{
    fakes = std::make_unique<FakeFetchers>();
    QVERIFY(fakes->add(14, 1, FakeFetchers::recorder()));
    TempFileFetcherShell::setProgramDirectory(fakes->path());
}

void tst_TempFileFetcherShell::cleanup()
{
    TempFileFetcherShell::setProgramDirectory(QString());
    fakes.reset();
}

void tst_TempFileFetcherShell::fileHoldsSourcesWithTheirTaskIds()
{
    const QDomDocument document = parsed(sourcesText);
    const QDomNodeList elements = document.documentElement().childNodes();
    TempFileFetcherShell shell;
    for (int i = 0; i < elements.size(); ++i)
        shell.addSource(elements.at(i).toElement(), i);
    // The shell keeps the element, not a copy: a change before launch is written.
    elements.at(0).toElement().setAttribute(QStringLiteral("maxresult"), 5);

    QVERIFY(launchAndWait(shell));

    const QString name = shell.fileName();
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(
                                    QRegularExpression::escape(QDir::tempPath())
                                    + "/CVR-[A-Za-z0-9]{6}\\.xml"))
                 .match(name)
                 .hasMatch(),
             qPrintable(name));
    const QByteArray text = readFile(name);
    // Complete on disk before the fetcher started.
    QCOMPARE(fakes->read(QStringLiteral("input")), text);
    QVERIFY(fakes->read(QStringLiteral("args")).contains("--input=" + name.toUtf8() + "\n"));

    QVERIFY2(text.startsWith("<Sources>\n <source "), text.constData());
    // Elements without content in the short form, one line each, inside the framing lines.
    QVERIFY2(text.endsWith("\"/>\n</Sources>\n\n"), text.constData());
    QVERIFY(text.contains("</source>\n <source "));
    QVERIFY(text.contains("\n  <path>/Sales?Group/Web?Host/</path>\n"));
    QVERIFY(text.contains("\n  <path>/A &amp; B?Group/</path>\n"));

    const QDomElement root = parsed(text).documentElement();
    QCOMPARE(root.tagName(), QStringLiteral("Sources"));
    const QDomNodeList written = root.elementsByTagName(QStringLiteral("source"));
    QCOMPARE(written.size(), 3);
    QStringList summary;
    for (int i = 0; i < written.size(); ++i) {
        const QDomElement source = written.at(i).toElement();
        summary << QStringLiteral("%1 task %2 path %3 max %4")
                       .arg(source.attribute("id"), source.attribute("task"),
                            source.attribute("path"), source.attribute("maxresult"));
    }
    QCOMPARE(summary, QStringList({ "hosts task 0 path /Sales?Group/ max 5",
                                    "shared task 1 path  max ",
                                    QString::fromUtf8("town task 2 path /Z\xc3\xbcrich?Group/ "
                                                      "max ") }));
    QCOMPARE(written.at(1).toElement().elementsByTagName("path").at(1).toElement().text(),
             QStringLiteral("/A & B?Group/"));
    // The element that was added keeps its own task attribute.
    QCOMPARE(elements.at(1).toElement().attribute(QStringLiteral("task")), QStringLiteral("7"));
}

void tst_TempFileFetcherShell::fileWithoutSourcesHasFramingOnly()
{
    TempFileFetcherShell shell;
    QVERIFY(launchAndWait(shell));
    QCOMPARE(readFile(shell.fileName()), QByteArray("<Sources>\n</Sources>\n\n"));
    QCOMPARE(fakes->read(QStringLiteral("input")), QByteArray("<Sources>\n</Sources>\n\n"));
    QCOMPARE(shell.status(), FetchStatusFinished);
}

void tst_TempFileFetcherShell::fileIsUtf8WhateverTheLocale()
{
    QTextCodec *const localeCodec = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    const QDomDocument document = parsed(sourcesText);
    TempFileFetcherShell shell;
    shell.addSource(document.documentElement().lastChildElement(), 0);
    const bool ended = launchAndWait(shell);
    QTextCodec::setCodecForLocale(localeCodec);
    QVERIFY(ended);
    const QByteArray text = readFile(shell.fileName());
    QVERIFY2(text.contains("/Z\xc3\xbcrich?Group/"), text.constData());
}

void tst_TempFileFetcherShell::fileLivesAsLongAsTheShell()
{
    auto first = std::make_unique<TempFileFetcherShell>();
    auto second = std::make_unique<TempFileFetcherShell>();
    QCOMPARE(first->fileName(), QString());
    QVERIFY(launchAndWait(*first));
    QVERIFY(launchAndWait(*second));
    const QString firstName = first->fileName();
    QVERIFY(firstName != second->fileName());
    QVERIFY(QFile::exists(firstName));
    first.reset();
    QVERIFY(!QFile::exists(firstName));
    QVERIFY(QFile::exists(second->fileName()));
}

void tst_TempFileFetcherShell::unopenableFileIsReportedAndFetcherStillStarts()
{
    // A temporary "directory" that is a plain file: nothing can be made inside, not even by root.
    QTemporaryFile notADirectory;
    QVERIFY(notADirectory.open());
    const QByteArray savedTmpDir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(notADirectory.fileName()));
    TempFileFetcherShell shell;
    if (savedTmpDir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmpDir);

    QStringList critical;
    connect(&shell, &TempFileFetcherShell::errorCritical, this,
            [&critical](const QString &text, int id) {
                critical << QStringLiteral("%1 %2").arg(id).arg(text);
            });
    QVERIFY(launchAndWait(shell));
    QCOMPARE(critical, QStringList({ "0 Error: Unable to open temporary file ." }));
    QCOMPARE(shell.input, QString());
    QVERIFY(!fakes->read(QStringLiteral("args")).contains("--input"));
    QCOMPARE(shell.status(), FetchStatusFinished);
}

void tst_TempFileFetcherShell::launchIsLoggedWithoutPasswords()
{
    QTemporaryDir logDir;
    const QString logName = logDir.filePath(QStringLiteral("log.txt"));
    Log *log = CVSingleton<Log>::instance();
    QVERIFY(log->setLogFile(logName));
    log->setLevel(Log::Debug);

    const QDomDocument document = parsed(sourcesText);
    TempFileFetcherShell shell;
    shell.addSource(document.documentElement().firstChildElement(), 0);
    shell.interactive = 0;
    shell.user = QStringLiteral("tester");
    shell.password = QStringLiteral("pw-Xq7vZ!k");
    shell.outputPassword = QStringLiteral("db-pw-Xq7vZ");
    const bool ended = launchAndWait(shell);
    log->setLevel(Log::Error);
    QVERIFY(ended);

    const QString text = QString::fromUtf8(readFile(logName));
    QVERIFY2(!text.contains(QLatin1String("Xq7vZ")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Debug Starting program: %1 with arguments: --batch, "
                                          "--output-type=sqlite, --user=tester, "
                                          "--password=****, --input=%2, "
                                          "--output-password=****.\n")
                               .arg(shell.fetcherPath(), shell.fileName())),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Debug Source definitions: <Sources>\n <source ")),
             qPrintable(text));
    QCOMPARE(fakes->read(QStringLiteral("stdin")), QByteArray("pw-Xq7vZ!k\ndb-pw-Xq7vZ\n"));
}

QTEST_GUILESS_MAIN(tst_TempFileFetcherShell)
#include "tst_tempfilefetchershell.moc"
