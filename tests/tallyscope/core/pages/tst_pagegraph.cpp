#include "pagetesting.h"

#include "cvthroughputchartscene.h"

#include <QtTest>

#include <cmath>

using CVReportView::Log;
using Series = CVLineChartGraphicsItem::DataSet;

namespace {

// Traffic of two links every five minutes from 2024-01-01 00:00 UTC (1704067200).
const QStringList traffic = {
    "CREATE TABLE traffic (ts INTEGER, link TEXT, bin INTEGER, bout INTEGER)",
    "INSERT INTO traffic VALUES (1704067200, 'a', 100, 10), (1704067200, 'b', 50, 5),"
    " (1704067500, 'a', 200, 20), (1704067500, 'b', -1, 7), (1704067800, 'a', 300, 30),"
    " (1704067800, 'b', 150, 15)",
    "CREATE TABLE other (x REAL, y REAL)",
    "INSERT INTO other VALUES (-20, 4), (-10, 8)",
};

const QRgb graphPalette[] = { qRgb(248, 128, 89), qRgb(89, 128, 248), qRgb(128, 248, 89),
                              qRgb(248, 248, 89) };

CVThroughputChartScene *graph(QGraphicsLayoutItem *item)
{
    return chartOf<CVThroughputChartScene>(item);
}

QStringList titles(const QList<Series *> &list)
{
    QStringList texts;
    for (const Series *series : list)
        texts << series->title;
    return texts;
}

QList<double> ys(const Series *series)
{
    QList<double> values;
    for (const QPointF &point : series->points)
        values << point.y();
    return values;
}

// The texts of every text item the chart has drawn.
QStringList drawnTexts(const QGraphicsItem *item)
{
    QStringList texts;
    for (const QGraphicsItem *child : item->childItems()) {
        if (child->type() == QGraphicsSimpleTextItem::Type)
            texts << static_cast<const QGraphicsSimpleTextItem *>(child)->text();
        if (child->type() == QGraphicsTextItem::Type)
            texts << static_cast<const QGraphicsTextItem *>(child)->toPlainText();
        texts << drawnTexts(child);
    }
    return texts;
}

} // namespace

class tst_PageGraph : public QObject
{
    Q_OBJECT

private slots:
    void linesOverTime();
    void throughputOfADay();
    void stackedMaximumIsTheLargestSum();
    void fixedMaximum_data();
    void fixedMaximum();
    void splitKeyMakesSeriesPerKey();
    void splitKeyWithoutRowsLeavesNoSeries();
    void secondaryAxis();
    void datasetOfAnyOtherAxisGetsNoPoint();
    void numericAxis_data();
    void numericAxis();
    void xMaximumStartsAtZero();
    void othersFolding();
    void showMaxMin_data();
    void showMaxMin();
    void guides();
    void withoutDatasetNoQueryRuns();
    void noRowsGivesAnEmptyRange();
    void failingQueryIsReported();
};

void tst_PageGraph::linesOverTime()
{
    PageFixture fixture(traffic);
    CVThroughputChartScene *chart = graph(fixture.parse(
        "<graph query=\"SELECT * FROM traffic WHERE link = 'a' ORDER BY ts\" ylabel=\"Rate\">"
        "<dataset x=\"result[0]\" y=\"result[2]\" label=\"In\" unit=\"bit/s\"/>"
        "<dataset x=\"result[0]\" y=\"result[3]\" label=\"Out\" color=\"#123456\"/></graph>"));
    QVERIFY(chart);
    QCOMPARE(chart->chartType, int(CVChartGraphicsItem::Lines));
    QCOMPARE(chart->lineWidth(), 2);
    QCOMPARE(titles(chart->primaryDataSets()), QStringList({ "In", "Out" }));
    const Series *in = chart->primaryDataSets().at(0);
    QCOMPARE(in->color.rgb(), graphPalette[0]);
    QCOMPARE(chart->primaryDataSets().at(1)->color, QColor("#123456"));
    QCOMPARE(ys(in), QList<double>({ 100, 200, 300 }));
    QCOMPARE(in->points.first().x(), 1704067200.0);
    QCOMPARE(in->maximum, 300.0);
    QCOMPARE(in->minimum, 100.0);
    QCOMPARE(in->sortValue, 300.0);
    QCOMPARE(chart->unit(), QString("bit/s"));
    QCOMPARE(chart->timeOrigin(), QDateTime::fromSecsSinceEpoch(1704067200, Qt::UTC));
    QVERIFY(chart->primaryYMaximum() >= 300);
    QVERIFY(chart->primaryYLabel().startsWith("Rate"));
    QVERIFY(!chart->showMaxMin());
    QCOMPARE(fixture.texts(Log::Verbose),
             QStringList({ "Parse graph...",
                           "Iterating over primary query result to create graph data.",
                           "Done parsing graph." }));
}

