#include "sourcelocationstack.h"
#include "tasktreemodel.h"
#include "template.h"
#include "templatetesting.h"

#include <QTemporaryDir>
#include <QtTest>

using CVReportView::Log;
using CVReportView::SourceLocationStack;
using CVReportView::Template;

namespace {

// The element names of the document below its root, in document order, at every depth.
QStringList tags(const QDomNode &node)
{
    QStringList list;
    for (QDomElement child = node.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        list << child.tagName();
        list << tags(child);
    }
    return list;
}

} // namespace

class tst_TemplateIncludes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void stackChain();
    void expand_data();
    void expand();
    void refusedWithoutAFile_data();
    void refusedWithoutAFile();
    void nestedChain();
    void includesItself();
    void includedContentKeepsItsLines();
    void remoteTemplateStaysInside_data();
    void remoteTemplateStaysInside();

private:
    // Runs the preprocessing of the pipeline over the template text.
    void expandTemplate(Template *tpl, const QString &text, const QUrl &templateUrl);

    QTemporaryDir dir;
    CVReportView::TaskTreeModel model;
};

void tst_TemplateIncludes::initTestCase()
{
    QVERIFY(writeFile(dir.filePath("servers.xml"),
                      "<corvanetemplate><servers/><!-- c --><book/></corvanetemplate>"));
    QVERIFY(writeFile(dir.filePath("page.xml"), "<page id=\"p\"><text/></page>"));
    QVERIFY(writeFile(dir.filePath("empty.xml"), "<CorvaneTemplate/>"));
    QVERIFY(writeFile(dir.filePath("broken.xml"), "<page>"));
    QVERIFY(writeFile(dir.filePath("outer.xml"),
                      "<corvanetemplate><logins/><include url=\"page.xml\"/></corvanetemplate>"));
    QVERIFY(writeFile(dir.filePath("self.xml"),
                      "<corvanetemplate><x/><include url=\"self.xml\"/></corvanetemplate>"));
    QVERIFY(writeFile(dir.filePath("a.xml"),
                      "<corvanetemplate>\n\n<include url=\"b.xml\"/></corvanetemplate>"));
    // Files whose root element is itself an include.
    QVERIFY(writeFile(dir.filePath("relay.xml"),
                      "<?xml version=\"1.0\"?>\n<include url=\"servers.xml\"/>"));
    QVERIFY(writeFile(dir.filePath("relayrelay.xml"), "<include url=\"relay.xml\"/>"));
    QVERIFY(writeFile(dir.filePath("relaypage.xml"), "<include url=\"page.xml\"/>"));
    QVERIFY(writeFile(dir.filePath("relaymissing.xml"), "<include url=\"missing.xml\"/>"));
    QVERIFY(writeFile(dir.filePath("b.xml"),
                      "<corvanetemplate>\n\n\n\n\n\n<include url=\"c.xml\"/></corvanetemplate>"));
}

void tst_TemplateIncludes::expandTemplate(Template *tpl, const QString &text,
                                          const QUrl &templateUrl)
{
    tpl->url = templateUrl;
    tpl->document.setContent(text);
    tpl->locationStack->locations = { QSourceLocation(templateUrl, -1, -1) };
    tpl->locationStack->prefix = QStringLiteral("In file included from ");
    tpl->expandIncludes(tpl->document, tpl->locationStack);
}

void tst_TemplateIncludes::stackChain()
{
    SourceLocationStack stack;
    QCOMPARE(stack.prefix, QString("In file "));
    QCOMPARE(stack.toString(), QString());
    stack.setPosition(3, 4);
    stack.locations << QSourceLocation(QUrl("file:///t.rdx"), -1, -1);
    stack.setPosition(12, 5);
    QCOMPARE(stack.locations.first().line(), qint64(12));
    QCOMPARE(stack.locations.first().column(), qint64(5));
    QCOMPARE(stack.toString(), QString());
    QUrl relative;
    relative.setPath("a.xml");
    stack.locations << QSourceLocation(relative, 3, 1) << QSourceLocation(QUrl(), -1, -1);
    QCOMPARE(stack.toString(), QString("In file a.xml:3\nIn file (no filename):-1\n"));

    // A file name holding a placeholder stays as written.
    QUrl named;
    named.setPath("dir%3/b%1.xml");
    stack.locations = { QSourceLocation(), QSourceLocation(named, 7, 1) };
    QCOMPARE(stack.toString(), "In file " + named.toString() + ":7\n");
}

