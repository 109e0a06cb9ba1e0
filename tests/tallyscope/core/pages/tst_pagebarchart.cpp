/*
 * Tests how the page parser turns a barchart element into a CVBarChartGraphicsItem. Each test
 * builds a PageFixture over a small SQLite table, parses one template fragment, and checks the
 * chart's bars, titles, settings and logged messages. Most tests share the interfaces table and
 * the inOut fragment, which holds one label and two datasets. The names and values helpers flatten
 * the chart's bars into plain lists so that QCOMPARE can check them whole and in order. The
 * data-driven tests pair a _data method of attribute strings with the results each string should
 * produce.
 */
#include "pagetesting.h"

#include "cvbarchartgraphicsitem.h"

#include <QtTest>

using CVReportView::Log;
using Bar = CVBarChartGraphicsItem::Bar;

namespace {

// Five rows, eth0 to eth4, with In values from 100 to 500 and Out values from 10 to 40; only eth4
// has a negative Out of -50, which the othersBar cases use to show how negatives are counted.
const QStringList interfaces = {
    "CREATE TABLE ifaces (name TEXT, bytesin INTEGER, bytesout INTEGER)",
    "INSERT INTO ifaces VALUES ('eth0', 100, 10), ('eth1', 200, 20), ('eth2', 300, 30),"
    " ('eth3', 400, 40), ('eth4', 500, -50)",
};

// Reads fields by position from the JavaScript result array: column 0 names a bar, and columns 1
// and 2 give its In and Out values; only In carries a byte unit and the base2 type.
const char inOut[] = "<label field=\"result[0]\"/>"
                     "<dataset header=\"In\" field=\"result[1]\" unit=\"B\" type=\"base2\"/>"
                     "<dataset header=\"Out\" field=\"result[2]\" type=\"number\"/>";

CVBarChartGraphicsItem *barChart(QGraphicsLayoutItem *item)
{
    return chartOf<CVBarChartGraphicsItem>(item);
}

// Collects bar names in bar order, so a comparison also checks the order that the query rows
// produced.
QStringList names(const CVBarChartGraphicsItem *chart)
{
    QStringList list;
    for (const Bar *bar : chart->bars())
        list << bar->name;
    return list;
}

// Builds one vector per bar, with its values in dataset order, so that a whole chart can be
// compared against a nested literal.
QList<QVector<double>> values(const CVBarChartGraphicsItem *chart)
{
    QList<QVector<double>> list;
    for (const Bar *bar : chart->bars())
        list << bar->values;
    return list;
}

} // namespace

class tst_PageBarChart : public QObject
{
    Q_OBJECT

private slots:
    void rowPerBar();
    void datasetPerColumn();
    void othersBar_data();
    void othersBar();
    void horizontalBarsBeyondTheHeightGoToTheNextPage_data();
    void horizontalBarsBeyondTheHeightGoToTheNextPage();
    void chartType_data();
    void chartType();
    void legendPosition_data();
    void legendPosition();
    void unitFromTheFirstDataset_data();
    void unitFromTheFirstDataset();
    void withoutDatasetNoQueryRuns();
    void scriptErrorInARow();
    void failingQueryIsReported();
    void usesTheRowsLeftByTheLastQuery();
    void fieldsAndMessages();
};

// The WHERE clause keeps eth0 to eth2, since &lt; is the escaped < inside the attribute. By
// default each row becomes one bar that holds that row's In and Out values, the dataset headers
// become the column titles, and the chart is parented directly to the page root.
void tst_PageBarChart::rowPerBar()
{
    PageFixture fixture(interfaces);
    CVBarChartGraphicsItem *chart = barChart(fixture.parse(
        QString("<barchart query=\"SELECT * FROM ifaces WHERE name &lt; 'eth3' ORDER BY name\">")
        + inOut + "</barchart>"));
    QVERIFY(chart);
    QCOMPARE(names(chart), QStringList({ "eth0", "eth1", "eth2" }));
    QCOMPARE(values(chart), (QList<QVector<double>>{ { 100, 10 }, { 200, 20 }, { 300, 30 } }));
    QCOMPARE(chart->columnTitles, QStringList({ "In", "Out" }));
    QCOMPARE(chart->parentItem(), fixture.page->root());
}

