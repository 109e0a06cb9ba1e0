#include "charttest.h"
#include "cvpiechartgraphicsitem.h"

#include <QGraphicsPathItem>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

using Slice = CVPieChartGraphicsItem::Slice;
using DataSet = CVPieChartGraphicsItem::DataSet;

namespace {

QList<Slice> slices(const QVector<double> &values, const QString &link = QString())
{
    QList<Slice> list;
    for (int i = 0; i < values.size(); ++i) {
        Slice slice;
        slice.name = QStringLiteral("s%1").arg(i);
        slice.link = link;
        slice.value = values.at(i);
        list << slice;
    }
    return list;
}

struct PieChart
{
    explicit PieChart(const QSizeF &size = QSizeF(700, 400))
    {
        chart = new CVPieChartGraphicsItem;
        scene.addItem(chart);
        chart->setGeometry(QRectF(QPointF(0, 0), size));
        scene.setSceneRect(0, 0, size.width(), size.height());
    }
    // The sectors: path items at z 1 with a tool tip.
    QList<QGraphicsPathItem *> sectors() const
    {
        QList<QGraphicsPathItem *> found;
        for (QGraphicsPathItem *path : ChartTest::descendantsOfType<QGraphicsPathItem>(chart)) {
            if (path->zValue() == 1)
                found << path;
        }
        return found;
    }

    QGraphicsScene scene;
    CVPieChartGraphicsItem *chart;
};

} // namespace

class TstCVPieChartGraphicsItem : public QObject
{
    Q_OBJECT

private slots:
    void newChart();
    void smallSlicesMerge_data();
    void smallSlicesMerge();
    void fractionalValuesCount();
    void invalidValuesCountAsZero();
    void sliceLabel_data();
    void sliceLabel();
    void sectorsLargestFirst();
    void percentageLabels_data();
    void percentageLabels();
    void zeroTotal();
    void paging();
    void dataSetLeavesChart();
    void legendBelow_data();
    void legendBelow();
    void legendRightIsShortened();
    void links();
    void dataTextIsEscaped();
};

void TstCVPieChartGraphicsItem::newChart()
{
    PieChart c;
    QCOMPARE(c.chart->type(), 65539);
    QCOMPARE(c.chart->legendPosition, int(CVChartGraphicsItem::LegendRight));
    QVERIFY(c.chart->isEmpty());
    QCOMPARE(c.chart->pageCount(), 0);
    ChartTest::runQueued();
    QVERIFY(ChartTest::texts(c.chart).contains(QStringLiteral("No data found")));
    new DataSet(QStringLiteral("empty"), {}, c.chart);
    ChartTest::runQueued();
    QVERIFY(ChartTest::texts(c.chart).contains(QStringLiteral("No data found")));
}

void TstCVPieChartGraphicsItem::smallSlicesMerge_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("other");
    QTest::newRow("twelve") << QVector<double>({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }) << 10
                            << 6.0;
    QTest::newRow("exactly ten") << QVector<double>({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }) << 10
                                 << -1.0;
    QTest::newRow("eleven") << QVector<double>({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }) << 10
                            << 3.0;
}

void TstCVPieChartGraphicsItem::smallSlicesMerge()
{
    QFETCH(QVector<double>, values);
    QFETCH(int, count);
    QFETCH(double, other);
    PieChart c;
    auto *set = new DataSet(QStringLiteral("t"), slices(values), c.chart);
    QCOMPARE(set->slices.size(), count);
    double total = 0;
    for (double v : values)
        total += v;
    QCOMPARE(set->total, total);
    if (other < 0) {
        QVERIFY(set->slices.last().name != QLatin1String("Other"));
        return;
    }
    QCOMPARE(set->slices.last().name, QStringLiteral("Other"));
    QCOMPARE(set->slices.last().toolTip, QStringLiteral("No subitems"));
    QCOMPARE(set->slices.last().value, other);
    QCOMPARE(set->slices.first().value, double(values.size()));
}

void TstCVPieChartGraphicsItem::fractionalValuesCount()
{
    PieChart c;
    auto *set = new DataSet(QString(), slices({ 0.6, 0.6 }), c.chart);
    QCOMPARE(set->total, 1.2);
    QVERIFY(c.chart->sliceLabel(set, set->slices.first()).startsWith(QLatin1String("50.0% ")));

    QVector<double> values(9, 100.0);
    values << 0.4 << 0.4 << 0.4;
    auto *merged = new DataSet(QString(), slices(values), c.chart);
    QVERIFY(qAbs(merged->slices.last().value - 1.2) < 1e-12);
}

void TstCVPieChartGraphicsItem::invalidValuesCountAsZero()
{
    PieChart c;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto *set = new DataSet(QString(), slices({ nan, 5, -3, inf, 2 }), c.chart);
    QCOMPARE(set->total, 7.0);
    QCOMPARE(set->slices.at(0).value, 5.0);
    QCOMPARE(set->slices.at(1).value, 2.0);
    ChartTest::runQueued();
    QCOMPARE(ChartTest::badGeometry(c.chart), QString());
}

