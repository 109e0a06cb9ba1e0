#include "charttest.h"
#include "cvbarchartgraphicsitem.h"
#include "cvurlrectgraphicsitem.h"

#include <QFontMetrics>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

using Bar = CVBarChartGraphicsItem::Bar;

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// A chart on a scene, laid out at a fixed size.
struct BarChart
{
    explicit BarChart(const QSizeF &size = QSizeF(800, 500))
    {
        chart = new CVBarChartGraphicsItem;
        scene.addItem(chart);
        chart->setGeometry(QRectF(QPointF(0, 0), size));
        scene.setSceneRect(0, 0, size.width(), size.height());
    }
    Bar *add(const QString &name, const QVector<double> &values)
    {
        auto *bar = new Bar(name, chart);
        for (int i = 0; i < values.size(); ++i)
            bar->setValue(i, values.at(i));
        return bar;
    }
    QStringList names() const
    {
        QStringList all;
        for (const Bar *bar : chart->bars())
            all << bar->name;
        return all;
    }
    // The bar and column shapes: the rectangles that carry a bar's link.
    QList<QGraphicsRectItem *> bars() const
    {
        QList<QGraphicsRectItem *> found;
        for (QGraphicsRectItem *rect : ChartTest::descendantsOfType<QGraphicsRectItem>(chart)) {
            if (rect->zValue() == 3)
                found << rect;
        }
        return found;
    }

    QGraphicsScene scene;
    CVBarChartGraphicsItem *chart;
};

} // namespace

class TstCVBarChartGraphicsItem : public QObject
{
    Q_OBJECT

private slots:
    void newChart();
    void maximum_data();
    void maximum();
    void setValueGrows();
    void sortOrder_data();
    void sortOrder();
    void nonFiniteValuesAreMissing();
    void axis_data();
    void axis();
    void formatAxisValue_data();
    void formatAxisValue();
    void paging();
    void tooSmallForOneBar();
    void search_data();
    void search();
    void searchHitShowsItsPage();
    void searchHitSurvivesSort();
    void horizontalLayout();
    void maxLabel();
    void verticalColumns();
    void stackedColumns();
    void legendRows();
    void elideText_data();
    void elideText();
    void allZeroChart_data();
    void allZeroChart();
    void percentBarWithZeroTotal();
    void namesAreEscapedInToolTips();
    void linkClicks();
};

void TstCVBarChartGraphicsItem::newChart()
{
    BarChart c;
    QCOMPARE(c.chart->currentPage(), 0);
    QCOMPARE(c.chart->pageCount(), 1);
    QVERIFY(c.chart->isEmpty());
    QCOMPARE(c.chart->type(), 65538);
    QCOMPARE(c.chart->chartType, int(CVChartGraphicsItem::HorizontalBars));
    ChartTest::runQueued();
    QVERIFY(ChartTest::texts(c.chart).contains(QStringLiteral("No data found")));
}

void TstCVBarChartGraphicsItem::maximum_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("expected");
    QTest::newRow("horizontal") << int(CVChartGraphicsItem::HorizontalBars) << 8.0;
    QTest::newRow("stacked") << int(CVChartGraphicsItem::StackedBars) << 16.0;
}

void TstCVBarChartGraphicsItem::maximum()
{
    QFETCH(int, type);
    QFETCH(double, expected);
    BarChart c;
    c.chart->chartType = type;
    Bar *bar = c.add(QStringLiteral("eth0"), { 5, 3, 8 });
    QCOMPARE(c.chart->maximum(), expected);
    bar->setValue(2, 2);
    QCOMPARE(c.chart->maximum(), expected);
}

void TstCVBarChartGraphicsItem::setValueGrows()
{
    BarChart c;
    Bar *bar = c.add(QStringLiteral("eth0"), {});
    bar->setValue(3, 7.5);
    QCOMPARE(bar->values, QVector<double>({ 0, 0, 0, 7.5 }));
}

void TstCVBarChartGraphicsItem::sortOrder_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("sum descending") << -1 << false
                                    << QStringList({ "b", "Z", "a" });
    QTest::newRow("sum ascending") << -1 << true << QStringList({ "a", "Z", "b" });
    QTest::newRow("name, code units") << -2 << false << QStringList({ "Z", "a", "b" });
    QTest::newRow("name ignores direction") << -2 << true << QStringList({ "Z", "a", "b" });
    QTest::newRow("as added") << -3 << true << QStringList({ "a", "b", "Z" });
    QTest::newRow("column 1 descending") << 1 << false << QStringList({ "Z", "b", "a" });
}