// datasetpercolumn transposes the result: each dataset becomes a bar named by its header, holding
// one value per row, and the row labels become the column titles. The value is accepted as TRUE
// here and as lower-case true in othersBar.
void tst_PageBarChart::datasetPerColumn()
{
    PageFixture fixture(interfaces);
    CVBarChartGraphicsItem *chart = barChart(fixture.parse(
        QString("<barchart datasetpercolumn=\"TRUE\" "
                "query=\"SELECT * FROM ifaces WHERE name &lt; 'eth3' ORDER BY name\">")
        + inOut + "</barchart>"));
    QCOMPARE(names(chart), QStringList({ "In", "Out" }));
    QCOMPARE(values(chart), (QList<QVector<double>>{ { 100, 200, 300 }, { 10, 20, 30 } }));
    QCOMPARE(chart->columnTitles, QStringList({ "eth0", "eth1", "eth2" }));
}

void tst_PageBarChart::othersBar_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QList<QVector<double>>>("values");
    // With rowcount 3, the first three rows keep their own bars and the remaining rows are summed
    // into an Others bar. In becomes 400 + 500 = 900, and Out becomes 40 + 0 = 40, because eth4's
    // -50 counts as 0.
    QTest::newRow("rowcount 3")
        << "rowcount=\"3\"" << QStringList{ "eth0", "eth1", "eth2", "Others" }
        << QStringList{ "In", "Out" }
        << QList<QVector<double>>{ { 100, 10 }, { 200, 20 }, { 300, 30 }, { 900, 40 } };
    QTest::newRow("rowcount 3 per column")
        << "rowcount=\"3\" datasetpercolumn=\"true\"" << QStringList{ "In", "Out" }
        << QStringList{ "eth0", "eth1", "eth2", "Others" }
        << QList<QVector<double>>{ { 100, 200, 300, 900 }, { 10, 20, 30, 40 } };
    // Both rowcount 0 and a non-numeric rowcount leave every row as its own bar with no Others
    // bar; eth4's Out of -50 still shows as 0.
    QTest::newRow("rowcount 0") << "rowcount=\"0\""
                                << QStringList{ "eth0", "eth1", "eth2", "eth3", "eth4" }
                                << QStringList{ "In", "Out" }
                                << QList<QVector<double>>{ { 100, 10 }, { 200, 20 }, { 300, 30 },
                                                           { 400, 40 }, { 500, 0 } };
    QTest::newRow("rowcount abc") << "rowcount=\"abc\""
                                  << QStringList{ "eth0", "eth1", "eth2", "eth3", "eth4" }
                                  << QStringList{ "In", "Out" }
                                  << QList<QVector<double>>{ { 100, 10 }, { 200, 20 }, { 300, 30 },
                                                             { 400, 40 }, { 500, 0 } };
}

// Reads all five rows in name order, so the expected lists follow the ORDER BY. The :: prefix
// selects the namespace helpers over the fetched locals that share their names.
void tst_PageBarChart::othersBar()
{
    QFETCH(QString, attributes);
    QFETCH(QStringList, names);
    QFETCH(QStringList, titles);
    QFETCH(QList<QVector<double>>, values);
    PageFixture fixture(interfaces);
    CVBarChartGraphicsItem *chart = barChart(
        fixture.parse("<barchart " + attributes + " query=\"SELECT * FROM ifaces ORDER BY name\">"
                      + inOut + "</barchart>"));
    QCOMPARE(::names(chart), names);
    QCOMPARE(chart->columnTitles, titles);
    QCOMPARE(::values(chart), values);
}

// A horizontal chart shows as many bars as its height holds and pages the rest, so a chart of
// four hosts a page leaves 242 points high shows three of them on its first page.
void tst_PageBarChart::horizontalBarsBeyondTheHeightGoToTheNextPage_data()
{
    QTest::addColumn<QString>("height");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("shown");
    QTest::newRow("242 points") << "242" << 2 << 3;
    // At 400 points all four bars fit, so the chart has a single page.
    QTest::newRow("400 points") << "400" << 1 << 4;
}

