#include "charttest.h"
#include "chartgeometry_p.h"
#include "cvbubblechartgraphicsitem.h"

#include <QGraphicsEllipseItem>
#include <QtTest>

#include <limits>

using Bubble = CVBubbleChartGraphicsItem::Bubble;

namespace {

Bubble bubble(const QString &label, double x, double y, double volume)
{
    Bubble b;
    b.label = label;
    b.x = x;
    b.y = y;
    b.volume = volume;
    return b;
}

struct BubbleChart
{
    BubbleChart()
    {
        chart = new CVBubbleChartGraphicsItem(nullptr, &scene);
        chart->setGeometry(QRectF(0, 0, 800, 600));
        scene.setSceneRect(0, 0, 800, 600);
    }
    QList<QGraphicsEllipseItem *> bubbles() const
    {
        return ChartTest::descendantsOfType<QGraphicsEllipseItem>(chart);
    }
    QStringList xTickTexts() const
    {
        QStringList found;
        for (QGraphicsSimpleTextItem *text :
             ChartTest::descendantsOfType<QGraphicsSimpleTextItem>(chart)) {
            if (text->rotation() == -45)
                found << text->text();
        }
        return found;
    }

    QGraphicsScene scene;
    CVBubbleChartGraphicsItem *chart;
};

} // namespace

class TstCVBubbleChartGraphicsItem : public QObject
{
    Q_OBJECT

private slots:
    void newChart();
    void singleBubble();
    void smallValueWidensToOne();
    void zeroAxisShowsNoData();
    void scale_data();
    void scale();
    void captions_data();
    void captions();
    void allVolumesZero();
    void tinyVolumeStillShows();
    void paletteWraps();
    void tinyValueTicksStayBounded();
    void nonFiniteValuesCountAsZero();
    void rebuildsAfterLayout();
    void labelsAreEscapedInToolTips();
};

void TstCVBubbleChartGraphicsItem::newChart()
{
    BubbleChart c;
    QCOMPARE(c.chart->type(), 65540);
    QVERIFY(c.chart->isEmpty());
    QCOMPARE(c.chart->pageCount(), 1);
    c.chart->addBubble(bubble(QStringLiteral("a"), 1, 1, 1));
    QVERIFY(!c.chart->isEmpty());
    QCOMPARE(c.chart->xFlags(), ValueFormatFlags(NoPrefixBelowUnit));
}

void TstCVBubbleChartGraphicsItem::singleBubble()
{
    BubbleChart c;
    c.chart->addBubble(bubble(QStringLiteral("a"), 7, 3, 1));
    QCOMPARE(c.chart->xMaximum(), 7.5);
    QCOMPARE(c.chart->xStep(), 2.5);
    QCOMPARE(c.chart->yMaximum(), 3.0);
    QCOMPARE(c.chart->yStep(), 1.0);
    c.chart->generate();
    QCOMPARE(ChartTest::badGeometry(c.chart), QString());
    const QRectF plot = c.chart->plotArea();
    QGraphicsEllipseItem *item = c.bubbles().value(0);
    QVERIFY(item);
    QCOMPARE(item->rect().width(), qMin(plot.width(), plot.height()) / 5);
    QCOMPARE(item->rect().center(), QPointF(plot.left() + 7 * plot.width() / 7.5,
                                            plot.bottom() - plot.height()));
    QCOMPARE(c.xTickTexts(), QStringList({ "0.0", "2.5", "5.0", "7.5" }));
    QVERIFY(ChartTest::textItem(c.chart, QStringLiteral("a")));
    QVERIFY(ChartTest::countPixels(ChartTest::paintScene(c.scene), c.chart->paletteColor(0))
            > 100);
}

void TstCVBubbleChartGraphicsItem::smallValueWidensToOne()
{
    BubbleChart c;
    c.chart->addBubble(bubble(QStringLiteral("a"), 0.3, 1, 1));
    QCOMPARE(c.chart->xMaximum(), 1.0);
    QCOMPARE(c.chart->xStep(), 0.1);
    c.chart->generate();
    QCOMPARE(c.xTickTexts().size(), 11);
    QCOMPARE(c.xTickTexts().last(), QStringLiteral("1.0"));
}

void TstCVBubbleChartGraphicsItem::zeroAxisShowsNoData()
{
    BubbleChart c;
    c.chart->addBubble(bubble(QStringLiteral("a"), 0, 5, 1));
    c.chart->addBubble(bubble(QStringLiteral("b"), 0, 2, 1));
    c.chart->generate();
    QVERIFY(ChartTest::texts(c.chart).contains(QStringLiteral("No data found")));
}

void TstCVBubbleChartGraphicsItem::scale_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("step");
    QTest::addColumn<QStringList>("ticks");
    QTest::newRow("25000") << 25000.0 << false << 30000.0 << 10000.0
                           << QStringList({ "0.0", "10.0", "20.0", "30.0" });
    QTest::newRow("3000 without prefix") << 3000.0 << false << 3000.0 << 1000.0
                                         << QStringList({ "0.0", "1,000.0", "2,000.0",
                                                          "3,000.0" });
    QTest::newRow("binary 3000") << 3000.0 << true << 3072.0 << 1024.0
                                 << QStringList({ "0.0", "1.0", "2.0", "3.0" });
}