void TstCVBarChartGraphicsItem::sortOrder()
{
    QFETCH(int, column);
    QFETCH(bool, ascending);
    QFETCH(QStringList, expected);
    BarChart c;
    c.add(QStringLiteral("a"), { 1, 1 });
    c.add(QStringLiteral("b"), { 9, 2 });
    c.add(QStringLiteral("Z"), { 1, 5 });
    c.chart->sortColumn = column;
    c.chart->sortAscending = ascending;
    c.chart->scheduleGenerate();
    ChartTest::runQueued();
    QCOMPARE(c.names(), expected);
}

void TstCVBarChartGraphicsItem::nonFiniteValuesAreMissing()
{
    BarChart c;
    c.chart->chartType = CVChartGraphicsItem::VerticalBars;
    for (int i = 0; i < 40; ++i) {
        const double odd = i % 3 == 0 ? notANumber : i % 3 == 1 ? inf : double(i);
        c.add(QStringLiteral("bar%1").arg(i), { odd, double(i % 5), -inf });
    }
    QCOMPARE(c.chart->maximum(), 38.0);
    c.chart->sortColumn = 0;
    c.chart->scheduleGenerate();
    ChartTest::runQueued();
    QCOMPARE(ChartTest::badGeometry(c.chart), QString());
    QCOMPARE(c.chart->bars().first()->name, QStringLiteral("bar38"));
    // Per shown bar: its finite values only.
    const QList<Bar *> bars = c.chart->bars();
    int finiteShown = 0;
    for (int i = 0; i < c.chart->barsPerPage() && i < bars.size(); ++i) {
        for (double v : bars.at(i)->values)
            finiteShown += std::isfinite(v) ? 1 : 0;
    }
    QCOMPARE(c.bars().size(), finiteShown);
}

void TstCVBarChartGraphicsItem::axis_data()
{
    QTest::addColumn<double>("maximum");
    QTest::addColumn<bool>("base2");
    QTest::addColumn<bool>("percentStack");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("top");
    QTest::newRow("7300") << 7300.0 << false << false << 1000.0 << 9000.0;
    QTest::newRow("1200") << 1200.0 << false << false << 250.0 << 1500.0;
    QTest::newRow("0.5") << 0.5 << false << false << 0.25 << 0.75;
    QTest::newRow("base2 3") << 3.0 << true << false << 0.5 << 3.5;
    QTest::newRow("base2 3000") << 3000.0 << true << false << 512.0 << 3584.0;
    QTest::newRow("percent stack 100") << 100.0 << false << true << 25.0 << 100.0;
    QTest::newRow("stack 100 of another unit") << 100.0 << false << false << 25.0 << 125.0;
}

void TstCVBarChartGraphicsItem::axis()
{
    QFETCH(double, maximum);
    QFETCH(bool, base2);
    QFETCH(bool, percentStack);
    QFETCH(double, step);
    QFETCH(double, top);
    BarChart c;
    c.chart->base2 = base2;
    if (percentStack) {
        c.chart->chartType = CVChartGraphicsItem::StackedBars;
        c.chart->unitText = QStringLiteral("%");
    }
    c.add(QStringLiteral("a"), { maximum });
    QCOMPARE(c.chart->niceAxisStep(), step);
    QCOMPARE(c.chart->axisMaximum(), top);
}

void TstCVBarChartGraphicsItem::formatAxisValue_data()
{
    QTest::addColumn<double>("maximum");
    QTest::addColumn<bool>("base2");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    // 220,000 gives the axis top 250,000, 70 the top 80.
    QTest::newRow("1500 in k") << 220000.0 << false << 1500.0 << "1.5";
    QTest::newRow("40 too small") << 220000.0 << false << 40.0 << ">0.0";
    QTest::newRow("0") << 220000.0 << false << 0.0 << "0.0";
    QTest::newRow("unscaled") << 70.0 << false << 12.0 << "12.0";
    QTest::newRow("base2 Mi") << 2.5e6 << true << 1048576.0 << "1.0";
}

void TstCVBarChartGraphicsItem::formatAxisValue()
{
    QFETCH(double, maximum);
    QFETCH(bool, base2);
    QFETCH(double, value);
    QFETCH(QString, expected);
    BarChart c;
    c.chart->base2 = base2;
    c.add(QStringLiteral("a"), { maximum });
    QCOMPARE(c.chart->formatAxisValue(value), expected);
}

