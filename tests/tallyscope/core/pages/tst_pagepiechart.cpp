/*
 * Checks the pie chart element against a twelve-row hosts table. The dataset field gives slice
 * values and the header gives slice names, and slices are ordered from the largest value down. Ten
 * slices at most come out of the twelve rows. Other tests cover rowcount parsing, legend position
 * by page orientation, the base2 type, script errors, a dataset without a field and a chart that
 * reads the rows left by an earlier query.
 */
#include "pagetesting.h"

#include "cvpiechartgraphicsitem.h"

#include <QPrinter>
#include <QtTest>

using CVReportView::Log;

namespace {

// Twelve hosts; h05 has a negative count.
QStringList hosts()
{
    // Row i is named h followed by i padded to two digits and holds i * 100 bytes, except row 5.
    // So h12 holds 1200.
    QStringList statements = { "CREATE TABLE hosts (n INTEGER, name TEXT, bytes INTEGER)" };
    for (int i = 1; i <= 12; ++i)
        statements << QString("INSERT INTO hosts VALUES (%1, 'h%2', %3)")
                          .arg(i)
                          .arg(i, 2, 10, QLatin1Char('0'))
                          .arg(i == 5 ? -7 : i * 100);
    return statements;
}

// Column 2 gives the slice value and column 1 its name, with unit B.
const char dataset[] = "<dataset field=\"result[2]\" header=\"result[1]\" unit=\"B\"/>";

CVPieChartGraphicsItem *pieChart(QGraphicsLayoutItem *item)
{
    return chartOf<CVPieChartGraphicsItem>(item);
}

QStringList sliceNames(const CVPieChartGraphicsItem *chart)
{
    QStringList names;
    for (const CVPieChartGraphicsItem::Slice &slice : chart->dataSets().first()->slices)
        names << slice.name;
    return names;
}

} // namespace

class tst_PagePieChart : public QObject
{
    Q_OBJECT

private slots:
    void sliceMergesBeyondNine();
    void rowCount_data();
    void rowCount();
    void legendPosition_data();
    void legendPosition();
    void base2_data();
    void base2();
    void scriptErrorMakesAZeroSlice();
    void withoutFieldNoQueryRuns();
    void usesTheRowsLeftByTheLastQuery();
};

// Twelve rows give ten slices, the largest first, so h12 with 1200 leads. Rows 1 to 12 would sum
// to 7800, but h05's -7 adds nothing instead of its 500, so the total is 7300.
void tst_PagePieChart::sliceMergesBeyondNine()
{
    PageFixture fixture(hosts());
    CVPieChartGraphicsItem *chart = pieChart(fixture.parse(
        QString("<piechart query=\"SELECT * FROM hosts ORDER BY n\">") + dataset + "</piechart>"));
    QVERIFY(chart);
    QCOMPARE(chart->dataSets().size(), 1);
    const CVPieChartGraphicsItem::DataSet *set = chart->dataSets().first();
    QCOMPARE(set->unit, QString("B"));
    QCOMPARE(set->title, QString());
    QCOMPARE(set->slices.size(), 10);
    QCOMPARE(sliceNames(chart).mid(0, 3), QStringList({ "h12", "h11", "h10" }));
    QCOMPARE(set->slices.first().value, 1200.0);
    QCOMPARE(set->total, 7800.0 - 500);
    QCOMPARE(fixture.texts(Log::Verbose),
             QStringList({ "Parse piechart...",
                           "Iterating over the query result to create piechart.",
                           "Done parsing piechart." }));
    QCOMPARE(fixture.page->sourceLine(chart), 0);
}

// A rowcount of 3 keeps h03, h02 and h01, largest first. 65539 acts like 3, while 65536 and "abc"
// leave the default ten slices.
void tst_PagePieChart::rowCount_data()
{
    QTest::addColumn<QString>("rowcount");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("3") << "3" << QStringList{ "h03", "h02", "h01" };
    QTest::newRow("65536") << "65536" << QStringList();
    QTest::newRow("65539") << "65539" << QStringList{ "h03", "h02", "h01" };
    QTest::newRow("abc") << "abc" << QStringList();
}

