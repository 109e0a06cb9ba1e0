/*
 * Checks the percent bar chart element. Each dataset becomes one stacked bar whose values are each
 * row's share of that dataset's total, and the label field gives the column titles. An optional
 * rowcount folds the remaining rows into an "Others" column. Other tests cover the legend
 * attribute, charts without datasets, script errors in fields, an all-zero total and a query
 * result already partly read.
 */
#include "pagetesting.h"

#include "cvbarchartgraphicsitem.h"

#include <QtTest>

#include <cmath>

using CVReportView::Log;
using Bar = CVBarChartGraphicsItem::Bar;

namespace {

// Every numeric column of shares sums to 100, and five's positive values sum to 100. The expected
// percentages therefore equal the stored numbers.
const QStringList shares = {
    "CREATE TABLE shares (n INTEGER, name TEXT, a REAL, b REAL)",
    "INSERT INTO shares VALUES (1, 'web', 10, 30), (2, 'mail', 30, 30), (3, 'dns', 60, 40)",
    "CREATE TABLE five (n INTEGER, name TEXT, a REAL)",
    "INSERT INTO five VALUES (1, 'r1', 10), (2, 'r2', 20), (3, 'r3', 30), (4, 'r4', -5),"
    " (5, 'r5', 40)",
};

// Column 1 gives the label, and columns 2 and 3 give bars A and B.
const char twoBars[] = "<label field=\"result[1]\"/>"
                       "<dataset header=\"A\" field=\"result[2]\"/>"
                       "<dataset header=\"B\" field=\"result[3]\"/>";

CVBarChartGraphicsItem *barChart(QGraphicsLayoutItem *item)
{
    return chartOf<CVBarChartGraphicsItem>(item);
}

} // namespace

class tst_PagePercentBarChart : public QObject
{
    Q_OBJECT

private slots:
    void sharesOfEachBar();
    void othersSegment_data();
    void othersSegment();
    void legendPosition_data();
    void legendPosition();
    void withoutDatasetNoQueryRuns();
    void scriptErrorIsReportedTwice();
    void zeroTotalGivesNoNumbers();
    void secondPassStartsAtTheFirstRow();
};

// A holds 10 + 30 + 60 = 100 and B holds 30 + 30 + 40 = 100, so each share comes out as the stored
// number.
void tst_PagePercentBarChart::sharesOfEachBar()
{
    PageFixture fixture(shares);
    CVBarChartGraphicsItem *chart = barChart(fixture.parse(
        QString("<percentbarchart query=\"SELECT * FROM shares ORDER BY n\">") + twoBars
        + "</percentbarchart>"));
    QCOMPARE(chart->bars().size(), 2);
    QCOMPARE(chart->bars().at(0)->name, QString("A"));
    QCOMPARE(chart->bars().at(0)->values, QVector<double>({ 10, 30, 60 }));
    QCOMPARE(chart->bars().at(1)->values, QVector<double>({ 30, 30, 40 }));
    QCOMPARE(chart->columnTitles, QStringList({ "web", "mail", "dns" }));
    QCOMPARE(chart->chartType, int(CVChartGraphicsItem::StackedBars));
    QCOMPARE(chart->unitText, QString("%"));
    QCOMPARE(chart->base2, false);
    QCOMPARE(chart->sortColumn, -3);
    QCOMPARE(fixture.texts(Log::Verbose),
             QStringList({ "Parse percentbarchart...",
                           "Iterating over the query result to create percentbarchart.",
                           "Done parsing percentbarchart." }));
}

// The five rows hold 10, 20, 30, -5 and 40, with the negative one shown as 0. A rowcount of 2
// keeps r1 and r2 and sums the rest into Others: 30 + 0 + 40 = 70. A rowcount of 5, 0, -1 or a
// non-number keeps every row.
void tst_PagePercentBarChart::othersSegment_data()
{
    QTest::addColumn<QString>("rowcount");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QVector<double>>("values");
    QTest::newRow("2 of 5") << "2" << QStringList{ "r1", "r2", "Others" }
                            << QVector<double>{ 10, 20, 70 };
    QTest::newRow("5 of 5") << "5" << QStringList{ "r1", "r2", "r3", "r4", "r5" }
                            << QVector<double>{ 10, 20, 30, 0, 40 };
    QTest::newRow("0") << "0" << QStringList{ "r1", "r2", "r3", "r4", "r5" }
                       << QVector<double>{ 10, 20, 30, 0, 40 };
    QTest::newRow("-1") << "-1" << QStringList{ "r1", "r2", "r3", "r4", "r5" }
                        << QVector<double>{ 10, 20, 30, 0, 40 };
    QTest::newRow("many") << "many" << QStringList{ "r1", "r2", "r3", "r4", "r5" }
                          << QVector<double>{ 10, 20, 30, 0, 40 };
}

