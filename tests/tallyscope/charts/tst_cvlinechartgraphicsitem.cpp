#include "charttest.h"
#include "cvlinechartgraphicsitem.h"
#include "cvlineseriesitem_p.h"

#include <QFontMetrics>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsSceneHoverEvent>
#include <QtTest>

#include <cmath>
#include <limits>

using DataSet = CVLineChartGraphicsItem::DataSet;

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

struct LineChart
{
    explicit LineChart(const QSizeF &size = QSizeF(800, 500))
    {
        chart = new CVLineChartGraphicsItem;
        scene.addItem(chart);
        chart->setGeometry(QRectF(QPointF(0, 0), size));
        scene.setSceneRect(0, 0, size.width(), size.height());
    }
    // A series with the given y values at x = 0, 1, 2 ..., its maximum and minimum kept the
    // way its filler keeps them.
    DataSet *add(const QString &title, const QVector<double> &ys, bool onSecondary = false,
                 const QColor &color = Qt::blue)
    {
        auto *set = new DataSet(color, title, chart, onSecondary);
        set->minimum = std::numeric_limits<double>::max();
        for (int i = 0; i < ys.size(); ++i) {
            set->setPoint(i, i, ys.at(i));
            if (std::isfinite(ys.at(i))) {
                set->maximum = qMax(set->maximum, ys.at(i));
                set->minimum = qMin(set->minimum, ys.at(i));
            }
        }
        set->sortValue = set->maximum;
        return set;
    }
    QList<CVLineSeriesItem *> series() const
    {
        QList<CVLineSeriesItem *> found;
        for (QGraphicsItem *item : ChartTest::descendants(chart)) {
            if (item->type() == CVLineSeriesItem::Type)
                found << static_cast<CVLineSeriesItem *>(item);
        }
        return found;
    }
    void hover(QEvent::Type type, const QPointF &chartPos,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QGraphicsSceneHoverEvent event(type);
        event.setPos(chartPos);
        event.setScenePos(chart->mapToScene(chartPos));
        event.setModifiers(modifiers);
        scene.sendEvent(chart, &event);
    }
    double chartXOf(double x) const
    {
        const QRectF plot = chart->plotArea();
        return plot.left() + (x - chart->xMinimum()) * plot.width()
            / (chart->xMaximum() - chart->xMinimum());
    }

    QGraphicsScene scene;
    CVLineChartGraphicsItem *chart;
};

} // namespace

class TstCVLineChartGraphicsItem : public QObject
{
    Q_OBJECT

private slots:
    void newChart();
    void emptyStates();
    void setYAxis_data();
    void setYAxis();
    void setYAxisNaNKeepsCaption();
    void setPointGrows();
    void removeDataSet();
    void groupOthers();
    void groupOthersKeepsListAtLimit();
    void legendText_data();
    void legendText();
    void legendTextElides();
    void drawsLinesAxesAndLegend();
    void gapsSplitLines();
    void pointsOutsideRangeLeftOut();
    void stackedAreas();
    void overMaximumMarks();
    void secondaryAxis();
    void legendColumns();
    void longSeriesDrawsWhatPixelsShow();
    void emptySeries();
    void singlePoint();
    void nanSortValuesSortLast();
    void unsetAxisNextToSecondary();
    void ticksStayBounded_data();
    void ticksStayBounded();
    void hoverMovesMarker();
    void hoverLegendValues_data();
    void hoverLegendValues();
    void hoverShiftSnaps();
    void hoverOnZeroMaximumShowsNothing();
    void captionsAreEscaped();
};

void TstCVLineChartGraphicsItem::newChart()
{
    LineChart c;
    QCOMPARE(c.chart->type(), 65537);
    QVERIFY(!c.chart->isEmpty());
    QVERIFY(ChartTest::texts(c.chart).contains(QStringLiteral("No data found")));
    c.chart->setPrimaryYRange(0, 0, 1, 0);
    c.chart->setSecondaryYRange(0, 0, 1, 0);
    QVERIFY(c.chart->isEmpty());
    QCOMPARE(c.chart->pageCount(), 1);
}

void TstCVLineChartGraphicsItem::emptyStates()
{
    LineChart c;
    c.chart->setXRange(0, 10, 2, 1);
    c.chart->setPrimaryYRange(0, 5, 1, 0);
    ChartTest::runQueued();
    QVERIFY(ChartTest::descendants(c.chart).size() <= 3);

    c.chart->setPrimaryYRange(0, 0, 1, 0);
    ChartTest::runQueued();
    // A maximum of exactly 0 still draws frame and x axis.
    QVERIFY(ChartTest::textItem(c.chart, QStringLiteral("4")));
    QCOMPARE(ChartTest::badGeometry(c.chart), QString());

    c.chart->setYAxis(7, QString(), false);
    c.chart->setXRange(5, 5, 1, 0);
    c.add(QStringLiteral("a"), { 1, 2 });
    ChartTest::runQueued();
    QVERIFY(ChartTest::texts(c.chart).contains(QStringLiteral("No data found")));
}