void TstCVBarChartGraphicsItem::paging()
{
    BarChart c;
    c.add(QStringLiteral("first"), { 10 });
    const int perPage = c.chart->barsPerPage();
    QVERIFY(perPage > 1);
    for (int i = 1; i < 2 * perPage + perPage / 2; ++i)
        c.add(QStringLiteral("bar%1").arg(i), { double(i) });
    QCOMPARE(c.chart->pageCount(), 3);

    QSignalSpy changed(c.chart, SIGNAL(currentPageChanged(int)));
    c.chart->setCurrentPage(7);
    QCOMPARE(c.chart->currentPage(), 2);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toInt(), 2);
    c.chart->setCurrentPage(7);
    QCOMPARE(changed.count(), 1);
    c.chart->setCurrentPage(-4);
    QCOMPARE(c.chart->currentPage(), 0);

    c.chart->sortColumn = -3;
    c.chart->setCurrentPage(2, true);
    ChartTest::runQueued();
    const int shown = c.bars().size();
    QCOMPARE(shown, c.chart->bars().size() - 2 * perPage);
    QVERIFY(ChartTest::textItem(c.chart, QStringLiteral("bar%1").arg(2 * perPage)));
    QVERIFY(!ChartTest::textItem(c.chart, QStringLiteral("first")));
}

void TstCVBarChartGraphicsItem::tooSmallForOneBar()
{
    BarChart c(QSizeF(30, 20));
    for (int i = 0; i < 5; ++i)
        c.add(QStringLiteral("eth%1").arg(i), { double(i) });
    QCOMPARE(c.chart->barsPerPage(), 1);
    QCOMPARE(c.chart->pageCount(), 5);
    c.chart->findNext(QStringLiteral("eth3"));
    QCOMPARE(c.chart->currentPage(), 3);
    ChartTest::runQueued();
    QCOMPARE(ChartTest::badGeometry(c.chart), QString());
}

void TstCVBarChartGraphicsItem::search_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("hits");
    QTest::addColumn<QList<bool>>("notFound");
    // A step is "next:text" or "previous:text" or "reset"; hits name the bar highlighted after
    // it ("-" for none).
    QTest::newRow("forward with wrap")
        << QStringList({ "next:eth", "next:eth", "next:eth" })
        << QStringList({ "eth0", "eth1", "eth0" }) << QList<bool>({ false, false, false });
    QTest::newRow("no match") << QStringList({ "next:lo" }) << QStringList({ "-" })
                              << QList<bool>({ true });
    QTest::newRow("case-sensitive") << QStringList({ "next:ETH" }) << QStringList({ "-" })
                                    << QList<bool>({ true });
    QTest::newRow("only match stays") << QStringList({ "next:eth1", "next:eth1" })
                                      << QStringList({ "eth1", "eth1" })
                                      << QList<bool>({ false, false });
    QTest::newRow("previous starts at the end")
        << QStringList({ "previous:", "previous:eth" }) << QStringList({ "wlan0", "eth1" })
        << QList<bool>({ false, false });
    QTest::newRow("previous no match") << QStringList({ "previous:xyz" })
                                       << QStringList({ "-" }) << QList<bool>({ true });
    QTest::newRow("reset") << QStringList({ "next:wlan", "reset", "next:eth" })
                           << QStringList({ "wlan0", "-", "eth0" })
                           << QList<bool>({ false, false, false });
}

void TstCVBarChartGraphicsItem::search()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, hits);
    QFETCH(QList<bool>, notFound);
    BarChart c;
    c.chart->sortColumn = -3;
    c.add(QStringLiteral("eth0"), { 1 });
    c.add(QStringLiteral("eth1"), { 2 });
    c.add(QStringLiteral("wlan0"), { 3 });
    QSignalSpy results(c.chart, SIGNAL(notFound(bool)));
    int expectedSignal = 0;
    for (int i = 0; i < steps.size(); ++i) {
        const QString step = steps.at(i);
        if (step == QLatin1String("reset")) {
            c.chart->resetSearch();
        } else {
            const QString text = step.section(QLatin1Char(':'), 1);
            if (step.startsWith(QLatin1String("next")))
                c.chart->findNext(text);
            else
                c.chart->findPrevious(text);
            QCOMPARE(results.size(), ++expectedSignal);
            QCOMPARE(results.last().first().toBool(), notFound.at(i));
        }
        const int hit = c.chart->searchHit();
        QCOMPARE(hit < 0 ? QStringLiteral("-") : c.chart->bars().at(hit)->name, hits.at(i));
        int highlighted = 0;
        for (const Bar *bar : c.chart->bars())
            highlighted += bar->highlighted ? 1 : 0;
        QCOMPARE(highlighted, hit < 0 ? 0 : 1);
    }
}

