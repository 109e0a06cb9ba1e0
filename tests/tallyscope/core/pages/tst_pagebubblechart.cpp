/*
 * Tests how a bubblechart element becomes a CVBubbleChartGraphicsItem. Each test builds a
 * PageFixture over the servers table, parses one fragment, and checks the bubbles, axis flags,
 * child items or logged messages. Each dataset's header, x, y and volume attributes are scripts
 * that are evaluated for every query row. The labels helper flattens the resulting bubble labels
 * in bubble order.
 */
#include "pagetesting.h"

#include "cvbubblechartgraphicsitem.h"

#include <QtTest>

using CVReportView::Log;
using Bubble = CVBubbleChartGraphicsItem::Bubble;

namespace {

// Row 2, beta, holds a cpu of -4, and 'lots' in the REAL mem column, which SQLite keeps as text.
const QStringList servers = {
    "CREATE TABLE servers (n INTEGER, name TEXT, cpu REAL, mem REAL, users INTEGER)",
    "INSERT INTO servers VALUES (1, 'alpha', 10, 2048, 5), (2, 'beta', -4, 'lots', 9),"
    " (3, 'gamma', 30, 4096, 12)",
};

CVBubbleChartGraphicsItem *bubbleChart(QGraphicsLayoutItem *item)
{
    return chartOf<CVBubbleChartGraphicsItem>(item);
}

QStringList labels(const CVBubbleChartGraphicsItem *chart)
{
    QStringList list;
    for (const Bubble &bubble : chart->bubbles())
        list << bubble.label;
    return list;
}

} // namespace

class tst_PageBubbleChart : public QObject
{
    Q_OBJECT

private slots:
    void bubblePerRowAndDataset();
    void valuesThatAreNoNumbersCountAsZero();
    void axes_data();
    void axes();
    void withoutDatasetTheQueryStillRuns();
    void scriptErrorsAreReported();
    void withoutAxesNoRebuildIsQueued();
};

// One bubble is made per row and dataset, row by row, so alpha's two bubbles come before gamma's.
// The first bubble takes x = 10 from cpu, y = 2048 from mem and volume = 5 from users.
void tst_PageBubbleChart::bubblePerRowAndDataset()
{
    PageFixture fixture(servers);
    CVBubbleChartGraphicsItem *chart = bubbleChart(fixture.parse(
        "<bubblechart query=\"SELECT * FROM servers WHERE n != 2 ORDER BY n\">"
        "<dataset header=\"result[1] + ' cpu'\" x=\"result[2]\" y=\"result[3]\" volume=\"result[4]\"/>"
        "<dataset header=\"result[1] + ' users'\" x=\"result[4]\" y=\"result[2]\" volume=\"1\"/>"
        "</bubblechart>"));
    QVERIFY(chart);
    QCOMPARE(labels(chart), QStringList({ "alpha cpu", "alpha users", "gamma cpu", "gamma users" }));
    const Bubble &first = chart->bubbles().first();
    QCOMPARE(first.x, 10.0);
    QCOMPARE(first.y, 2048.0);
    QCOMPARE(first.volume, 5.0);
    QCOMPARE(fixture.page->sourceLine(chart), 0);
    QCOMPARE(fixture.texts(Log::Verbose),
             QStringList({ "Parse bubblechart...",
                           "Iterating over the query result to create bubblechart.",
                           "Done parsing bubblechart." }));
}

// beta's x of -4 and the constant string 'text' for y both come out as 0, while volume keeps
// beta's 9 users. Nothing is logged as an error.
void tst_PageBubbleChart::valuesThatAreNoNumbersCountAsZero()
{
    PageFixture fixture(servers);
    CVBubbleChartGraphicsItem *chart = bubbleChart(fixture.parse(
        "<bubblechart query=\"SELECT * FROM servers WHERE n = 2\">"
        "<dataset header=\"result[1]\" x=\"result[2]\" y=\"'text'\" volume=\"result[4]\"/>"
        "</bubblechart>"));
    const Bubble &beta = chart->bubbles().first();
    QCOMPARE(beta.x, 0.0);
    QCOMPARE(beta.y, 0.0);
    QCOMPARE(beta.volume, 9.0);
    QCOMPARE(fixture.texts(Log::Error), QStringList());
}

void tst_PageBubbleChart::axes_data()
{
    QTest::addColumn<QString>("base2");
    QTest::addColumn<int>("flags");
    // base2 TRUE and yes lead to different y flags, so yes is not read the same way as TRUE.
    QTest::newRow("TRUE") << "TRUE" << 10;
    QTest::newRow("yes") << "yes" << 8;
}

void tst_PageBubbleChart::axes()
{
    QFETCH(QString, base2);
    QFETCH(int, flags);
    PageFixture fixture(servers);
    // Two xaxis elements are given, and the x flags expected are the same whichever base2 value
    // the y axis has.
    CVBubbleChartGraphicsItem *chart = bubbleChart(fixture.parse(
        "<bubblechart query=\"SELECT * FROM servers WHERE n = 1\">"
        "<xaxis label=\"first\" unit=\"%\"/><xaxis label=\"CPU\" unit=\"%\"/>"
        "<yaxis label=\"Memory\" unit=\"B\" base2=\"" + base2 + "\"/>"
        "<dataset header=\"result[1]\" x=\"result[2]\" y=\"result[3]\" volume=\"1\"/>"
        "</bubblechart>"));
    QCOMPARE(int(chart->yFlags()), flags);
    QCOMPARE(int(chart->xFlags()), 8);
}

// Unlike a bar chart with no dataset, the bubble chart still runs its query, so the missing table
// gives one critical error and no bubbles.
void tst_PageBubbleChart::withoutDatasetTheQueryStillRuns()
{
    PageFixture fixture;
    CVBubbleChartGraphicsItem *chart =
        bubbleChart(fixture.parse("<bubblechart query=\"SELECT x FROM nowhere\"/>"));
    QVERIFY(chart->bubbles().isEmpty());
    QCOMPARE(fixture.texts(Log::CriticalError).size(), 1);
    QVERIFY(fixture.texts(Log::CriticalError).first().startsWith("Query error: "));
}

void tst_PageBubbleChart::scriptErrorsAreReported()
{
    PageFixture fixture(servers);
    fixture.parse("\n\n<bubblechart query=\"SELECT * FROM servers WHERE n = 1\">"
                  "<dataset header=\"nope()\" x=\"bad()\" y=\"1\" volume=\"worse()\"/>"
                  "</bubblechart>");
    const QStringList errors = fixture.texts(Log::Error);
    QCOMPARE(errors, QStringList({ "Javascript error: ReferenceError: Can't find variable: bad",
                                   "Javascript error: ReferenceError: Can't find variable: worse" }));
    QCOMPARE(fixture.messages.find(errors.first())->location.line(), qint64(3));
}

// Events are processed after each parse. With no axis the chart still has no child items, while a
// single xaxis leads to child items being created.
void tst_PageBubbleChart::withoutAxesNoRebuildIsQueued()
{
    PageFixture fixture(servers);
    CVBubbleChartGraphicsItem *chart = bubbleChart(fixture.parse("<bubblechart/>"));
    QCoreApplication::processEvents();
    QVERIFY(chart->childItems().isEmpty());
    CVBubbleChartGraphicsItem *withAxis =
        bubbleChart(fixture.parse("<bubblechart><xaxis label=\"x\"/></bubblechart>"));
    QCoreApplication::processEvents();
    QVERIFY(!withAxis->childItems().isEmpty());
}

QTEST_MAIN(tst_PageBubbleChart)
#include "tst_pagebubblechart.moc"