void TstCVLineChartGraphicsItem::setYAxis_data()
{
    QTest::addColumn<double>("maximum");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("base2");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("top");
    QTest::addColumn<QString>("caption");
    QTest::newRow("7300") << 7300.0 << "" << false << "" << 2500.0 << 7500.0 << "";
    QTest::newRow("40") << 40.0 << "Rate" << false << "" << 10.0 << 40.0 << "Rate";
    QTest::newRow("0.3") << 0.3 << "" << false << "" << 1.0 << 1.0 << "";
    QTest::newRow("0") << 0.0 << "Rate" << false << "bps" << 1.0 << 1.0 << "Rate (bps)";
    // The prefix follows the formatter's rule: "G" from 10^10 on.
    QTest::newRow("1.2e9") << 1.2e9 << "Rate" << false << "bps" << 5e8 << 1.5e9
                           << "Rate (Mbps)";
    QTest::newRow("1.2e10") << 1.2e10 << "Rate" << false << "bps" << 5e9 << 1.5e10
                            << "Rate (Gbps)";
    QTest::newRow("no label") << 1.2e10 << "" << false << "bps" << 5e9 << 1.5e10 << "Gbps";
    QTest::newRow("binary") << 3.0 * 1048576 << "Rate" << true << "B" << 1e6 << 4e6
                            << "Rate (MiB)";
}

void TstCVLineChartGraphicsItem::setYAxis()
{
    QFETCH(double, maximum);
    QFETCH(QString, label);
    QFETCH(bool, base2);
    QFETCH(QString, unit);
    QFETCH(double, step);
    QFETCH(double, top);
    QFETCH(QString, caption);
    for (bool onSecondary : { false, true }) {
        LineChart c;
        if (onSecondary) {
            c.chart->setSecondaryUnit(unit);
            c.chart->setSecondaryBase2(base2);
        } else {
            c.chart->setUnit(unit);
            c.chart->setBase2(base2);
        }
        c.chart->setYAxis(maximum, label, onSecondary);
        QCOMPARE(onSecondary ? c.chart->secondaryYTickStep() : c.chart->primaryYTickStep(),
                 step);
        QCOMPARE(onSecondary ? c.chart->secondaryYMaximum() : c.chart->primaryYMaximum(), top);
        QCOMPARE(onSecondary ? c.chart->secondaryYLabel() : c.chart->primaryYLabel(), caption);
    }
}

void TstCVLineChartGraphicsItem::setYAxisNaNKeepsCaption()
{
    LineChart c;
    c.chart->setUnit(QStringLiteral("bps"));
    c.chart->setYAxis(100, QStringLiteral("Rate"), false);
    c.chart->setYAxis(notANumber, QStringLiteral("Other"), false);
    QCOMPARE(c.chart->primaryYLabel(), QStringLiteral("Rate (bps)"));
    QVERIFY(std::isnan(c.chart->primaryYMaximum()));
    QCOMPARE(c.chart->primaryYMinimum(), 0.0);
    c.chart->setYAxis(infinity, QStringLiteral("Rate"), false);
    QVERIFY(std::isnan(c.chart->primaryYMaximum()));
}

void TstCVLineChartGraphicsItem::setPointGrows()
{
    DataSet set(Qt::red, QStringLiteral("a"));
    set.setPoint(5, 10, 20);
    QCOMPARE(set.points.size(), 6);
    QCOMPARE(set.points.at(0), QPointF(0, 0));
    QCOMPARE(set.points.at(5), QPointF(10, 20));
    set.setPoint(-1, 1, 1);
    QCOMPARE(set.points.size(), 6);
}

void TstCVLineChartGraphicsItem::removeDataSet()
{
    LineChart c;
    DataSet *first = c.add(QStringLiteral("a"), { 1 });
    DataSet *second = c.add(QStringLiteral("b"), { 1 }, true);
    QCOMPARE(c.chart->dataSetCount(), 1);
    QCOMPARE(c.chart->secondaryDataSets().size(), 1);
    delete second;
    QVERIFY(c.chart->secondaryDataSets().isEmpty());
    c.chart->addDataSet(first, false);
    QCOMPARE(c.chart->primaryDataSets().size(), 2);
    delete first;
    QVERIFY(c.chart->primaryDataSets().isEmpty());
}

