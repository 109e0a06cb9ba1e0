#include "tasktreemodel.h"
#include "template.h"
#include "templatepaths.h"
#include "templatetesting.h"

#include <QTemporaryDir>
#include <QtTest>

using CVReportView::Log;
using CVReportView::Template;

// HOME points at a directory of the test, so that ~/.Valmora/templates/default.css is its own.
class tst_TemplateStyleSheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void ownStyleSheet();
    void defaultStyleSheet_data();
    void defaultStyleSheet();
    void noStyleSheetAnywhere();
    void unreadableStyleSheet();
    void everyExtensionReplaced();

private:
    QString userTemplates() const { return home.path() + "/.Valmora/templates"; }

    QTemporaryDir home;
    QTemporaryDir dir;
    CVReportView::TaskTreeModel model;
};

void tst_TemplateStyleSheet::initTestCase()
{
    qputenv("HOME", home.path().toLocal8Bit());
    QVERIFY(writeFile(dir.filePath("traffic.css"),
                      "td {\n  font-family: Times New Roman;\n\tborder: 1px solid black; }\n"));
    QVERIFY(writeFile(dir.filePath("traffic.rdx"), "<corvanetemplate/>"));
}

void tst_TemplateStyleSheet::cleanup()
{
    QFile::remove(userTemplates() + "/default.css");
}

void tst_TemplateStyleSheet::ownStyleSheet()
{
    Template tpl(&model);
    MessageLog messages(&tpl);
    tpl.loadStyleSheet(QUrl::fromLocalFile(dir.filePath("traffic.rdx")));
    QCOMPARE(tpl.styleSheet, QString("td{font-family:TimesNewRoman;\tborder:1pxsolidblack;}"));
    QCOMPARE(messages.texts(), QStringList({ "Overriding default stylesheet with "
                                                 + dir.filePath("traffic.css"),
                                             "Loading CSS stylesheet from: "
                                                 + dir.filePath("traffic.css") }));
    QVERIFY(messages.messages.first().location.isNull());
}

void tst_TemplateStyleSheet::defaultStyleSheet_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::newRow("local without its own") << QUrl::fromLocalFile(dir.filePath("other.rdx"));
    QTest::newRow("file store") << QUrl("fserv://system/Stock/traffic.rdx");
    QTest::newRow("editor buffer") << QUrl("buffer:1");
    QTest::newRow("upper-case extension") << QUrl::fromLocalFile(dir.filePath("traffic.RDX"));
}

void tst_TemplateStyleSheet::defaultStyleSheet()
{
    QFETCH(QUrl, url);
    QVERIFY(writeFile(userTemplates() + "/default.css", "p { color: red }"));
    QVERIFY(writeFile(dir.filePath("traffic.RDX"), "<corvanetemplate/>"));
    Template tpl(&model);
    tpl.loadStyleSheet(url);
    QCOMPARE(tpl.styleSheet, QString("p{color:red}"));
}

void tst_TemplateStyleSheet::noStyleSheetAnywhere()
{
    Template tpl(&model);
    MessageLog messages(&tpl);
    tpl.loadStyleSheet(QUrl::fromLocalFile(dir.filePath("traffic.rdx")));
    const QString kept = tpl.styleSheet;
    messages.clear();
    tpl.loadStyleSheet(QUrl("buffer:1"));
    QCOMPARE(tpl.styleSheet, kept);
    // Nothing was asked for, so nothing failed.
    QCOMPARE(messages.texts(), QStringList{ "No style sheet found, the pages keep their own "
                                            "styles." });
    QCOMPARE(messages.messages.first().level, Log::Verbose);
}

// A style sheet that is there but cannot be read is an error.
void tst_TemplateStyleSheet::unreadableStyleSheet()
{
    const QString path = userTemplates() + "/default.css";
    QVERIFY(QDir().mkpath(path));
    Template tpl(&model);
    MessageLog messages(&tpl);
    tpl.loadStyleSheet(QUrl("buffer:1"));
    QVERIFY(QDir().rmdir(path));
    QCOMPARE(messages.messages.size(), 1);
    QVERIFY2(messages.messages.first().text.startsWith("Loading the style sheet " + path
                                                       + " failed: "),
             qPrintable(messages.messages.first().text));
    QCOMPARE(messages.messages.first().level, Log::Error);
}

void tst_TemplateStyleSheet::everyExtensionReplaced()
{
    QVERIFY(writeFile(dir.filePath("old.css.d/report.css"), "a {}"));
    Template tpl(&model);
    tpl.loadStyleSheet(QUrl::fromLocalFile(dir.filePath("old.xml.d/report.xml")));
    QCOMPARE(tpl.styleSheet, QString("a{}"));
}

QTEST_MAIN(tst_TemplateStyleSheet)
#include "tst_templatestylesheet.moc"