void TstCVPieChartGraphicsItem::sliceLabel_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<bool>("base2");
    QTest::addColumn<QString>("expected");
    QTest::newRow("kB") << QVector<double>({ 500000, 1500000 }) << false
                        << "25.0% s0 (500 kB)";
    QTest::newRow("GiB") << QVector<double>({ 1073741824, 2147483648.0 }) << true
                         << "33.3% s0 (1 GiB)";
    QTest::newRow("fraction dropped") << QVector<double>({ 12.7, 27.3 }) << false
                                      << "31.8% s0 (12 B)";
}

void TstCVPieChartGraphicsItem::sliceLabel()
{
    QFETCH(QVector<double>, values);
    QFETCH(bool, base2);
    QFETCH(QString, expected);
    PieChart c;
    auto *set = new DataSet(QString(), slices(values), c.chart);
    set->unit = QStringLiteral("B");
    set->base2 = base2;
    for (const Slice &slice : set->slices) {
        if (slice.name == QLatin1String("s0"))
            QCOMPARE(c.chart->sliceLabel(set, slice), expected);
    }
}

void TstCVPieChartGraphicsItem::sectorsLargestFirst()
{
    PieChart c;
    new DataSet(QStringLiteral("t"), slices({ 10, 30, 60 }), c.chart);
    ChartTest::runQueued();
    const QList<QGraphicsPathItem *> sectors = c.sectors();
    QCOMPARE(sectors.size(), 3);
    QVERIFY(sectors.at(0)->toolTip().contains(QLatin1String("s2")));
    QVERIFY(sectors.at(1)->toolTip().contains(QLatin1String("s1")));
    QVERIFY(sectors.at(2)->toolTip().contains(QLatin1String("s0")));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(sectors.at(i)->brush().color(), c.chart->paletteColor(i));
    // The largest starts at three o'clock and turns clockwise: 60 % reaches past six o'clock.
    const QRectF largest = sectors.at(0)->boundingRect();
    const QRectF pie = sectors.at(0)->boundingRect().united(sectors.at(2)->boundingRect());
    QCOMPARE(largest.right(), pie.right());
    QCOMPARE(largest.bottom(), pie.bottom());
    QVERIFY(largest.top() > pie.top());

    const QImage image = ChartTest::paintScene(c.scene);
    QVERIFY(ChartTest::countPixels(image, c.chart->paletteColor(0)) > 1000);
    QVERIFY(ChartTest::texts(c.chart).contains(QStringLiteral("60.0% s2 (60)")));
}

void TstCVPieChartGraphicsItem::percentageLabels_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("shown");
    QTest::newRow("18 degrees") << QVector<double>({ 5, 95 }) << "5.0%" << true;
    QTest::newRow("below 18 degrees") << QVector<double>({ 4.9, 95.1 }) << "4.9%" << false;
}

void TstCVPieChartGraphicsItem::percentageLabels()
{
    QFETCH(QVector<double>, values);
    QFETCH(QString, label);
    QFETCH(bool, shown);
    PieChart c;
    new DataSet(QString(), slices(values), c.chart);
    ChartTest::runQueued();
    QCOMPARE(ChartTest::textItem(c.chart, label) != nullptr, shown);
}

void TstCVPieChartGraphicsItem::zeroTotal()
{
    PieChart c;
    auto *set = new DataSet(QString(), slices({ 0, 0, 0 }), c.chart);
    set->unit = QStringLiteral("B");
    ChartTest::runQueued();
    QCOMPARE(ChartTest::badGeometry(c.chart), QString());
    QVERIFY(ChartTest::texts(c.chart).contains(QStringLiteral("0.0% s0 (0 B)")));
    QVERIFY(ChartTest::countNonWhite(ChartTest::paintScene(c.scene)) > 0);
}

void TstCVPieChartGraphicsItem::paging()
{
    PieChart c;
    auto *first = new DataSet(QStringLiteral("first"), slices({ 1, 2 }), c.chart);
    auto *second = new DataSet(QStringLiteral("second"), slices({ 3, 4 }), c.chart);
    QCOMPARE(c.chart->pageCount(), 2);
    QCOMPARE(c.chart->currentDataSet(), first);
    ChartTest::runQueued();
    QSignalSpy changed(c.chart, SIGNAL(currentPageChanged(int)));
    c.chart->setCurrentPage(5);
    QCOMPARE(c.chart->currentPage(), 1);
    QCOMPARE(c.chart->currentDataSet(), second);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toInt(), 1);
    ChartTest::runQueued();
    QVERIFY(ChartTest::texts(c.chart).contains(QStringLiteral("57.1% s1 (4)")));
    c.chart->setCurrentPage(-3);
    QCOMPARE(c.chart->currentPage(), 0);
}