void TstCVBarChartGraphicsItem::searchHitShowsItsPage()
{
    BarChart c;
    c.chart->sortColumn = -3;
    c.add(QStringLiteral("bar0"), { 1 });
    const int perPage = c.chart->barsPerPage();
    for (int i = 1; i < 3 * perPage; ++i)
        c.add(QStringLiteral("bar%1").arg(i), { 1 });
    const int target = 2 * perPage + 1;
    c.chart->findNext(QStringLiteral("bar%1").arg(target));
    QCOMPARE(c.chart->searchHit(), target);
    QCOMPARE(c.chart->currentPage(), 2);
    ChartTest::runQueued();
    // The hit is boxed in translucent blue.
    bool boxed = false;
    for (QGraphicsRectItem *rect : ChartTest::descendantsOfType<QGraphicsRectItem>(c.chart))
        boxed |= rect->zValue() == 2 && rect->brush().color() == QColor(55, 77, 224, 64);
    QVERIFY(boxed);
}

void TstCVBarChartGraphicsItem::searchHitSurvivesSort()
{
    BarChart c;
    c.chart->sortColumn = -3;
    c.add(QStringLiteral("small"), { 1 });
    c.add(QStringLiteral("large"), { 9 });
    c.chart->findNext(QStringLiteral("small"));
    QCOMPARE(c.chart->searchHit(), 0);
    c.chart->sortColumn = -1;
    c.chart->sorted = false;
    c.chart->scheduleGenerate();
    ChartTest::runQueued();
    QCOMPARE(c.names(), QStringList({ "large", "small" }));
    QCOMPARE(c.chart->searchHit(), 1);
}

void TstCVBarChartGraphicsItem::horizontalLayout()
{
    BarChart c;
    c.chart->columnTitles = QStringList({ "In", "Out" });
    c.chart->unitText = QStringLiteral("B");
    c.chart->xHeader = QStringLiteral("Traffic");
    c.add(QStringLiteral("eth0"), { 20000, 15000 });
    c.add(QStringLiteral("eth1"), { 5000, 60000 });
    c.add(QStringLiteral("wlan0"), { 100, 7 });
    c.chart->scheduleGenerate();
    ChartTest::runQueued();

    QCOMPARE(ChartTest::badGeometry(c.chart), QString());
    const QStringList texts = ChartTest::texts(c.chart);
    for (const char *expected : { "eth0", "eth1", "wlan0", "In", "Out", "0.0", "60.0",
                                  "Traffic (kB)", ">0.0 (7 B)" })
        QVERIFY2(texts.contains(QLatin1String(expected)), expected);
    // Six bars, in the colours of their columns.
    const QList<QGraphicsRectItem *> bars = c.bars();
    QCOMPARE(bars.size(), 6);
    QCOMPARE(bars.at(0)->brush().color(), c.chart->paletteColor(0));
    QCOMPARE(bars.at(1)->brush().color(), c.chart->paletteColor(1));
    // Longer values make longer bars; a bar starts where the names end.
    QGraphicsRectItem *eth1Out = bars.at(3);
    QVERIFY(eth1Out->rect().width() > bars.at(0)->rect().width());
    QCOMPARE(ChartTest::textItem(c.chart, QStringLiteral("eth0"))->sceneBoundingRect().right()
                 + 6,
             bars.at(0)->rect().left());

    const QImage image = ChartTest::paintScene(c.scene);
    QVERIFY(ChartTest::countPixels(image, c.chart->paletteColor(0)) > 100);
    QVERIFY(ChartTest::countPixels(image, c.chart->paletteColor(1)) > 100);
}