// A day of throughput in five-minute steps, as a graph source of the test server gives it:
// the values stay in bit/s without a prefix and the time axis runs over the day.
void tst_PageGraph::throughputOfADay()
{
    PageFixture fixture({ "CREATE TABLE web (timestamp INTEGER, Throughput_in REAL)",
                          "WITH RECURSIVE t(ts) AS (SELECT 1709251200 UNION ALL"
                          " SELECT ts + 300 FROM t WHERE ts < 1709337600)"
                          " INSERT INTO web SELECT ts, 1000 + ts / 300 % 7 * 400 FROM t" });
    CVThroughputChartScene *chart = graph(fixture.parse(
        "<graph query=\"SELECT timestamp, Throughput_in FROM web ORDER BY timestamp\" "
        "ylabel=\"Throughput\"><dataset x=\"result[0]\" y=\"result[1]\" unit=\"bit/s\"/>"
        "</graph>"));
    QVERIFY(chart);
    chart->setGeometry(QRectF(0, 0, 500, 300));
    chart->generate(false);
    QCOMPARE(chart->primaryYMaximum(), 4000.0);
    QCOMPARE(chart->xMinimum(), 1709251200.0);
    QCOMPARE(chart->xMaximum(), 1709337600.0);
    const QStringList texts = drawnTexts(chart);
    for (const QString &text : { "Throughput (bit/s)", "0.0", "1,000.0", "4,000.0", "00:00",
                                 "12:00", "22:00" })
        QVERIFY2(texts.contains(text), qPrintable(text));
    QVERIFY(!texts.contains("5,000.0"));
}

void tst_PageGraph::stackedMaximumIsTheLargestSum()
{
    PageFixture fixture(traffic);
    CVThroughputChartScene *chart = graph(fixture.parse(
        "<graph type=\"Stacked\" query=\"SELECT * FROM traffic WHERE link = 'a' ORDER BY ts\">"
        "<dataset x=\"result[0]\" y=\"result[2]\"/><dataset x=\"result[0]\" y=\"result[3]\"/>"
        "</graph>"));
    QCOMPARE(chart->chartType, int(CVChartGraphicsItem::StackedAreas));
    // 330 at the last point; the largest single value is 300.
    QCOMPARE(chart->primaryYMaximum(), 400.0);
    PageFixture lines(traffic);
    CVThroughputChartScene *separate = graph(lines.parse(
        "<graph query=\"SELECT * FROM traffic WHERE link = 'a' ORDER BY ts\">"
        "<dataset x=\"result[0]\" y=\"result[2]\"/><dataset x=\"result[0]\" y=\"result[3]\"/>"
        "</graph>"));
    QCOMPARE(separate->primaryYMaximum(), 300.0);
}

void tst_PageGraph::fixedMaximum_data()
{
    QTest::addColumn<QString>("fixed");
    QTest::addColumn<double>("maximum");
    QTest::newRow("1000") << "1000" << 1000.0;
    QTest::newRow("0") << "0" << 300.0;
    QTest::newRow("-5") << "-5" << 300.0;
}

void tst_PageGraph::fixedMaximum()
{
    QFETCH(QString, fixed);
    QFETCH(double, maximum);
    PageFixture fixture(traffic);
    CVThroughputChartScene *chart = graph(fixture.parse(
        "<graph fixedmaxy=\"" + fixed + "\" query=\"SELECT * FROM traffic WHERE link = 'a'\">"
        "<dataset x=\"result[0]\" y=\"result[2]\"/></graph>"));
    QCOMPARE(chart->primaryYMaximum(), maximum);
}

void tst_PageGraph::splitKeyMakesSeriesPerKey()
{
    PageFixture fixture(traffic);
    CVThroughputChartScene *chart = graph(fixture.parse(
        "<graph splitkey=\"result[1]\" query=\"SELECT * FROM traffic ORDER BY ts, link\">"
        "<dataset x=\"result[0]\" y=\"result[2]\" label=\"In\" color=\"red\"/>"
        "<dataset x=\"result[0]\" y=\"result[3]\" label=\"Out\"/></graph>"));
    const QList<Series *> series = chart->primaryDataSets();
    QCOMPARE(titles(series), QStringList({ "a In", "a Out", "b In", "b Out" }));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(series.at(i)->color.rgb(), graphPalette[i]);
    QCOMPARE(ys(series.at(0)), QList<double>({ 100, 200, 300 }));
    // b's second row has no value: a gap at its own second point.
    const QList<double> bIn = ys(series.at(2));
    QCOMPARE(bIn.size(), 3);
    QCOMPARE(bIn.at(0), 50.0);
    QVERIFY(std::isnan(bIn.at(1)));
    QCOMPARE(bIn.at(2), 150.0);
    QCOMPARE(series.at(2)->points.at(1).x(), 1704067500.0);
    QCOMPARE(series.at(2)->minimum, 50.0);
}