void TstCVPieChartGraphicsItem::dataSetLeavesChart()
{
    PieChart c;
    auto *first = new DataSet(QStringLiteral("first"), slices({ 1 }), c.chart);
    auto *second = new DataSet(QStringLiteral("second"), slices({ 2 }), c.chart);
    delete first;
    QCOMPARE(c.chart->pageCount(), 1);
    QCOMPARE(c.chart->currentDataSet(), second);
    ChartTest::runQueued();
    QVERIFY(ChartTest::texts(c.chart).contains(QStringLiteral("100.0% s0 (2)")));
}

void TstCVPieChartGraphicsItem::legendBelow_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("narrow") << 100.0 << 1;
    QTest::newRow("wide") << 2000.0 << 5;
}

void TstCVPieChartGraphicsItem::legendBelow()
{
    QFETCH(double, width);
    QFETCH(int, columns);
    PieChart c(QSizeF(width, 500));
    c.chart->legendPosition = CVChartGraphicsItem::LegendBottom;
    new DataSet(QString(), slices({ 1, 2, 3, 4, 5 }), c.chart);
    ChartTest::runQueued();
    QSet<qreal> lefts;
    QSet<qreal> rows;
    for (QGraphicsSimpleTextItem *text :
         ChartTest::descendantsOfType<QGraphicsSimpleTextItem>(c.chart)) {
        if (text->zValue() != 4)
            continue;
        lefts.insert(text->scenePos().x());
        rows.insert(text->scenePos().y());
    }
    QCOMPARE(lefts.size(), columns);
    QCOMPARE(rows.size(), 5 / columns);
    QCOMPARE(ChartTest::badGeometry(c.chart), QString());
}

void TstCVPieChartGraphicsItem::legendRightIsShortened()
{
    PieChart c(QSizeF(400, 300));
    QList<Slice> list = slices({ 1, 2 });
    list[0].name = QStringLiteral("a-very-long-interface-name-that-cannot-fit-anywhere-at-all");
    new DataSet(QString(), list, c.chart);
    ChartTest::runQueued();
    bool shortened = false;
    for (const QString &text : ChartTest::texts(c.chart))
        shortened |= text.contains(QLatin1String("...")) && text.endsWith(QLatin1String(")"));
    QVERIFY(shortened);
}

void TstCVPieChartGraphicsItem::links()
{
    PieChart c;
    QList<Slice> list = slices({ 70, 30 });
    list[0].link = QStringLiteral("report://big");
    new DataSet(QString(), list, c.chart);
    ChartTest::runQueued();
    QSignalSpy clicked(c.chart, SIGNAL(linkClicked(QString)));
    const QList<QGraphicsPathItem *> sectors = c.sectors();
    // A point well inside each sector: towards its bounding box's middle from the centre.
    const QPointF centre = sectors.at(0)->boundingRect().united(sectors.at(1)->boundingRect())
                               .center();
    auto inside = [&](QGraphicsPathItem *sector) {
        const QPointF toward = sector->boundingRect().center() - centre;
        return sector->mapToScene(centre + toward * 0.5);
    };
    ChartTest::click(c.scene, inside(sectors.at(1)), Qt::LeftButton);
    QCOMPARE(clicked.count(), 0);
    ChartTest::click(c.scene, inside(sectors.at(0)), Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().first().toString(), QStringLiteral("report://big"));

    // The legend entry links too, unless the chart is built without links.
    QGraphicsSimpleTextItem *entry = nullptr;
    for (QGraphicsSimpleTextItem *text :
         ChartTest::descendantsOfType<QGraphicsSimpleTextItem>(c.chart)) {
        if (text->text().contains(QLatin1String("s0")))
            entry = text;
    }
    QVERIFY(entry);
    ChartTest::click(c.scene, entry->sceneBoundingRect().center(), Qt::LeftButton);
    QCOMPARE(clicked.count(), 2);
    c.chart->generate(false);
    for (QGraphicsSimpleTextItem *text :
         ChartTest::descendantsOfType<QGraphicsSimpleTextItem>(c.chart)) {
        if (text->text().contains(QLatin1String("s0")))
            entry = text;
    }
    ChartTest::click(c.scene, entry->sceneBoundingRect().center(), Qt::LeftButton);
    QCOMPARE(clicked.count(), 2);
}

void TstCVPieChartGraphicsItem::dataTextIsEscaped()
{
    PieChart c;
    QList<Slice> list = slices({ 1 });
    list[0].name = QStringLiteral("<b>bold</b>");
    new DataSet(QString(), list, c.chart);
    ChartTest::runQueued();
    const QString toolTip = c.sectors().first()->toolTip();
    QVERIFY2(toolTip.contains(QLatin1String("&lt;b&gt;bold&lt;/b&gt;")), qPrintable(toolTip));
}

QTEST_MAIN(TstCVPieChartGraphicsItem)
#include "tst_cvpiechartgraphicsitem.moc"