void TstCVLineChartGraphicsItem::groupOthers()
{
    LineChart c;
    c.chart->setSortOrder(0);
    const QVector<double> keys = { 5, 1, 4, 2, 3 };
    for (double key : keys)
        c.add(QStringLiteral("s%1").arg(key), { key, key * 10, notANumber });
    c.add(QStringLiteral("secondary"), { 1 }, true);
    c.chart->groupOthers(3, Qt::gray);

    QStringList titles;
    for (const DataSet *set : c.chart->primaryDataSets())
        titles << set->title;
    QCOMPARE(titles, QStringList({ "s5", "s4", "s3", "Others" }));
    const DataSet *others = c.chart->primaryDataSets().last();
    QCOMPARE(others->color, QColor(Qt::gray));
    QCOMPARE(others->points.size(), 3);
    QCOMPARE(others->points.at(0), QPointF(0, 3));
    QCOMPARE(others->points.at(1), QPointF(1, 30));
    QVERIFY(std::isnan(others->points.at(2).y()));
    // Its legend shows what it holds.
    QCOMPARE(others->maximum, 30.0);
    QCOMPARE(others->minimum, 3.0);
    QCOMPARE(c.chart->secondaryDataSets().size(), 1);
    QCOMPARE(c.chart->legendText(others, nullptr, 0),
             QStringLiteral("Others (Max: 30.0  Min: 3.0 )"));
}

void TstCVLineChartGraphicsItem::groupOthersKeepsListAtLimit()
{
    LineChart c;
    c.chart->setSortOrder(-1);
    c.add(QStringLiteral("b"), { 2 })->sortValue = 2;
    c.add(QStringLiteral("a"), { 1 })->sortValue = 1;
    c.chart->groupOthers(2, Qt::gray);
    QCOMPARE(c.chart->primaryDataSets().size(), 2);
    QCOMPARE(c.chart->primaryDataSets().first()->title, QStringLiteral("a"));
    c.chart->groupOthers(0, Qt::gray);
    QCOMPARE(c.chart->primaryDataSets().size(), 2);
}

void TstCVLineChartGraphicsItem::legendText_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("showMaxMin");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no data") << "Traffic" << 0.0 << std::numeric_limits<double>::max() << "bps"
                             << true << "Traffic (No data)";
    QTest::newRow("max and min") << "Traffic" << 1.5e10 << 2e9 << "bps" << true
                                 << "Traffic (Max: 15.0 Gbps Min: 2.0 Gbps)";
    QTest::newRow("max 1.5e9 in M") << "Traffic" << 1.5e9 << 2e8 << "bps" << true
                                    << "Traffic (Max: 1,500.0 Mbps Min: 200.0 Mbps)";
    QTest::newRow("one value") << "Traffic" << 4200.0 << 4200.0 << "B" << true
                               << "Traffic (Value: 4,200.0 B)";
    QTest::newRow("title only") << "Traffic" << 1.5e9 << 2e8 << "bps" << false << "Traffic";
    QTest::newRow("title with placeholders") << "eth%2 %L3" << 10.0 << 10.0 << "B" << true
                                             << "eth%2 %L3 (Value: 10.0 B)";
}

void TstCVLineChartGraphicsItem::legendText()
{
    QFETCH(QString, title);
    QFETCH(double, maximum);
    QFETCH(double, minimum);
    QFETCH(QString, unit);
    QFETCH(bool, showMaxMin);
    QFETCH(QString, expected);
    LineChart c;
    c.chart->setUnit(unit);
    c.chart->setShowMaxMin(showMaxMin);
    DataSet *set = c.add(title, {});
    set->maximum = maximum;
    set->minimum = minimum;
    QCOMPARE(c.chart->legendText(set, nullptr, 0), expected);
}

void TstCVLineChartGraphicsItem::legendTextElides()
{
    LineChart c;
    c.chart->setShowMaxMin(false);
    DataSet *set = c.add(QStringLiteral("a-rather-long-series-title"), {});
    const QFontMetrics metrics(c.chart->labelFont);
    const QString elided = c.chart->legendText(set, &metrics, 100);
    QVERIFY(elided.endsWith(QLatin1String("...")));
    QVERIFY(elided.startsWith(QLatin1String("a-")));
    QVERIFY(metrics.horizontalAdvance(elided.chopped(3)) + metrics.horizontalAdvance("...")
            < 100);
    QCOMPARE(c.chart->legendText(set, &metrics, 1), QStringLiteral("a..."));
}