// The declared series only describe the series of each key; without keys there are none.
void tst_PageGraph::splitKeyWithoutRowsLeavesNoSeries()
{
    PageFixture fixture(traffic);
    CVThroughputChartScene *chart = graph(fixture.parse(
        "<graph splitkey=\"result[1]\" query=\"SELECT * FROM traffic WHERE 0\">"
        "<dataset x=\"result[0]\" y=\"result[2]\" label=\"In\"/></graph>"));
    QVERIFY(chart->primaryDataSets().isEmpty());
}

void tst_PageGraph::secondaryAxis()
{
    PageFixture fixture(traffic);
    CVThroughputChartScene *chart = graph(fixture.parse(
        "<graph query=\"SELECT * FROM traffic WHERE link = 'a'\" ylabel2=\"Sessions\""
        " query2=\"SELECT * FROM traffic WHERE link = 'b'\" splitkey2=\"result[1]\">"
        "<dataset x=\"result[0]\" y=\"result[2]\" label=\"In\"/>"
        "<dataset axis=\"2\" x=\"result[0]\" y=\"result[3]\" label=\"Out\" unit=\"pkt\""
        " base2=\"TRUE\"/></graph>"));
    QCOMPARE(titles(chart->primaryDataSets()), QStringList({ "In" }));
    QCOMPARE(titles(chart->secondaryDataSets()), QStringList({ "b Out" }));
    // The split colours go on from where the declared ones stand.
    QCOMPARE(chart->secondaryDataSets().first()->color.rgb(), graphPalette[0]);
    QCOMPARE(ys(chart->secondaryDataSets().first()), QList<double>({ 5, 7, 15 }));
    QCOMPARE(chart->secondaryUnit(), QString("pkt"));
    QVERIFY(chart->secondaryYLabel().startsWith("Sessions"));
    QVERIFY(chart->secondaryYMaximum() >= 15);
    QVERIFY(fixture.messages.contains(
        "Iterating over secondary query result to create graph data."));
}

void tst_PageGraph::datasetOfAnyOtherAxisGetsNoPoint()
{
    PageFixture fixture(traffic);
    CVThroughputChartScene *chart = graph(fixture.parse(
        "<graph query=\"SELECT * FROM traffic\"><dataset axis=\"3\" x=\"result[0]\""
        " y=\"result[2]\" label=\"lost\"/><dataset x=\"result[0]\" y=\"result[2]\"/></graph>"));
    QCOMPARE(titles(chart->secondaryDataSets()), QStringList({ "lost" }));
    QVERIFY(chart->secondaryDataSets().first()->points.isEmpty());
    QCOMPARE(chart->primaryDataSets().first()->color.rgb(), graphPalette[1]);
}

void tst_PageGraph::numericAxis_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Time") << "xaxisunit=\"Time\"" << "Time";
    QTest::newRow("unit and label") << "xaxisunit=\"s\" xlabel=\"Delay\"" << "Delay (s)";
    QTest::newRow("label only") << "xaxisunit=\"\" xlabel=\"Delay\"" << "Delay";
}

void tst_PageGraph::numericAxis()
{
    QFETCH(QString, attributes);
    QFETCH(QString, caption);
    PageFixture fixture(traffic);
    CVThroughputChartScene *chart = graph(fixture.parse(
        "<graph " + attributes + " xaxisstep=\"100\" xaxisticks=\"4\""
        " query=\"SELECT * FROM traffic WHERE link = 'a'\">"
        "<dataset x=\"result[0]\" y=\"result[2]\"/></graph>"));
    QCOMPARE(chart->xMinimum(), 1704067200.0);
    QCOMPARE(chart->xMaximum(), 1704067800.0);
    QCOMPARE(chart->xTickStep(), 100.0);
    QCOMPARE(chart->xSubTickCount(), 4);
    QVERIFY(chart->xTicks().isEmpty());
    QVERIFY(!chart->timeOrigin().isValid());
    chart->setGeometry(QRectF(0, 0, 500, 300));
    chart->generate(false);
    QVERIFY(drawnTexts(chart).contains(caption));
}

