/*
 * Builds a whole two-page book from a template through PageBuilder and checks it end to end.
 * prepare creates the SQLite file that feeds the queries. Template::load parses the pages and
 * signals finishedLoading once they exist, and posted events then let the layouts place their
 * items. exportPDF prints the result, and the external pdftotext tool reads the text back from the
 * PDF. The rows helper walks a page's root grid so each top-level element can be checked in order.
 * The second test prints from inside finishedLoading to show that charts placed by the event loop
 * are drawn by then.
 */
#include "pagebuilder.h"
#include "pagetesting.h"

#include "cvbarchartgraphicsitem.h"
#include "cvbubblechartgraphicsitem.h"
#include "cvpiechartgraphicsitem.h"
#include "cvthroughputchartscene.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using CVReportView::Log;
using CVReportView::Page;
using CVReportView::TemplatePage;

namespace {

// Covers most element types. Page 1 also holds a table on a missing table, to check how a failing
// query is logged and located. Page 2 hides its footer and ends in an unknown Diagram tag that
// must be skipped.
const char book[] = R"xml(<corvanetemplate database="book.sqlite">
<book>
<pageheader><b>Traffic report</b></pageheader>
<pagefooter>Page $page_number of $page_count</pagefooter>
<page id="1" margins="10,10,10,10">
  <variable id="title" value="'Weekly'"/>
  <javascript>function twice(x) { return 2 * x; }</javascript>
  <debug value="'built ' + twice(2)"/>
  <h1>Traffic of $title</h1>
  <text><p>Links counted: <b>3</b></p></text>
  <table query="SELECT name, bytes FROM links ORDER BY name">
    <column header="Link" field="result[0]"/>
    <column header="Volume" type="number" unit="B" precision="1" field="result[1]"/>
  </table>
  <gridlayout>
    <row>
      <layoutitem><barchart query="SELECT name, bytes FROM links ORDER BY name">
        <label field="result[0]"/><dataset header="Bytes" field="result[1]" unit="B"/>
      </barchart></layoutitem>
      <layoutitem><piechart query="SELECT name, bytes FROM links">
        <dataset field="result[1]" header="result[0]" unit="B"/>
      </piechart></layoutitem>
    </row>
  </gridlayout>
  <table query="SELECT broken FROM nowhere"><column field="result[0]"/></table>
</page>
<page id="2" hidefooter="true">
  <percentbarchart query="SELECT name, bytes FROM links ORDER BY name">
    <label field="result[0]"/><dataset header="Share" field="result[1]"/>
  </percentbarchart>
  <graph query="SELECT ts, bytes FROM series ORDER BY ts">
    <dataset x="result[0]" y="result[1]" label="Volume" unit="B"/>
  </graph>
  <bubblechart query="SELECT name, bytes, sessions FROM links">
    <xaxis label="Bytes"/><dataset header="result[0]" x="result[1]" y="result[2]" volume="1"/>
  </bubblechart>
  <query query="SELECT name FROM links ORDER BY name">
    <variable id="link" value="result[0]"/>
    <h2>Link $link</h2>
  </query>
  <spacer/>
  <Diagram/>
</page>
</book>
</corvanetemplate>
)xml";

// The connection lives in its own block so that the QSqlDatabase and QSqlQuery objects are
// destroyed before removeDatabase, which Qt requires for a connection that is no longer in use.
bool prepare(const QString &file)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "prepare");
        db.setDatabaseName(file);
        ok = db.open();
        QSqlQuery query(db);
        // The ok && query.exec chain short-circuits: once open or any statement fails, the later
        // statements are skipped and prepare returns false.
        for (const char *statement :
             { "CREATE TABLE links (name TEXT, bytes INTEGER, sessions INTEGER)",
               "INSERT INTO links VALUES ('eth0', 1500, 4), ('eth1', 2500000, 9),"
               " ('wlan0', 700, 2)",
               "CREATE TABLE series (ts INTEGER, bytes INTEGER)",
               "INSERT INTO series VALUES (1704067200, 10), (1704067500, 30), (1704067800, 20)" })
            ok = ok && query.exec(statement);
        db.close();
    }
    QSqlDatabase::removeDatabase("prepare");
    return ok;
}

// Casts the root's layout to a QGraphicsGridLayout and returns the column-0 item of each row, top
// to bottom, with one element per row.
QList<QGraphicsLayoutItem *> rows(const Page *page)
{
    auto *grid = static_cast<QGraphicsGridLayout *>(page->root()->layout());
    QList<QGraphicsLayoutItem *> items;
    for (int row = 0; row < grid->rowCount(); ++row)
        items << grid->itemAt(row, 0);
    return items;
}

} // namespace

class tst_PageBook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void bookOfEveryElement();
    void everyPageIsBuiltBeforeItPrints();