void TstCVLineChartGraphicsItem::drawsLinesAxesAndLegend()
{
    LineChart c;
    c.chart->setUnit(QStringLiteral("bps"));
    c.add(QStringLiteral("in"), { 1, 5, 3, 8, 2 }, false, QColor(200, 0, 0));
    c.add(QStringLiteral("out"), { 2, 2, 6, 1, 7 }, false, QColor(0, 150, 0));
    c.chart->setXRange(0, 4, 1, 1);
    c.chart->setYAxis(8, QStringLiteral("Rate"), false);
    c.chart->setXLabel(QStringLiteral("Samples"));
    c.chart->addGuide(QStringLiteral("limit"), 6, 1);
    ChartTest::runQueued();

    QCOMPARE(ChartTest::badGeometry(c.chart), QString());
    const QStringList texts = ChartTest::texts(c.chart);
    for (const char *expected : { "0", "2.5", "5", "7.5", "10", "1", "4", "Rate (bps)",
                                  "Samples", "limit" })
        QVERIFY2(texts.contains(QLatin1String(expected)), expected);
    // X labels rise to the right and end at their tick marks.
    QGraphicsSimpleTextItem *tick = ChartTest::textItem(c.chart, QStringLiteral("3"));
    QVERIFY(tick);
    QCOMPARE(tick->rotation(), -45.0);
    const QPointF end = tick->mapToParent(QPointF(tick->boundingRect().width(), 0));
    QVERIFY(QLineF(end, QPointF(c.chartXOf(3), c.chart->plotArea().bottom() + 6)).length()
            < 1);
    QCOMPARE(c.chart->primaryLegendItems().size(), 2);
    QCOMPARE(c.chart->primaryLegendItems().at(0)->text(),
             QStringLiteral("in (Max: 8.0 bps Min: 1.0 bps)"));

    const QList<CVLineSeriesItem *> series = c.series();
    QCOMPARE(series.size(), 2);
    QCOMPARE(series.at(0)->toolTip(), QStringLiteral("in"));
    QCOMPARE(series.at(0)->pen().width(), 2);
    QCOMPARE(series.at(0)->zValue(), 100.0);
    QCOMPARE(series.at(1)->zValue(), 101.0);
    // Points map into the plot: x 0 at its left, the axis top at its top.
    const QPolygonF line = series.at(0)->outlines(QTransform()).first();
    QCOMPARE(line.first().x(), c.chart->plotArea().left());
    QCOMPARE(line.at(3).y(),
             c.chart->plotArea().bottom() - 8 * c.chart->plotArea().height() / 10);

    const QImage image = ChartTest::paintScene(c.scene);
    QVERIFY(ChartTest::countPixels(image, QColor(200, 0, 0)) > 50);
    QVERIFY(ChartTest::countPixels(image, QColor(0, 150, 0)) > 50);
}

void TstCVLineChartGraphicsItem::gapsSplitLines()
{
    LineChart c;
    c.add(QStringLiteral("a"), { 1, 2, notANumber, 3, 4 });
    c.add(QStringLiteral("b"), { 1, infinity, 3 });
    c.chart->setXRange(0, 4, 1, 0);
    c.chart->setYAxis(4, QString(), false);
    ChartTest::runQueued();
    QCOMPARE(c.series().at(0)->outlines(QTransform()).size(), 2);
    QCOMPARE(c.series().at(1)->outlines(QTransform()).size(), 2);
    QCOMPARE(c.chart->dataSetPath(c.chart->primaryDataSets().first()).elementCount(), 4);
}

void TstCVLineChartGraphicsItem::pointsOutsideRangeLeftOut()
{
    LineChart c;
    DataSet *set = c.add(QStringLiteral("a"), {});
    set->setPoint(0, -5, 1);
    set->setPoint(1, 1, 2);
    set->setPoint(2, notANumber, 2);
    set->setPoint(3, 2, 3);
    set->setPoint(4, 50, 1);
    c.chart->setXRange(0, 10, 1, 0);
    c.chart->setYAxis(4, QString(), false);
    ChartTest::runQueued();
    const QVector<QPolygonF> runs = c.series().first()->outlines(QTransform());
    QCOMPARE(runs.size(), 1);
    QSet<QPair<qreal, qreal>> distinct;
    for (const QPointF &p : runs.first())
        distinct.insert(qMakePair(p.x(), p.y()));
    QCOMPARE(distinct.size(), 2);
    QCOMPARE(ChartTest::badGeometry(c.chart), QString());
}