void tst_PagePieChart::rowCount()
{
    QFETCH(QString, rowcount);
    QFETCH(QStringList, names);
    PageFixture fixture(hosts());
    CVPieChartGraphicsItem *chart = pieChart(
        fixture.parse("<piechart rowcount=\"" + rowcount
                      + "\" query=\"SELECT * FROM hosts ORDER BY n\">" + dataset + "</piechart>"));
    if (names.isEmpty())
        QCOMPARE(chart->dataSets().first()->slices.size(), 10);
    else
        QCOMPARE(sliceNames(chart), names);
}

// An explicit position matches regardless of case. With no value a landscape page puts the legend
// on the right, and "left" on a portrait page ends at the bottom.
void tst_PagePieChart::legendPosition_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<int>("position");
    QTest::newRow("BOTTOM in landscape") << "BOTTOM" << true
                                         << int(CVChartGraphicsItem::LegendBottom);
    QTest::newRow("right in portrait") << "right" << false << int(CVChartGraphicsItem::LegendRight);
    QTest::newRow("none in landscape") << "" << true << int(CVChartGraphicsItem::LegendRight);
    QTest::newRow("left in portrait") << "left" << false
                                      << int(CVChartGraphicsItem::LegendBottom);
}

void tst_PagePieChart::legendPosition()
{
    QFETCH(QString, value);
    QFETCH(bool, landscape);
    QFETCH(int, position);
    PageFixture fixture(hosts());
    fixture.tpl.landscape = landscape ? QPrinter::Landscape : QPrinter::Portrait;
    CVPieChartGraphicsItem *chart = pieChart(fixture.parse(
        "<piechart legendposition=\"" + value + "\" query=\"SELECT * FROM hosts\">" + dataset
        + "</piechart>"));
    QCOMPARE(chart->legendPosition, position);
}

// Only the exact text "base2" turns base2 on; "Base2" leaves it off.
void tst_PagePieChart::base2_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("base2");
    QTest::newRow("base2") << "base2" << true;
    QTest::newRow("Base2") << "Base2" << false;
}

void tst_PagePieChart::base2()
{
    QFETCH(QString, type);
    QFETCH(bool, base2);
    PageFixture fixture(hosts());
    CVPieChartGraphicsItem *chart = pieChart(
        fixture.parse("<piechart query=\"SELECT * FROM hosts\"><dataset type=\"" + type
                      + "\" field=\"result[2]\"/></piechart>"));
    QCOMPARE(chart->dataSets().first()->base2, base2);
}

// The four rows hold 100, 200, 300 and h04's failing script. The failure is logged but not at
// error level, and h04 becomes a 0 slice that sorts last.
void tst_PagePieChart::scriptErrorMakesAZeroSlice()
{
    PageFixture fixture(hosts());
    CVPieChartGraphicsItem *chart = pieChart(fixture.parse(
        "<piechart query=\"SELECT * FROM hosts ORDER BY n LIMIT 4\">"
        "<dataset field=\"if (result[0] == 4) boom(); else result[2]\" header=\"result[1]\"/>"
        "</piechart>"));
    QCOMPARE(sliceNames(chart).last(), QString("h04"));
    QCOMPARE(chart->dataSets().first()->slices.last().value, 0.0);
    QVERIFY(fixture.messages.contains(
        "Javascript error in value 4: ReferenceError: Can't find variable: boom"));
    QCOMPARE(fixture.texts(Log::Error), QStringList());
}

// The table does not exist, so the absence of a critical error shows that a dataset without a
// field leaves the chart empty without running the query.
void tst_PagePieChart::withoutFieldNoQueryRuns()
{
    PageFixture fixture;
    CVPieChartGraphicsItem *chart = pieChart(
        fixture.parse("<piechart query=\"SELECT x FROM nowhere\"><dataset header=\"1\"/></piechart>"));
    QVERIFY(chart->dataSets().isEmpty());
    QCOMPARE(fixture.texts(Log::CriticalError), QStringList());
}

// Without a query the chart reads the current result, rows 10 to 12 here, shown largest first.
void tst_PagePieChart::usesTheRowsLeftByTheLastQuery()
{
    PageFixture fixture(hosts());
    fixture.tpl.executeQuery("SELECT * FROM hosts WHERE n > 9 ORDER BY n", "", QSourceLocation());
    CVPieChartGraphicsItem *chart =
        pieChart(fixture.parse(QString("<piechart>") + dataset + "</piechart>"));
    QCOMPARE(sliceNames(chart), QStringList({ "h12", "h11", "h10" }));
}

QTEST_MAIN(tst_PagePieChart)
#include "tst_pagepiechart.moc"