private:
    QTemporaryDir home;
    QTemporaryDir dir;
};

void tst_PageBook::initTestCase()
{
    qRegisterMetaType<QList<CVReportView::TemplatePage *>>();
    QVERIFY(useTestHome(home.path()));
    // The database file sits in the same directory as the book.rdx URL later given to load,
    // matching the template's relative database attribute.
    QVERIFY(prepare(dir.filePath("book.sqlite")));
}

void tst_PageBook::bookOfEveryElement()
{
    CVReportView::TaskTreeModel model;
    CVReportView::Template tpl(&model);
    CVReportView::PageBuilder builder;
    tpl.pageFactory = &builder;
    // The book's default margins of 1 cm, at the resolution of a PDF.
    tpl.dpiX = 72;
    tpl.dpiY = 72;
    MessageLog messages(&tpl);
    // The spy is created before load so that a finishedLoading emitted during loading is recorded
    // and wait can see it.
    QSignalSpy finished(&tpl, &CVReportView::Template::finishedLoading);
    QVERIFY(tpl.load(book, QUrl::fromLocalFile(dir.filePath("book.rdx")), {}, false));
    QVERIFY(finished.wait(eventTimeout));
    QCOMPARE(tpl.pages.size(), 2);
    auto *first = qobject_cast<Page *>(tpl.pages.at(0));
    auto *second = qobject_cast<Page *>(tpl.pages.at(1));
    QVERIFY(first && second);
    // The layouts and charts take their places from requests still queued.
    QCoreApplication::sendPostedEvents();

    // Page 1: heading, text, table, grid layout and the failed table, one row each.
    QVERIFY(messages.contains("Debug: built 4"));
    const QList<QGraphicsLayoutItem *> firstRows = rows(first);
    QCOMPARE(firstRows.size(), 5);
    QCOMPARE(shownText(firstRows.at(0)), QString("Traffic of Weekly"));
    QCOMPARE(shownText(firstRows.at(1)), QString("Links counted: 3"));
    // Cells are read row by row. With precision 1 and unit B, 1500 becomes 1.5 kB and 700 becomes
    // 0.7 kB, while 2500000 shows as 2,500 kB.
    QCOMPARE(shownElements(firstRows.at(2), "td"),
             QStringList({ "eth0", "1.5 kB", "eth1", "2,500 kB", "wlan0", "0.7 kB" }));
    // Each row must start no more than half a point above the previous row's bottom, and must span
    // the root's full width.
    for (int i = 1; i < firstRows.size(); ++i) {
        QVERIFY(firstRows.at(i)->geometry().top() >= firstRows.at(i - 1)->geometry().bottom() - 0.5);
        QCOMPARE(firstRows.at(i)->geometry().width(), first->root()->geometry().width());
    }
    auto *grid = static_cast<QGraphicsGridLayout *>(firstRows.at(3));
    auto *bars = chartOf<CVBarChartGraphicsItem>(grid->itemAt(0, 0));
    auto *pie = chartOf<CVPieChartGraphicsItem>(grid->itemAt(0, 1));
    QVERIFY(bars && pie);
    // The bar chart sits in column 0 and the pie in column 1 of the grid's only row, and they may
    // overlap by at most half a point.
    QVERIFY(bars->geometry().right() <= pie->geometry().left() + 0.5);
    QCOMPARE(bars->bars().size(), 3);
    QCOMPARE(bars->bars().at(1)->values, QVector<double>{ 2500000 });
    QCOMPARE(pie->dataSets().first()->slices.first().name, QString("eth1"));
    QCOMPARE(first->sourceLine(bars), 16);
    // The chart's child items appear only later, so QTRY_VERIFY retries until they exist rather
    // than checking once.
    QTRY_VERIFY(!bars->childItems().isEmpty());
    const MessageLog::Message *failed = nullptr;
    for (const MessageLog::Message &message : messages.messages) {
        if (message.text.startsWith("Query error: no such table: nowhere"))
            failed = &message;
    }
    QVERIFY(failed);
    QCOMPARE(failed->level, Log::CriticalError);
    QCOMPARE(failed->location.line(), qint64(25));

    // The header above and the footer below the content; margins of 10 mm.
    const QRectF root = first->root()->geometry();
    // At the 72 dpi set above, one centimetre is 72 / 2.54 ≈ 28.35 points.
    QVERIFY(root.top() > 28.35 + 10);
    QVERIFY(root.bottom() < first->sceneRect().height() - 28.35 - 10);

    // Page 2: charts, a query repeating its heading and a spacer; the unknown tag is skipped.
    const QList<QGraphicsLayoutItem *> secondRows = rows(second);
    QCOMPARE(secondRows.size(), 5);
    // A percentbarchart is built as a CVBarChartGraphicsItem, and its column titles are the row
    // labels in name order.
    auto *percent = chartOf<CVBarChartGraphicsItem>(secondRows.at(0));
    QVERIFY(percent);
    QCOMPARE(percent->columnTitles, QStringList({ "eth0", "eth1", "wlan0" }));
    auto *line = chartOf<CVThroughputChartScene>(secondRows.at(1));
    QVERIFY(line);
    QCOMPARE(line->primaryDataSets().first()->points.size(), 3);
    auto *bubbles = chartOf<CVBubbleChartGraphicsItem>(secondRows.at(2));
    QVERIFY(bubbles);
    QCOMPARE(bubbles->bubbles().size(), 3);
    // The query element repeats its body once per row, giving three Link headings in name order,
    // the last of which is wlan0.
    auto *stack = static_cast<QGraphicsGridLayout *>(secondRows.at(3));
    QCOMPARE(stack->rowCount(), 3);
    QCOMPARE(shownText(stack->itemAt(2, 0)), QString("Link wlan0"));
    // Only the spacer row is expected to expand vertically.
    QCOMPARE(secondRows.at(4)->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QVERIFY(messages.contains("Ignoring unknown element tag: diagram"));
    // Page 2 hides its footer and sets no margins, so only 28.3465 points, 1 cm at 72 dpi, remain
    // below its content.
    QVERIFY(qFuzzyCompare(second->root()->geometry().bottom() + 28.3465058,
                          second->sceneRect().height()));

    // Printed through QPrinter, the texts come back from the PDF.
    const QString pdf = dir.filePath("book.pdf");
    // Needs pdftotext on the PATH. pdftotext ends each page's text with a form feed, so two form
    // feeds mean two printed pages.
    tpl.exportPDF(pdf);
    QProcess pdftotext;
    pdftotext.start("pdftotext", { "-layout", pdf, "-" });
    QVERIFY(pdftotext.waitForFinished(30000));
    QCOMPARE(pdftotext.exitCode(), 0);
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    for (const char *expected : { "Traffic report", "Traffic of Weekly", "Links counted: 3",
                                  "2,500 kB", "wlan0", "Page 1 of 2", "Link eth1" })
        QVERIFY2(text.contains(expected), expected);
    // Page 2 hides its footer, so the footer text appears only for page 1.
    QVERIFY(!text.contains("Page 2 of 2"));
    QCOMPARE(text.count(QChar('\f')), 2);
}

void tst_PageBook::everyPageIsBuiltBeforeItPrints()
{
    // The same bubble chart without axes on two pages: it builds once the layout has placed
    // it, which the event loop does after the pages have been handed out.
    const QString chartPage =
        "<page><bubblechart query=\"SELECT name, bytes, sessions FROM links\">"
        "<dataset header=\"result[0]\" x=\"result[1]\" y=\"result[2]\" volume=\"1\"/>"
        "</bubblechart></page>";
    // Both pages hold the same chart, so each one can be checked for the same three labels.
    const QString text = "<corvanetemplate database=\"book.sqlite\"><book>" + chartPage
                         + chartPage + "</book></corvanetemplate>";
    CVReportView::TaskTreeModel model;
    CVReportView::Template tpl(&model);
    CVReportView::PageBuilder builder;
    tpl.pageFactory = &builder;
    tpl.dpiX = 72;
    tpl.dpiY = 72;
    // Printed as the command-line export prints: as soon as the pages arrive.
    const QString pdf = dir.filePath("twice.pdf");
    QSignalSpy finished(&tpl, &CVReportView::Template::finishedLoading);
    // Connected before load, so the PDF is written within the finishedLoading emission that the
    // spy waits for.
    connect(&tpl, &CVReportView::Template::finishedLoading, this,
            [&tpl, pdf] { tpl.exportPDF(pdf); });
    QVERIFY(tpl.load(text, QUrl::fromLocalFile(dir.filePath("twice.rdx")), {}, false));
    QVERIFY(finished.wait(eventTimeout));
    QCOMPARE(tpl.pages.size(), 2);

    // Reads each page back on its own with -f and -l; a page printed before its chart was built
    // would lack the link names.
    for (const char *page : { "1", "2" }) {
        QProcess pdftotext;
        pdftotext.start("pdftotext", { "-f", page, "-l", page, "-layout", pdf, "-" });
        QVERIFY(pdftotext.waitForFinished(30000));
        QCOMPARE(pdftotext.exitCode(), 0);
        const QString shown = QString::fromUtf8(pdftotext.readAllStandardOutput());
        for (const char *label : { "eth0", "eth1", "wlan0" })
            QVERIFY2(shown.contains(label), qPrintable(QString("page %1: %2 in\n%3")
                                                          .arg(page, label, shown)));
    }
}

QTEST_MAIN(tst_PageBook)
#include "tst_pagebook.moc"