void TstCVLineChartGraphicsItem::stackedAreas()
{
    LineChart c;
    c.chart->setChartType(CVChartGraphicsItem::StackedAreas);
    c.chart->setSortOrder(1);
    c.add(QStringLiteral("a"), { 1, 1, 1, 1 }, false, QColor(200, 0, 0));
    c.add(QStringLiteral("b"), { 2, notANumber, 2, 2 }, false, QColor(0, 0, 200));
    c.chart->setXRange(0, 3, 1, 0);
    c.chart->setYAxis(3, QString(), false);
    ChartTest::runQueued();
    QList<CVLineSeriesItem *> areas = c.series();
    QCOMPARE(areas.size(), 2);
    if (areas.at(0)->toolTip() != QLatin1String("a"))
        areas.swapItemsAt(0, 1);
    QCOMPARE(areas.at(0)->mode(), CVLineSeriesItem::Area);
    // Earlier series lie on top.
    QVERIFY(areas.at(0)->zValue() > areas.at(1)->zValue());
    QCOMPARE(areas.at(1)->points().at(0), QPointF(0, 3));
    QCOMPARE(areas.at(1)->points().at(2), QPointF(2, 3));
    // The gap drops b's area to the baseline: two closed pieces.
    const QVector<QPolygonF> pieces = areas.at(1)->areas(QTransform());
    QCOMPARE(pieces.size(), 2);
    const double baseline = c.chart->plotArea().bottom();
    QCOMPARE(pieces.at(0).first().y(), baseline);
    QCOMPARE(pieces.at(0).last().y(), baseline);
    QCOMPARE(areas.at(1)->pen().color(), QColor(0, 0, 200).darker(200));
    const QImage image = ChartTest::paintScene(c.scene);
    QVERIFY(ChartTest::countPixels(image, QColor(0, 0, 200)) > 100);
}

void TstCVLineChartGraphicsItem::overMaximumMarks()
{
    LineChart c;
    c.add(QStringLiteral("a"), { 1, 9, 9, 1, 1, 12 });
    c.chart->setXRange(0, 5, 1, 0);
    c.chart->setPrimaryYRange(0, 5, 1, 0);
    ChartTest::runQueued();
    QGraphicsPathItem *marks = nullptr;
    for (QGraphicsPathItem *path : ChartTest::descendantsOfType<QGraphicsPathItem>(c.chart)) {
        if (path->pen().color() == QColor(Qt::red))
            marks = path;
    }
    QVERIFY(marks);
    const QRectF bounds = marks->path().boundingRect();
    QCOMPARE(bounds.left(), c.chartXOf(0));
    QCOMPARE(bounds.right(), c.chartXOf(5));
    QVERIFY(bounds.top() > c.chart->plotArea().bottom());
}

void TstCVLineChartGraphicsItem::secondaryAxis()
{
    LineChart c;
    c.add(QStringLiteral("in"), { 1, 2, 3 });
    c.add(QStringLiteral("delay"), { 30, 20, 10 }, true);
    c.chart->setXRange(0, 2, 1, 0);
    c.chart->setYAxis(3, QString(), false);
    c.chart->setSecondaryUnit(QStringLiteral("s"));
    c.chart->setYAxis(30, QStringLiteral("Delay"), true);
    ChartTest::runQueued();
    QCOMPARE(ChartTest::badGeometry(c.chart), QString());
    int frameLines = 0;
    int gridLines = 0;
    for (QGraphicsLineItem *line : ChartTest::descendantsOfType<QGraphicsLineItem>(c.chart)) {
        frameLines += line->zValue() == 100 ? 1 : 0;
        gridLines += line->zValue() == 1 ? 1 : 0;
    }
    QCOMPARE(frameLines, 4);
    QCOMPARE(gridLines, 0);
    QGraphicsSimpleTextItem *right = ChartTest::textItem(c.chart, QStringLiteral("30"));
    QVERIFY(right);
    QCOMPARE(right->pos().x(), c.chart->plotArea().right() + 11);
    QVERIFY(ChartTest::texts(c.chart).contains(QStringLiteral("Delay (s)")));
    QCOMPARE(c.chart->secondaryLegendItems().size(), 1);
    QCOMPARE(c.series().size(), 2);
}