void TstCVBubbleChartGraphicsItem::scale()
{
    QFETCH(double, x);
    QFETCH(bool, binary);
    QFETCH(double, maximum);
    QFETCH(double, step);
    QFETCH(QStringList, ticks);
    BubbleChart c;
    c.chart->setXUnit(QStringLiteral("B"), binary);
    c.chart->addBubble(bubble(QStringLiteral("a"), x, 1, 1));
    QCOMPARE(c.chart->xMaximum(), maximum);
    QCOMPARE(c.chart->xStep(), step);
    c.chart->generate();
    QCOMPARE(c.xTickTexts(), ticks);
}

void TstCVBubbleChartGraphicsItem::captions_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("caption");
    QTest::newRow("label, prefix and unit") << "Rate" << "bps" << false << 25000.0
                                            << "Rate (kbps)";
    QTest::newRow("binary") << "Size" << "B" << true << 3000.0 << "Size (kiB)";
    QTest::newRow("no label") << "" << "bps" << false << 50000.0 << "kbps";
    QTest::newRow("label alone") << "Count" << "" << false << 40.0 << "Count";
    QTest::newRow("escaped") << "<b>Rate</b>" << "" << false << 4.0 << "<b>Rate</b>";
}

void TstCVBubbleChartGraphicsItem::captions()
{
    QFETCH(QString, label);
    QFETCH(QString, unit);
    QFETCH(bool, binary);
    QFETCH(double, x);
    QFETCH(QString, caption);
    BubbleChart c;
    c.chart->setXAxisLabel(label);
    c.chart->setXUnit(unit, binary);
    c.chart->addBubble(bubble(QStringLiteral("a"), x, 1, 1));
    ChartTest::runQueued();
    QVERIFY2(ChartTest::texts(c.chart).contains(caption),
             qPrintable(ChartTest::texts(c.chart).join(QLatin1Char('|'))));
}

void TstCVBubbleChartGraphicsItem::allVolumesZero()
{
    BubbleChart c;
    c.chart->addBubble(bubble(QStringLiteral("a"), 1, 1, 0));
    c.chart->addBubble(bubble(QStringLiteral("b"), 2, 2, 0));
    c.chart->generate();
    QCOMPARE(ChartTest::badGeometry(c.chart), QString());
    QCOMPARE(c.bubbles().size(), 2);
    QCOMPARE(c.bubbles().first()->rect().width(), 1.0);
}

void TstCVBubbleChartGraphicsItem::tinyVolumeStillShows()
{
    BubbleChart c;
    c.chart->addBubble(bubble(QStringLiteral("big"), 1, 1, 1e9));
    c.chart->addBubble(bubble(QStringLiteral("tiny"), 2, 2, 1));
    c.chart->generate();
    QSet<qreal> widths;
    for (QGraphicsEllipseItem *item : c.bubbles())
        widths.insert(item->rect().width());
    QVERIFY(widths.contains(1.0));
}

void TstCVBubbleChartGraphicsItem::paletteWraps()
{
    BubbleChart c;
    for (int i = 0; i < 11; ++i)
        c.chart->addBubble(bubble(QStringLiteral("b%1").arg(i), i + 1, i + 1, 1));
    c.chart->generate();
    QList<QGraphicsEllipseItem *> items = c.bubbles();
    QCOMPARE(items.size(), 11);
    QCOMPARE(items.at(10)->brush().color(), c.chart->paletteColor(0));
    QCOMPARE(items.at(10)->toolTip(), QStringLiteral("b10"));
}

void TstCVBubbleChartGraphicsItem::tinyValueTicksStayBounded()
{
    BubbleChart c;
    c.chart->addBubble(bubble(QStringLiteral("a"), 1e-12, 1e-300, 1));
    QCOMPARE(c.chart->xMaximum(), 1.0);
    c.chart->generate();
    QVERIFY(c.xTickTexts().size() <= CVChart::MaxAxisTicks + 1);
    QCOMPARE(ChartTest::badGeometry(c.chart), QString());
}

void TstCVBubbleChartGraphicsItem::nonFiniteValuesCountAsZero()
{
    BubbleChart c;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    c.chart->addBubble(bubble(QStringLiteral("a"), nan, 4, nan));
    c.chart->addBubble(bubble(QStringLiteral("b"), 3, std::numeric_limits<double>::infinity(),
                              2));
    QCOMPARE(c.chart->bubbles().at(0).x, 0.0);
    QCOMPARE(c.chart->bubbles().at(1).y, 0.0);
    QCOMPARE(c.chart->volumeMaximum(), 2.0);
    c.chart->generate();
    QCOMPARE(ChartTest::badGeometry(c.chart), QString());
}

void TstCVBubbleChartGraphicsItem::rebuildsAfterLayout()
{
    BubbleChart c;
    c.chart->addBubble(bubble(QStringLiteral("a"), 7, 3, 1));
    ChartTest::runQueued();
    const QRectF before = c.chart->plotArea();
    c.chart->setGeometry(QRectF(0, 0, 400, 300));
    ChartTest::runQueued();
    QVERIFY(c.chart->plotArea() != before);
    QVERIFY(QRectF(0, 0, 400, 300).contains(c.chart->plotArea()));
}

void TstCVBubbleChartGraphicsItem::labelsAreEscapedInToolTips()
{
    BubbleChart c;
    c.chart->addBubble(bubble(QStringLiteral("<h1>big</h1>"), 1, 1, 1));
    c.chart->generate();
    QVERIFY(c.bubbles().first()->toolTip().contains(QLatin1String("&lt;h1&gt;")));
}

QTEST_MAIN(TstCVBubbleChartGraphicsItem)
#include "tst_cvbubblechartgraphicsitem.moc"