void tst_TemplateIncludes::expand_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("template root: its children")
        << "<x/><include url=\"servers.xml\"/><y/>" << QStringList({ "x", "servers", "book", "y" });
    QTest::newRow("other root: the root itself")
        << "<book><INCLUDE url=\"page.xml\"/></book>" << QStringList({ "book", "page", "text" });
    QTest::newRow("empty template root") << "<x/><include url=\"empty.xml\"/><y/>"
                                         << QStringList({ "x", "y" });
    QTest::newRow("nested") << "<include url=\"outer.xml\"/>"
                            << QStringList({ "logins", "page", "text" });
    QTest::newRow("absolute file URL")
        << QStringLiteral("<include url=\"%1\"/>")
               .arg(QUrl::fromLocalFile(dir.filePath("page.xml")).toString())
        << QStringList({ "page", "text" });
    QTest::newRow("include root bringing a template's children")
        << "<x/><include url=\"relay.xml\"/><y/>" << QStringList({ "x", "servers", "book", "y" });
    QTest::newRow("include root two levels deep")
        << "<include url=\"relayrelay.xml\"/>" << QStringList({ "servers", "book" });
    QTest::newRow("include root bringing one element")
        << "<book><include url=\"relaypage.xml\"/></book>"
        << QStringList({ "book", "page", "text" });
    QTest::newRow("include root bringing nothing")
        << "<x/><include url=\"relaymissing.xml\"/><y/>" << QStringList({ "x", "y" });
    QTest::newRow("first fails, second expands")
        << "<include url=\"missing.xml\"/><include url=\"page.xml\"/>"
        << QStringList({ "page", "text" });
}

void tst_TemplateIncludes::expand()
{
    QFETCH(QString, body);
    QFETCH(QStringList, expected);
    Template tpl(&model);
    expandTemplate(&tpl, "<corvanetemplate>" + body + "</corvanetemplate>",
                   QUrl::fromLocalFile(dir.filePath("t.rdx")));
    QCOMPARE(tags(tpl.document.documentElement()), expected);
    QCOMPARE(tpl.locationStack->locations.size(), 1);
}

void tst_TemplateIncludes::refusedWithoutAFile_data()
{
    QTest::addColumn<QString>("include");
    QTest::addColumn<QString>("report");
    QTest::addColumn<bool>("inProgramLog");

    QTest::newRow("no url") << "<include/>" << "Skipping empty or missing include url." << true;
    QTest::newRow("URL attribute")
        << "<include URL=\"page.xml\"/>" << "Skipping empty or missing include url." << true;
    QTest::newRow("fserv")
        << "<include url=\"fserv://system/Stock/page.xml\"/>"
        << "Unsupported URL scheme \"fserv\", only local files allowed." << true;
    QTest::newRow("missing")
        << "<include url=\"missing.xml\"/>" << "Unable to locate local file \"missing.xml\", skipping."
        << false;
    QTest::newRow("broken")
        << "<include url=\"broken.xml\"/>"
        << QStringLiteral("Error parsing included file (%1): ").arg(dir.filePath("broken.xml"))
        << false;
    QTest::newRow("directory")
        << QStringLiteral("<include url=\"%1\"/>").arg(dir.path())
        << QStringLiteral("Error opening local file %1: ").arg(dir.path()) << false;
}

void tst_TemplateIncludes::refusedWithoutAFile()
{
    QFETCH(QString, include);
    QFETCH(QString, report);
    QFETCH(bool, inProgramLog);

    ProgramLog programLog;
    Template tpl(&model);
    MessageLog messages(&tpl);
    expandTemplate(&tpl, "<corvanetemplate><x/>\n" + include + "</corvanetemplate>",
                   QUrl::fromLocalFile(dir.filePath("t.rdx")));
    QCOMPARE(tags(tpl.document.documentElement()), QStringList("x"));
    if (inProgramLog) {
        QVERIFY2(programLog.text().contains(report), qPrintable(programLog.text()));
        QVERIFY(!messages.mentions(report));
    } else {
        QVERIFY2(messages.mentions(report), qPrintable(messages.texts().join('\n')));
        const MessageLog::Message &message = messages.messages.first();
        QCOMPARE(message.level, Log::Error);
        QCOMPARE(message.location.line(), qint64(2));
        QCOMPARE(message.location.uri(), tpl.url);
    }
}