void TstCVLineChartGraphicsItem::legendColumns()
{
    LineChart c;
    c.chart->setShowMaxMin(false);
    for (int i = 0; i < 5; ++i)
        c.add(QStringLiteral("s%1").arg(i), { 1, 2 });
    const QFontMetrics metrics(c.chart->legendFont);
    const double column = c.chart->legendColumnWidth(metrics, c.chart->primaryDataSets());
    c.chart->setGeometry(QRectF(0, 0, 20 + 3.5 * column, 500));
    c.chart->setXRange(0, 1, 1, 0);
    c.chart->setYAxis(2, QString(), false);
    ChartTest::runQueued();
    QSet<qreal> rows;
    for (QGraphicsSimpleTextItem *entry : c.chart->primaryLegendItems())
        rows.insert(entry->pos().y());
    QCOMPARE(c.chart->primaryLegendItems().size(), 5);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(c.chart->primaryLegendItems().at(3)->pos().x(),
             c.chart->primaryLegendItems().at(0)->pos().x());
}

void TstCVLineChartGraphicsItem::longSeriesDrawsWhatPixelsShow()
{
    LineChart c;
    const int count = 100000;
    DataSet *set = c.add(QStringLiteral("long"), {});
    for (int i = 0; i < count; ++i)
        set->setPoint(i, i, 50 + 40 * std::sin(i * 0.01) + (i % 7));
    set->maximum = 100;
    set->minimum = 0;
    c.chart->setXRange(0, count - 1, 10000, 0);
    c.chart->setYAxis(100, QString(), false);
    ChartTest::runQueued();

    CVLineSeriesItem *series = c.series().first();
    QCOMPARE(series->points().size(), count);
    const QVector<QPolygonF> runs = series->outlines(QTransform());
    QCOMPARE(runs.size(), 1);
    // A highest and a lowest point per pixel column of the plot.
    QVERIFY(runs.first().size() <= 2 * (int(c.chart->plotArea().width()) + 4));
    QVERIFY(runs.first().size() > int(c.chart->plotArea().width()));
    // The extremes survive: the lowest and highest y of the data are drawn.
    double low = 1e9, high = -1e9;
    for (const QPointF &p : runs.first()) {
        low = qMin(low, p.y());
        high = qMax(high, p.y());
    }
    double dataLow = 1e9, dataHigh = -1e9;
    for (const QPointF &p : set->points) {
        dataLow = qMin(dataLow, p.y());
        dataHigh = qMax(dataHigh, p.y());
    }
    const QRectF plot = c.chart->plotArea();
    QCOMPARE(high, plot.bottom() - dataLow * plot.height() / 100);
    QCOMPARE(low, plot.bottom() - dataHigh * plot.height() / 100);

    // Hovering still finds every raw point: the marker goes to the nearest of them.
    c.chart->setHoverMarkerVisible(true);
    c.hover(QEvent::GraphicsSceneHoverEnter, QPointF(c.chartXOf(54321.2), plot.center().y()));
    QCOMPARE(c.chart->hoverMarker()->line().x1(), c.chartXOf(54321));
    QVERIFY(c.chart->primaryLegendItems().first()->text().startsWith(QLatin1String("long: ")));
}

void TstCVLineChartGraphicsItem::emptySeries()
{
    for (int type : { int(CVChartGraphicsItem::Lines), int(CVChartGraphicsItem::StackedAreas) }) {
        LineChart c;
        c.chart->setChartType(CVChartGraphicsItem::ChartType(type));
        c.add(QStringLiteral("empty"), {});
        c.add(QStringLiteral("full"), { 1, 9 });
        c.chart->setXRange(0, 1, 1, 0);
        c.chart->setPrimaryYRange(0, 5, 1, 0);
        ChartTest::runQueued();
        QCOMPARE(ChartTest::badGeometry(c.chart), QString());
        c.hover(QEvent::GraphicsSceneHoverEnter, c.chart->plotArea().center());
        c.hover(QEvent::GraphicsSceneHoverMove, c.chart->plotArea().center() + QPointF(5, 0));
        c.hover(QEvent::GraphicsSceneHoverLeave, QPointF());
    }
}

void TstCVLineChartGraphicsItem::singlePoint()
{
    for (int type : { int(CVChartGraphicsItem::Lines), int(CVChartGraphicsItem::StackedAreas) }) {
        LineChart c;
        c.chart->setChartType(CVChartGraphicsItem::ChartType(type));
        c.add(QStringLiteral("alone"), { 3 });
        c.chart->setXRange(0, 10, 2, 1);
        c.chart->setYAxis(3, QString(), false);
        ChartTest::runQueued();
        QCOMPARE(ChartTest::badGeometry(c.chart), QString());
        QCOMPARE(c.series().size(), 1);
        c.hover(QEvent::GraphicsSceneHoverEnter, c.chart->plotArea().center());
        QCOMPARE(c.chart->hoverMarker()->line().x1(), c.chartXOf(0));
        QVERIFY(ChartTest::countNonWhite(ChartTest::paintScene(c.scene)) > 0);
    }
}