void tst_PageBarChart::horizontalBarsBeyondTheHeightGoToTheNextPage()
{
    QFETCH(QString, height);
    QFETCH(int, pages);
    QFETCH(int, shown);
    PageFixture fixture({ "CREATE TABLE hosts (name TEXT, Bytes_in REAL)",
                          "INSERT INTO hosts VALUES ('Web', 726540), ('Mail', 68399),"
                          " ('Files', 710140), ('Shop', 937394)" });
    // The chart sits inside a grid row of fixed height, so that row decides its height and, with
    // it, how many bars fit on a page.
    fixture.parse("<gridlayout><row fixedheight=\"" + height + "\"><layoutitem>"
                  "<barchart query=\"SELECT name, Bytes_in FROM hosts ORDER BY name\">"
                  "<label field=\"result[0]\"/>"
                  "<dataset header=\"Bytes in\" field=\"result[1]\" unit=\"B\"/></barchart>"
                  "</layoutitem></row></gridlayout>");
    // Delivers the queued events through which the layout places the chart; the chart's rect and
    // page count are read only after this.
    QCoreApplication::sendPostedEvents();
    CVBarChartGraphicsItem *chart = nullptr;
    // parse returns the grid layout here rather than the chart, so the chart is found among the
    // root's child items by its graphics item type.
    for (QGraphicsItem *item : fixture.page->root()->childItems()) {
        if (item->type() == CVBarChartGraphicsItem::Type)
            chart = static_cast<CVBarChartGraphicsItem *>(item);
    }
    QVERIFY(chart);
    QCOMPARE(chart->rect().height(), height.toDouble());
    QCOMPARE(chart->bars().size(), 4);
    QCOMPARE(chart->pageCount(), pages);
    QCOMPARE(chart->currentPage(), 0);
    // Counts the rectangle children at z value 3 as the bars drawn for the current page.
    int drawn = 0;
    for (const QGraphicsItem *child : chart->childItems())
        drawn += child->type() == QGraphicsRectItem::Type && child->zValue() == 3;
    QCOMPARE(drawn, shown);
}

void tst_PageBarChart::chartType_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("type");
    // With no attributes the chart is horizontal. stacked=TRUE wins over an explicit horizontal
    // orientation, and stacked=no keeps the default.
    QTest::newRow("none") << "" << int(CVChartGraphicsItem::HorizontalBars);
    QTest::newRow("orientation Vertical") << "orientation=\"Vertical\""
                                          << int(CVChartGraphicsItem::VerticalBars);
    QTest::newRow("stacked TRUE, orientation horizontal")
        << "stacked=\"TRUE\" orientation=\"horizontal\"" << int(CVChartGraphicsItem::StackedBars);
    QTest::newRow("stacked no") << "stacked=\"no\"" << int(CVChartGraphicsItem::HorizontalBars);
}

void tst_PageBarChart::chartType()
{
    QFETCH(QString, attributes);
    QFETCH(int, type);
    PageFixture fixture;
    QCOMPARE(barChart(fixture.parse("<barchart " + attributes + "/>"))->chartType, type);
}

void tst_PageBarChart::legendPosition_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("position");
    // Only Right selects the right-hand legend in these cases; left, like a missing attribute,
    // falls back to the bottom.
    QTest::newRow("none") << "" << int(CVChartGraphicsItem::LegendBottom);
    QTest::newRow("Right") << "legendposition=\"Right\"" << int(CVChartGraphicsItem::LegendRight);
    QTest::newRow("left") << "legendposition=\"left\"" << int(CVChartGraphicsItem::LegendBottom);
}

void tst_PageBarChart::legendPosition()
{
    QFETCH(QString, attributes);
    QFETCH(int, position);
    PageFixture fixture;
    QCOMPARE(barChart(fixture.parse("<barchart " + attributes + "/>"))->legendPosition, position);
}

void tst_PageBarChart::unitFromTheFirstDataset_data()
{
    QTest::addColumn<QString>("datasets");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("base2");
    // The unit comes from the first dataset only. base2 is set only by the exact lower-case type
    // base2 on that first dataset: Base2 leaves it false, and base2 on a later dataset is ignored.
    QTest::newRow("base2 first") << "<dataset type=\"base2\" unit=\"B\"/><dataset unit=\"x\"/>"
                                 << "B" << true;
    QTest::newRow("Base2 first") << "<dataset type=\"Base2\" unit=\"B\"/>" << "B" << false;
    QTest::newRow("base2 later") << "<dataset unit=\"bit\"/><dataset type=\"base2\"/>" << "bit"
                                 << false;
}

void tst_PageBarChart::unitFromTheFirstDataset()
{
    QFETCH(QString, datasets);
    QFETCH(QString, unit);
    QFETCH(bool, base2);
    PageFixture fixture;
    CVBarChartGraphicsItem *chart =
        barChart(fixture.parse("<barchart query=\"SELECT 1\">" + datasets + "</barchart>"));
    QCOMPARE(chart->unitText, unit);
    QCOMPARE(chart->base2, base2);
}