void tst_PageGraph::xMaximumStartsAtZero()
{
    PageFixture fixture(traffic);
    CVThroughputChartScene *chart = graph(fixture.parse(
        "<graph xaxisunit=\"m\" query=\"SELECT * FROM other\">"
        "<dataset x=\"result[0]\" y=\"result[1]\"/></graph>"));
    QCOMPARE(chart->xMinimum(), -20.0);
    QCOMPARE(chart->xMaximum(), 0.0);
}

void tst_PageGraph::othersFolding()
{
    PageFixture fixture(traffic);
    CVThroughputChartScene *chart = graph(fixture.parse(
        "<graph maxitems=\"1\" sortorder=\"descending\" otherscolor=\"#00ff00\""
        " splitkey=\"result[1]\" query=\"SELECT * FROM traffic ORDER BY ts\">"
        "<dataset x=\"result[0]\" y=\"result[2]\" label=\"In\"/></graph>"));
    QCOMPARE(titles(chart->primaryDataSets()), QStringList({ "a In", "Others" }));
    QCOMPARE(chart->primaryDataSets().last()->color, QColor(0, 255, 0));
    QCOMPARE(chart->sortOrder(), 0);

    PageFixture unnamed(traffic);
    CVThroughputChartScene *fallback = graph(unnamed.parse(
        "<graph maxitems=\"1\" otherscolor=\"nocolour\" splitkey=\"result[1]\""
        " query=\"SELECT * FROM traffic ORDER BY ts\">"
        "<dataset x=\"result[0]\" y=\"result[2]\"/></graph>"));
    QCOMPARE(fallback->primaryDataSets().last()->color.rgb(), graphPalette[2]);
    QCOMPARE(fallback->sortOrder(), 1);
}

void tst_PageGraph::showMaxMin_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<bool>("shown");
    QTest::newRow("none") << "" << false;
    QTest::newRow("True") << "showmaxmin=\"True\"" << true;
    QTest::newRow("yes") << "showmaxmin=\"yes\"" << false;
}

void tst_PageGraph::showMaxMin()
{
    QFETCH(QString, attribute);
    QFETCH(bool, shown);
    PageFixture fixture(traffic);
    CVThroughputChartScene *chart = graph(
        fixture.parse("<graph " + attribute + " query=\"SELECT * FROM traffic\">"
                      "<dataset x=\"result[0]\" y=\"result[2]\"/></graph>"));
    QCOMPARE(chart->showMaxMin(), shown);
}

void tst_PageGraph::guides()
{
    PageFixture fixture(traffic);
    fixture.tpl.addVariable("limit", "250");
    CVThroughputChartScene *chart = graph(fixture.parse(
        "<graph query=\"SELECT * FROM traffic\"><guide label=\"limit\" value=\"$limit\"/>"
        "<dataset x=\"result[0]\" y=\"result[2]\"/></graph>"));
    QVERIFY(chart);
    QVERIFY(chart->primaryYMaximum() >= 300);
}

void tst_PageGraph::withoutDatasetNoQueryRuns()
{
    PageFixture fixture;
    CVThroughputChartScene *chart = graph(
        fixture.parse("<graph query=\"SELECT x FROM nowhere\"><guide value=\"1\"/></graph>"));
    QVERIFY(chart);
    QCOMPARE(fixture.texts(Log::CriticalError), QStringList());
    QCOMPARE(fixture.texts(Log::Verbose), QStringList{ "Parse graph..." });
}

void tst_PageGraph::noRowsGivesAnEmptyRange()
{
    PageFixture fixture(traffic);
    CVThroughputChartScene *chart = graph(fixture.parse(
        "<graph query=\"SELECT * FROM traffic WHERE 0\"><dataset x=\"result[0]\""
        " y=\"result[2]\"/></graph>"));
    QCOMPARE(chart->timeOrigin(), QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    QVERIFY(std::isnan(chart->primaryYMaximum()));
}

void tst_PageGraph::failingQueryIsReported()
{
    PageFixture fixture;
    fixture.parse("\n<graph query=\"SELECT x FROM nowhere\" query2=\"SELECT y FROM elsewhere\">"
                  "<dataset x=\"1\" y=\"1\"/><dataset axis=\"2\" x=\"1\" y=\"1\"/></graph>");
    const QStringList critical = fixture.texts(Log::CriticalError);
    QCOMPARE(critical.size(), 2);
    QVERIFY(critical.at(0).startsWith("Primary axis query error: no such table: nowhere"));
    QVERIFY(critical.at(1).startsWith("Secondary axis query error: no such table: elsewhere"));
    QCOMPARE(fixture.messages.find(critical.at(0))->location.line(), qint64(2));
}

QTEST_MAIN(tst_PageGraph)
#include "tst_pagegraph.moc"