void TstCVBarChartGraphicsItem::maxLabel()
{
    BarChart c;
    c.chart->chartType = CVChartGraphicsItem::StackedBars;
    c.chart->unitText = QStringLiteral("%");
    c.chart->maxLabel = 50;
    c.add(QStringLiteral("a"), { 60, 40 });
    c.chart->scheduleGenerate();
    ChartTest::runQueued();
    const QStringList texts = ChartTest::texts(c.chart);
    for (const char *shown : { "0.0", "25.0", "50.0" })
        QVERIFY2(texts.contains(QLatin1String(shown)), shown);
    for (const char *hidden : { "75.0", "100.0" })
        QVERIFY2(!texts.contains(QLatin1String(hidden)), hidden);
    int gridLines = 0;
    for (QGraphicsLineItem *line : ChartTest::descendantsOfType<QGraphicsLineItem>(c.chart))
        gridLines += line->zValue() == 1 ? 1 : 0;
    QCOMPARE(gridLines, 5);
}

void TstCVBarChartGraphicsItem::verticalColumns()
{
    BarChart c;
    c.chart->chartType = CVChartGraphicsItem::VerticalBars;
    c.add(QStringLiteral("eth0"), { 37, 0, -3 });
    c.add(QStringLiteral("eth1"), { 20 });
    c.chart->scheduleGenerate();
    ChartTest::runQueued();
    const QList<QGraphicsRectItem *> columns = c.bars();
    QCOMPARE(columns.size(), 4);
    // Zero and negative values still show as one unit.
    QCOMPARE(columns.at(1)->rect().height(), 1.0);
    QCOMPARE(columns.at(2)->rect().height(), 1.0);
    QVERIFY(qAbs(columns.at(0)->rect().height() / columns.at(3)->rect().height() - 37.0 / 20)
            < 1e-9);
    QGraphicsSimpleTextItem *value = ChartTest::textItem(c.chart, QStringLiteral("37.0"));
    QVERIFY(value);
    QCOMPARE(value->rotation(), -90.0);
    QCOMPARE(ChartTest::textItem(c.chart, QStringLiteral("eth0"))->rotation(), -60.0);
    QCOMPARE(ChartTest::badGeometry(c.chart), QString());
}

void TstCVBarChartGraphicsItem::stackedColumns()
{
    BarChart c;
    c.chart->chartType = CVChartGraphicsItem::StackedBars;
    c.chart->columnTitles = QStringList({ "In", "Out" });
    c.add(QStringLiteral("eth0"), { 400, 0, 300 });
    c.chart->scheduleGenerate();
    ChartTest::runQueued();
    const QList<QGraphicsRectItem *> segments = c.bars();
    QCOMPARE(segments.size(), 2);
    QCOMPARE(segments.at(0)->toolTip(), QStringLiteral("In 400.0"));
    // A column without a title shows its value alone.
    QCOMPARE(segments.at(1)->toolTip(), QStringLiteral("300.0"));
    QCOMPARE(segments.at(1)->rect().bottom(), segments.at(0)->rect().top());
}

void TstCVBarChartGraphicsItem::legendRows()
{
    const QStringList titles = { "t1", "t2", "t3", "t4", "t5", "t6", "t7" };
    CVBarChartGraphicsItem probe;
    const QFontMetrics metrics(probe.legendFont);
    int widest = 0;
    for (const QString &title : titles)
        widest = qMax(widest, metrics.horizontalAdvance(title));
    const double entry = metrics.height() * 0.5 + 15 + widest;

    // Room for three entries a row: seven titles make three rows.
    BarChart c(QSizeF(20 + 3.5 * entry, 500));
    c.chart->columnTitles = titles;
    c.add(QStringLiteral("a"), { 1, 2, 3, 4, 5, 6, 7 });
    c.chart->scheduleGenerate();
    ChartTest::runQueued();
    QSet<qreal> rows;
    QList<qreal> lefts;
    for (const QString &title : titles) {
        QGraphicsSimpleTextItem *item = ChartTest::textItem(c.chart, title);
        QVERIFY(item);
        rows.insert(item->scenePos().y());
        lefts << item->scenePos().x();
    }
    QCOMPARE(rows.size(), 3);
    QCOMPARE(lefts.at(3), lefts.at(0));
    QCOMPARE(lefts.at(6), lefts.at(0));
}

void TstCVBarChartGraphicsItem::elideText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("startsWith");
    QTest::addColumn<QString>("endsWith");
    const QString name = QStringLiteral("interface-with-a-long-name-0123456789");
    QTest::newRow("fits") << QStringLiteral("eth0") << 2 << 394 << "eth0" << "eth0";
    QTest::newRow("keep end") << name << 2 << 60 << "..." << "789";
    QTest::newRow("keep start") << name << 1 << 60 << "int" << "...";
    QTest::newRow("nothing fits keeps one") << name << 1 << 1 << "i..." << "i...";
}