void TstCVLineChartGraphicsItem::nanSortValuesSortLast()
{
    LineChart c;
    c.chart->setSortOrder(0);
    const QVector<double> keys = { 2, notANumber, 7, notANumber, 1, 5 };
    for (int i = 0; i < keys.size(); ++i)
        c.add(QStringLiteral("s%1").arg(i), { 1 })->sortValue = keys.at(i);
    c.chart->setXRange(0, 1, 1, 0);
    c.chart->setYAxis(1, QString(), false);
    ChartTest::runQueued();
    QStringList order;
    for (const DataSet *set : c.chart->primaryDataSets())
        order << set->title;
    QCOMPARE(order, QStringList({ "s2", "s5", "s0", "s4", "s1", "s3" }));
    QVERIFY(!cvDataSetSortLessThan(c.chart->primaryDataSets().at(4),
                                   c.chart->primaryDataSets().at(0)));
    QVERIFY(!cvDataSetSortGreaterThan(c.chart->primaryDataSets().at(4),
                                      c.chart->primaryDataSets().at(0)));
}

void TstCVLineChartGraphicsItem::unsetAxisNextToSecondary()
{
    LineChart c;
    c.add(QStringLiteral("secondary"), { 1, 2, 3 }, true);
    c.chart->setXRange(0, 2, 1, 0);
    c.chart->setYAxis(notANumber, QString(), false);
    c.chart->setYAxis(3, QString(), true);
    c.chart->addGuide(QStringLiteral("guide"), 1, 1);
    ChartTest::runQueued();
    QVERIFY(!ChartTest::texts(c.chart).contains(QStringLiteral("No data found")));
    QCOMPARE(ChartTest::badGeometry(c.chart), QString());
    QCOMPARE(c.series().size(), 1);
}

void TstCVLineChartGraphicsItem::ticksStayBounded_data()
{
    QTest::addColumn<double>("xMax");
    QTest::addColumn<double>("xStep");
    QTest::addColumn<int>("subTicks");
    QTest::addColumn<double>("yMax");
    QTest::addColumn<double>("yStep");
    QTest::newRow("zero steps") << 10.0 << 0.0 << 1 << 10.0 << 0.0;
    QTest::newRow("negative steps") << 10.0 << -1.0 << 1 << 10.0 << -2.0;
    QTest::newRow("tiny steps") << 1e9 << 1e-9 << 1000000000 << 1e9 << 1e-12;
    QTest::newRow("huge range") << 1e300 << 1.0 << 5 << 1e300 << 1.0;
    QTest::newRow("infinite range") << infinity << 1.0 << 5 << infinity << 1.0;
    QTest::newRow("NaN step") << 10.0 << notANumber << 1 << 10.0 << notANumber;
}

void TstCVLineChartGraphicsItem::ticksStayBounded()
{
    QFETCH(double, xMax);
    QFETCH(double, xStep);
    QFETCH(int, subTicks);
    QFETCH(double, yMax);
    QFETCH(double, yStep);
    LineChart c;
    c.add(QStringLiteral("a"), { 1, 2, 3 });
    c.chart->setXRange(0, xMax, xStep, subTicks);
    c.chart->setPrimaryYRange(0, yMax, yStep, 0);
    ChartTest::runQueued();
    QVERIFY(ChartTest::descendants(c.chart).size() < 3000);
    QCOMPARE(ChartTest::badGeometry(c.chart), QString());
}