// Has a label but no dataset, so the query against the missing table does not run. As a result no
// critical error is logged, parsing logs only its start message, and the chart has no bars and
// reports itself empty.
void tst_PageBarChart::withoutDatasetNoQueryRuns()
{
    PageFixture fixture;
    CVBarChartGraphicsItem *chart =
        barChart(fixture.parse("<barchart query=\"SELECT x FROM nowhere\"><label field=\"1\"/></barchart>"));
    QVERIFY(chart->bars().isEmpty());
    QCOMPARE(fixture.texts(Log::CriticalError), QStringList());
    QCOMPARE(fixture.texts(Log::Verbose), QStringList{ "Parse barchart..." });
    QVERIFY(chart->isEmpty());
}

void tst_PageBarChart::scriptErrorInARow()
{
    PageFixture fixture(interfaces);
    CVBarChartGraphicsItem *chart = barChart(
        fixture.parse("\n<barchart query=\"SELECT * FROM ifaces ORDER BY name LIMIT 3\">"
                      "<label field=\"result[0]\"/>"
                      "<dataset field=\"if (result[0] == 'eth1') missing(); else result[1]\"/>"
                      "</barchart>"));
    QCOMPARE(values(chart), (QList<QVector<double>>{ { 100 }, { 0 }, { 300 } }));
    const QStringList errors = fixture.texts(Log::Error);
    QCOMPARE(errors, QStringList{ "Javascript error in row 2 column 1: ReferenceError: Can't "
                                  "find variable: missing" });
    QCOMPARE(fixture.messages.find(errors.first())->location.line(), qint64(2));
}

// Unlike a chart with no dataset, a chart with a dataset runs its query. The missing table
// therefore yields exactly one critical error, beginning with the SQLite message, and no bars.
void tst_PageBarChart::failingQueryIsReported()
{
    PageFixture fixture;
    CVBarChartGraphicsItem *chart = barChart(
        fixture.parse("<barchart query=\"SELECT x FROM nowhere\"><dataset field=\"1\"/></barchart>"));
    QVERIFY(chart->bars().isEmpty());
    const QStringList critical = fixture.texts(Log::CriticalError);
    QCOMPARE(critical.size(), 1);
    QVERIFY(critical.first().startsWith("Query error: no such table: nowhere"));
}

// A barchart without a query reads the rows left in the template's current result. executeQuery
// followed by one next() consumes eth0 beforehand, so the chart's bars start at eth1.
void tst_PageBarChart::usesTheRowsLeftByTheLastQuery()
{
    PageFixture fixture(interfaces);
    fixture.tpl.executeQuery("SELECT * FROM ifaces ORDER BY name", "", QSourceLocation());
    QVERIFY(fixture.tpl.database->next());
    CVBarChartGraphicsItem *chart =
        barChart(fixture.parse(QString("<barchart>") + inOut + "</barchart>"));
    QCOMPARE(names(chart), QStringList({ "eth1", "eth2", "eth3", "eth4" }));
}

// $axis is replaced by the template variable, and maxlabel is read as a fractional number. The
// expected sort column and direction are what the parser sets when the element gives no sort
// attributes. sourceLine is 0 for an element on the first line. With no label element, each bar is
// named by the string undefined.
void tst_PageBarChart::fieldsAndMessages()
{
    PageFixture fixture(interfaces);
    fixture.tpl.addVariable("axis", "Traffic");
    CVBarChartGraphicsItem *chart = barChart(fixture.parse(
        "<barchart xheader=\"$axis\" maxlabel=\"250.5\" query=\"SELECT * FROM ifaces LIMIT 1\">"
        "<dataset field=\"result[1]\"/></barchart>"));
    QCOMPARE(chart->xHeader, QString("Traffic"));
    QCOMPARE(chart->maxLabel, 250.5);
    QCOMPARE(chart->sortColumn, -3);
    QCOMPARE(chart->sortAscending, false);
    QCOMPARE(fixture.page->sourceLine(chart), 0);
    QCOMPARE(fixture.texts(Log::Verbose),
             QStringList({ "Parse barchart...",
                           "Iterating over the query result to create barchart.",
                           "Done parsing barchart." }));
    QCOMPARE(chart->bars().first()->name, QString("undefined"));
}

QTEST_MAIN(tst_PageBarChart)
#include "tst_pagebarchart.moc"