void TstCVBarChartGraphicsItem::elideText()
{
    QFETCH(QString, text);
    QFETCH(int, mode);
    QFETCH(int, width);
    QFETCH(QString, startsWith);
    QFETCH(QString, endsWith);
    const QFontMetrics metrics(QFont(QStringLiteral("sans serif"), 12));
    const QString elided = CVBarChartGraphicsItem::elideText(
        text, metrics, width, CVBarChartGraphicsItem::ElideMode(mode));
    QVERIFY2(elided.startsWith(startsWith), qPrintable(elided));
    QVERIFY2(elided.endsWith(endsWith), qPrintable(elided));
    if (elided != text && elided.size() > 4)
        QVERIFY(metrics.horizontalAdvance(elided) < width);
}

void TstCVBarChartGraphicsItem::allZeroChart_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("horizontal") << int(CVChartGraphicsItem::HorizontalBars);
    QTest::newRow("vertical") << int(CVChartGraphicsItem::VerticalBars);
    QTest::newRow("stacked") << int(CVChartGraphicsItem::StackedBars);
}

void TstCVBarChartGraphicsItem::allZeroChart()
{
    QFETCH(int, type);
    BarChart c;
    c.chart->chartType = type;
    c.add(QStringLiteral("eth0"), { 0, 0 });
    c.add(QStringLiteral("eth1"), { 0 });
    c.chart->scheduleGenerate();
    ChartTest::runQueued();
    QCOMPARE(c.chart->maximum(), 0.0);
    QVERIFY(c.chart->axisMaximum() > 0);
    QCOMPARE(ChartTest::badGeometry(c.chart), QString());
    QVERIFY(ChartTest::textItem(c.chart, QStringLiteral("eth1")));
    QVERIFY(ChartTest::countNonWhite(ChartTest::paintScene(c.scene)) > 0);
}

void TstCVBarChartGraphicsItem::percentBarWithZeroTotal()
{
    // A percent bar whose rows total 0 gets 0/0 for its shares.
    BarChart c;
    c.chart->chartType = CVChartGraphicsItem::StackedBars;
    c.chart->unitText = QStringLiteral("%");
    c.chart->columnTitles = QStringList({ "a", "b" });
    c.add(QStringLiteral("empty"), { notANumber, notANumber });
    c.add(QStringLiteral("full"), { 25, 75 });
    c.chart->scheduleGenerate();
    ChartTest::runQueued();
    QCOMPARE(c.chart->maximum(), 100.0);
    QCOMPARE(ChartTest::badGeometry(c.chart), QString());
    QCOMPARE(c.bars().size(), 2);
}

void TstCVBarChartGraphicsItem::namesAreEscapedInToolTips()
{
    BarChart c;
    Bar *bar = c.add(QStringLiteral("<img src=x>eth0"), { 5 });
    bar->label = QStringLiteral("a & b");
    c.chart->scheduleGenerate();
    ChartTest::runQueued();
    const QString toolTip = c.bars().first()->toolTip();
    QCOMPARE(toolTip, QStringLiteral("<b>&lt;img src=x&gt;eth0</b><br><small>a &amp; b"
                                     "</small>"));
}

void TstCVBarChartGraphicsItem::linkClicks()
{
    BarChart c;
    Bar *bar = c.add(QStringLiteral("eth0"), { 5 });
    bar->url = QStringLiteral("report://eth0");
    c.chart->scheduleGenerate();
    ChartTest::runQueued();
    QSignalSpy clicked(c.chart, SIGNAL(linkClicked(QString)));
    QSignalSpy newTab(c.chart, SIGNAL(openLinkInNewTab(QString)));
    const QPointF onBar = c.bars().first()->sceneBoundingRect().center();
    ChartTest::click(c.scene, onBar, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().first().toString(), QStringLiteral("report://eth0"));
    const QPointF onName = ChartTest::textItem(c.chart, QStringLiteral("eth0"))
                               ->sceneBoundingRect().center();
    ChartTest::click(c.scene, onName, Qt::MiddleButton);
    QCOMPARE(newTab.count(), 1);

    // Built without links, the name is plain text while the bar still links.
    c.chart->generate(false);
    ChartTest::click(c.scene, onName, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    ChartTest::click(c.scene, onBar, Qt::LeftButton);
    QCOMPARE(clicked.count(), 2);
}

QTEST_MAIN(TstCVBarChartGraphicsItem)
#include "tst_cvbarchartgraphicsitem.moc"