void TstCVLineChartGraphicsItem::hoverMovesMarker()
{
    LineChart c;
    c.add(QStringLiteral("a"), { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
    c.chart->setXRange(0, 9, 1, 0);
    c.chart->setYAxis(10, QString(), false);
    ChartTest::runQueued();
    QVERIFY(!c.chart->isHoverMarkerVisible());
    const double y = c.chart->plotArea().center().y();
    c.hover(QEvent::GraphicsSceneHoverEnter, QPointF(c.chartXOf(3.3), y));
    QVERIFY(c.chart->isHoverMarkerVisible());
    QCOMPARE(c.chart->hoverMarker()->line().x1(), c.chartXOf(3));
    c.hover(QEvent::GraphicsSceneHoverMove, QPointF(c.chartXOf(6.6), y));
    QCOMPARE(c.chart->hoverMarker()->line().x1(), c.chartXOf(7));
    QCOMPARE(c.chart->primaryLegendItems().first()->text(), QStringLiteral("a: 8.0 "));
    c.hover(QEvent::GraphicsSceneHoverLeave, QPointF());
    QVERIFY(!c.chart->isHoverMarkerVisible());
    QCOMPARE(c.chart->primaryLegendItems().first()->text(),
             QStringLiteral("a (Max: 10.0  Min: 1.0 )"));

    c.chart->setHoverMarkerEnabled(false);
    c.hover(QEvent::GraphicsSceneHoverEnter, QPointF(c.chartXOf(3.3), y));
    QVERIFY(!c.chart->isHoverMarkerVisible());
}

void TstCVLineChartGraphicsItem::hoverLegendValues_data()
{
    QTest::addColumn<double>("maximum");
    QTest::addColumn<QString>("expected");
    QTest::newRow("maximum 2e7") << 2e7 << "A: 3.2 Mbps";
    QTest::newRow("maximum 8e6") << 8e6 << "A: 3,200.0 kbps";
}

void TstCVLineChartGraphicsItem::hoverLegendValues()
{
    QFETCH(double, maximum);
    QFETCH(QString, expected);
    LineChart c;
    c.chart->setUnit(QStringLiteral("bps"));
    DataSet *a = c.add(QStringLiteral("A"), { 1e6, 3.2e6, 2e6 });
    a->maximum = maximum;
    DataSet *shorter = c.add(QStringLiteral("B"), { 5 });
    c.chart->setXRange(0, 2, 1, 0);
    c.chart->setYAxis(maximum, QString(), false);
    ChartTest::runQueued();
    const QString before = c.chart->primaryLegendItems().at(1)->text();
    c.hover(QEvent::GraphicsSceneHoverEnter,
            QPointF(c.chartXOf(1), c.chart->plotArea().center().y()));
    QCOMPARE(c.chart->primaryLegendItems().at(0)->text(), expected);
    // The series without a point there keeps its text.
    QCOMPARE(c.chart->primaryLegendItems().at(1)->text(), before);
    Q_UNUSED(shorter);
}

void TstCVLineChartGraphicsItem::hoverShiftSnaps()
{
    LineChart c;
    c.add(QStringLiteral("a"), {});
    for (int i = 0; i <= 36; ++i)
        c.chart->primaryDataSets().first()->setPoint(i, i * 100, 1);
    c.chart->setXRange(0, 3600, 600, 0);
    c.chart->setYAxis(2, QString(), false);
    ChartTest::runQueued();
    const double y = c.chart->plotArea().center().y();
    c.hover(QEvent::GraphicsSceneHoverEnter, QPointF(c.chartXOf(500), y));
    const QString legend = c.chart->primaryLegendItems().first()->text();
    c.hover(QEvent::GraphicsSceneHoverMove, QPointF(c.chartXOf(1140), y), Qt::ShiftModifier);
    QVERIFY(qAbs(c.chart->hoverMarker()->line().x1() - c.chartXOf(1200)) < 1e-9);
    c.hover(QEvent::GraphicsSceneHoverMove, QPointF(c.chartXOf(1040), y), Qt::ShiftModifier);
    QVERIFY(qAbs(c.chart->hoverMarker()->line().x1() - c.chartXOf(900)) < 1e-9);
    QCOMPARE(c.chart->primaryLegendItems().first()->text(), legend);
}

void TstCVLineChartGraphicsItem::hoverOnZeroMaximumShowsNothing()
{
    LineChart c;
    c.add(QStringLiteral("a"), { 0, 0 });
    c.chart->setXRange(0, 1, 1, 0);
    c.chart->setPrimaryYRange(0, 0, 1, 0);
    ChartTest::runQueued();
    c.hover(QEvent::GraphicsSceneHoverEnter, c.chart->plotArea().center());
    QVERIFY(!c.chart->isHoverMarkerVisible());
}

void TstCVLineChartGraphicsItem::captionsAreEscaped()
{
    LineChart c;
    c.add(QStringLiteral("<b>a</b>"), { 1, 2 });
    c.chart->setXRange(0, 1, 1, 0);
    c.chart->setYAxis(2, QStringLiteral("<i>Rate</i> & more"), false);
    c.chart->setXLabel(QStringLiteral("<u>x</u>"));
    ChartTest::runQueued();
    const QStringList texts = ChartTest::texts(c.chart);
    QVERIFY(texts.contains(QStringLiteral("<i>Rate</i> & more")));
    QVERIFY(texts.contains(QStringLiteral("<u>x</u>")));
    QVERIFY(c.series().first()->toolTip().contains(QLatin1String("&lt;b&gt;")));
}

QTEST_MAIN(TstCVLineChartGraphicsItem)
#include "tst_cvlinechartgraphicsitem.moc"