void tst_TemplateIncludes::nestedChain()
{
    Template tpl(&model);
    MessageLog messages(&tpl);
    expandTemplate(&tpl, "<corvanetemplate>\n\n\n\n\n\n\n\n\n\n\n<include url=\"a.xml\"/>"
                         "</corvanetemplate>",
                   QUrl::fromLocalFile(dir.filePath("t.rdx")));
    const MessageLog::Message *message = messages.find(
        "In file included from a.xml:3\nIn file included from b.xml:7\n"
        "Unable to locate local file \"c.xml\", skipping.");
    QVERIFY2(message, qPrintable(messages.texts().join("|")));
    QCOMPARE(message->location.line(), qint64(12));
    QCOMPARE(message->location.uri(), tpl.url);
    QVERIFY(messages.contains("In file included from a.xml:3\nIncluded external document "
                              + dir.filePath("b.xml")));
}

void tst_TemplateIncludes::includesItself()
{
    Template tpl(&model);
    MessageLog messages(&tpl);
    expandTemplate(&tpl, "<corvanetemplate><include url=\"self.xml\"/></corvanetemplate>",
                   QUrl::fromLocalFile(dir.filePath("t.rdx")));
    QCOMPARE(tags(tpl.document.documentElement()), QVector<QString>(20, "x").toList());
    QVERIFY(messages.contains("Include depth exceeded 20 levels, skipping."));
    QCOMPARE(messages.texts(Log::Verbose).size(), 20);
}

// Messages about included elements point into the file that holds them.
void tst_TemplateIncludes::includedContentKeepsItsLines()
{
    QVERIFY(writeFile(dir.filePath("lines.xml"), "<corvanetemplate>\n\n<servers/>\n<book>\n"
                                                  "<page id=\"p\"/></book></corvanetemplate>"));
    QVERIFY(writeFile(dir.filePath("linespage.xml"), "\n<page id=\"q\">\n<text/></page>"));
    Template tpl(&model);
    expandTemplate(&tpl,
                   "<corvanetemplate>\n<include url=\"lines.xml\"/>\n"
                   "<include url=\"linespage.xml\"/></corvanetemplate>",
                   QUrl::fromLocalFile(dir.filePath("t.rdx")));
    const QDomElement root = tpl.document.documentElement();
    QCOMPARE(tags(root), QStringList({ "servers", "book", "page", "page", "text" }));
    QCOMPARE(root.firstChildElement("servers").lineNumber(), 3);
    QCOMPARE(root.firstChildElement("book").firstChildElement("page").lineNumber(), 5);
    const QDomElement page = root.lastChildElement("page");
    QCOMPARE(page.lineNumber(), 2);
    QCOMPARE(page.firstChildElement("text").lineNumber(), 3);
    QCOMPARE(page.attribute("id"), QString("q"));
}

void tst_TemplateIncludes::remoteTemplateStaysInside_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("absolute path") << dir.filePath("page.xml");
    QTest::newRow("climbing out") << "../../../../../../../../.." + dir.filePath("page.xml");
}

void tst_TemplateIncludes::remoteTemplateStaysInside()
{
    QFETCH(QString, url);
    Template tpl(&model);
    MessageLog messages(&tpl);
    expandTemplate(&tpl,
                   QStringLiteral("<corvanetemplate><include url=\"%1\"/></corvanetemplate>").arg(url),
                   QUrl("fserv://system/Custom/t.rdx"));
    QCOMPARE(tags(tpl.document.documentElement()), QStringList());
    QVERIFY(messages.mentions("Unable to locate local file"));
}

QTEST_MAIN(tst_TemplateIncludes)
#include "tst_templateincludes.moc"