void tst_PagePercentBarChart::othersSegment()
{
    QFETCH(QString, rowcount);
    QFETCH(QStringList, titles);
    QFETCH(QVector<double>, values);
    PageFixture fixture(shares);
    CVBarChartGraphicsItem *chart = barChart(fixture.parse(
        "<percentbarchart rowcount=\"" + rowcount + "\" query=\"SELECT * FROM five ORDER BY n\">"
        "<label field=\"result[1]\"/><dataset header=\"A\" field=\"result[2]\"/>"
        "</percentbarchart>"));
    QCOMPARE(chart->columnTitles, titles);
    QCOMPARE(chart->bars().first()->values, values);
}

void tst_PagePercentBarChart::legendPosition_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("position");
    QTest::newRow("RIGHT") << "RIGHT" << int(CVChartGraphicsItem::LegendRight);
    QTest::newRow("none") << "" << int(CVChartGraphicsItem::LegendBottom);
}

void tst_PagePercentBarChart::legendPosition()
{
    QFETCH(QString, value);
    QFETCH(int, position);
    PageFixture fixture;
    QCOMPARE(barChart(fixture.parse("<percentbarchart legendposition=\"" + value + "\"/>"))
                 ->legendPosition,
             position);
}

// The table does not exist, so the absence of any critical error shows that a chart with no
// dataset does not run its query.
void tst_PagePercentBarChart::withoutDatasetNoQueryRuns()
{
    PageFixture fixture;
    CVBarChartGraphicsItem *chart =
        barChart(fixture.parse("<percentbarchart query=\"SELECT x FROM nowhere\"/>"));
    QVERIFY(chart->bars().isEmpty());
    QCOMPARE(fixture.texts(Log::CriticalError), QStringList());
}

// The second dataset fails only on the row whose first column is 2, the second row. That error is
// logged exactly once at error level and once at verbose level.
void tst_PagePercentBarChart::scriptErrorIsReportedTwice()
{
    PageFixture fixture(shares);
    fixture.parse("<percentbarchart query=\"SELECT * FROM shares ORDER BY n\">"
                  "<dataset field=\"result[2]\"/>"
                  "<dataset field=\"if (result[0] == 2) oops(); else result[3]\"/>"
                  "</percentbarchart>");
    const QString text = "Javascript error in row 2 column 2: ReferenceError: Can't find "
                         "variable: oops";
    QCOMPARE(fixture.texts(Log::Error), QStringList{ text });
    QCOMPARE(fixture.texts(Log::Verbose).count(text), 1);
}

// Every dataset value is 0, so each share is 0 of a 0 total and comes out as NaN.
void tst_PagePercentBarChart::zeroTotalGivesNoNumbers()
{
    PageFixture fixture(shares);
    CVBarChartGraphicsItem *chart = barChart(
        fixture.parse("<percentbarchart query=\"SELECT * FROM shares\">"
                      "<dataset field=\"0\"/></percentbarchart>"));
    for (double value : chart->bars().first()->values)
        QVERIFY(std::isnan(value));
}

// Reading one row beforehand leaves web consumed. For bar A the total is 30 + 60 = 90, so the
// shares are 10/90, 30/90 and 60/90 of 100, that is 100/9, 100/3 and 200/3.
void tst_PagePercentBarChart::secondPassStartsAtTheFirstRow()
{
    PageFixture fixture(shares);
    fixture.tpl.executeQuery("SELECT * FROM shares ORDER BY n", "", QSourceLocation());
    QVERIFY(fixture.tpl.database->next());
    // Without a query attribute the chart reads the template's current result.
    CVBarChartGraphicsItem *chart = barChart(
        fixture.parse(QString("<percentbarchart>") + twoBars + "</percentbarchart>"));
    // The totals come from the rows left unread (mail, dns), the shares from every row.
    QCOMPARE(chart->columnTitles, QStringList({ "mail", "dns" }));
    const QVector<double> expected = { 100.0 / 9, 100.0 / 3, 200.0 / 3 };
    const QVector<double> values = chart->bars().first()->values;
    QCOMPARE(values.size(), expected.size());
    for (int i = 0; i < values.size(); ++i)
        QVERIFY(qFuzzyCompare(values.at(i), expected.at(i)));
}

QTEST_MAIN(tst_PagePercentBarChart)
#include "tst_pagepercentbarchart.moc"
