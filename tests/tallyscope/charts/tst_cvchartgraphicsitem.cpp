#include "charttest.h"
#include "cvchartgraphicsitem.h"

#include <QGraphicsGridLayout>
#include <QGraphicsLineItem>
#include <QGraphicsWidget>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The smallest concrete chart: it counts its rebuilds and draws a frame.
class CountingChart : public CVChartGraphicsItem
{
public:
    using CVChartGraphicsItem::drawFrame;
    using CVChartGraphicsItem::generate;
    using CVChartGraphicsItem::setCurrentPage;
    using CVChartGraphicsItem::showNoDataPlaceholder;
    using CVChartGraphicsItem::sizeHint;

    int pageCount() const override { return 1; }
    int currentPage() const override { return 0; }
    bool isEmpty() const override { return false; }
    void setCurrentPage(int, bool) override {}
    void generate(bool) override
    {
        ++rebuilds;
        typeWhenBuilt = chartType;
        deleteChildItems();
    }

    int rebuilds = 0;
    int typeWhenBuilt = -1;
};

} // namespace

class TstCVChartGraphicsItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sizeHint_data();
    void sizeHint();
    void setGeometryMovesItem();
    void setPosAndRectKeepLayoutGeometry();
    void placedByGridLayout();
    void changesQueueOneRebuild();
    void changeDuringRebuildQueuesAnother();
    void drawFrame_data();
    void drawFrame();
    void noDataPlaceholder();
    void palette();
    void fonts_data();
    void fonts();

private:
    QTemporaryDir settingsDir;
};

void TstCVChartGraphicsItem::initTestCase()
{
    QVERIFY(settingsDir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("TallyscopeTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_cvchartgraphicsitem"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
}

void TstCVChartGraphicsItem::sizeHint_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QSizeF>("constraint");
    QTest::addColumn<QSizeF>("expected");
    QTest::newRow("minimum") << int(Qt::MinimumSize) << QSizeF(500, 400) << QSizeF(200, 160);
    QTest::newRow("preferred") << int(Qt::PreferredSize) << QSizeF() << QSizeF(200, 160);
    QTest::newRow("maximum gives the constraint") << int(Qt::MaximumSize) << QSizeF(500, 400)
                                                  << QSizeF(500, 400);
}

void TstCVChartGraphicsItem::sizeHint()
{
    QFETCH(int, which);
    QFETCH(QSizeF, constraint);
    QFETCH(QSizeF, expected);
    CountingChart chart;
    QCOMPARE(chart.sizeHint(Qt::SizeHint(which), constraint), expected);
}

void TstCVChartGraphicsItem::setGeometryMovesItem()
{
    CountingChart chart;
    chart.setGeometry(QRectF(10, 20, 300, 200));
    QCOMPARE(chart.pos(), QPointF(10, 20));
    QCOMPARE(chart.rect(), QRectF(0, 0, 300, 200));
    QCOMPARE(chart.geometry(), QRectF(10, 20, 300, 200));
}

void TstCVChartGraphicsItem::setPosAndRectKeepLayoutGeometry()
{
    CountingChart chart;
    chart.setGeometry(QRectF(10, 20, 300, 200));
    chart.setPos(40, 50);
    QCOMPARE(chart.geometry(), QRectF(40, 50, 300, 200));
    chart.setX(5);
    QCOMPARE(chart.geometry(), QRectF(5, 50, 300, 200));
    chart.setRect(QRectF(0, 0, 400, 250));
    QCOMPARE(chart.geometry(), QRectF(5, 50, 400, 250));
    QCOMPARE(chart.rect(), QRectF(0, 0, 400, 250));
}

void TstCVChartGraphicsItem::placedByGridLayout()
{
    QGraphicsScene scene;
    auto *page = new QGraphicsWidget;
    scene.addItem(page);
    auto *layout = new QGraphicsGridLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *left = new CountingChart;
    auto *right = new CountingChart;
    layout->addItem(left, 0, 0);
    layout->addItem(right, 0, 1);
    page->resize(600, 300);
    layout->activate();
    QCOMPARE(left->parentItem(), page);
    QCOMPARE(left->pos(), QPointF(0, 0));
    QCOMPARE(right->pos(), QPointF(300, 0));
    QCOMPARE(right->rect(), QRectF(0, 0, 300, 300));
}

void TstCVChartGraphicsItem::changesQueueOneRebuild()
{
    CountingChart chart;
    chart.setChartType(CVChartGraphicsItem::StackedAreas);
    chart.setChartType(CVChartGraphicsItem::VerticalBars);
    chart.scheduleGenerate();
    chart.setChartType(CVChartGraphicsItem::HorizontalBars);
    QCOMPARE(chart.rebuilds, 0);
    ChartTest::runQueued();
    QCOMPARE(chart.rebuilds, 1);
    QCOMPARE(chart.typeWhenBuilt, int(CVChartGraphicsItem::HorizontalBars));
    ChartTest::runQueued();
    QCOMPARE(chart.rebuilds, 1);
}

void TstCVChartGraphicsItem::changeDuringRebuildQueuesAnother()
{
    CountingChart chart;
    chart.scheduleGenerate();
    ChartTest::runQueued();
    QCOMPARE(chart.rebuilds, 1);
    chart.scheduleGenerate();
    chart.generate();
    QCOMPARE(chart.rebuilds, 2);
    // The rebuild ran; a change after it queues one again.
    chart.scheduleGenerate();
    ChartTest::runQueued();
    QVERIFY(chart.rebuilds >= 3);
}

void TstCVChartGraphicsItem::drawFrame_data()
{
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("lines");
    QTest::newRow("open") << false << 3;
    QTest::newRow("closed") << true << 4;
}

void TstCVChartGraphicsItem::drawFrame()
{
    QFETCH(bool, closed);
    QFETCH(int, lines);
    CountingChart chart;
    chart.drawFrame(0, 0, 100, 50, closed);
    const QList<QGraphicsLineItem *> items
        = ChartTest::descendantsOfType<QGraphicsLineItem>(&chart);
    QCOMPARE(items.size(), lines);
    for (QGraphicsLineItem *line : items) {
        QCOMPARE(line->zValue(), 100.0);
        const bool top = line->line() == QLineF(0, 0, 100, 0);
        QCOMPARE(line->pen().color(), top ? QColor(170, 170, 170) : QColor(Qt::black));
    }
    QVERIFY(items.at(0)->line() == QLineF(0, 0, 100, 0));
    QVERIFY(items.at(1)->line() == QLineF(0, 0, 0, 50));
    QVERIFY(items.at(2)->line() == QLineF(0, 50, 100, 50));
    if (closed)
        QVERIFY(items.at(3)->line() == QLineF(100, 0, 100, 50));
}

void TstCVChartGraphicsItem::noDataPlaceholder()
{
    CountingChart chart;
    chart.setGeometry(QRectF(0, 0, 600, 400));
    chart.showNoDataPlaceholder();
    QGraphicsTextItem *text = ChartTest::descendantsOfType<QGraphicsTextItem>(&chart).value(0);
    QVERIFY(text);
    QCOMPARE(text->toPlainText(), QStringLiteral("No data found"));
    QCOMPARE(text->font(), chart.titleFont);
    const QList<QGraphicsPixmapItem *> pictures
        = ChartTest::descendantsOfType<QGraphicsPixmapItem>(&chart);
    QCOMPARE(pictures.size(), 2);
    const QRectF picture = pictures.at(0)->sceneBoundingRect();
    QCOMPARE(picture.center(), QPointF(300, 200));
    QCOMPARE(text->pos().x(), (600 - text->boundingRect().width()) / 2);
    QCOMPARE(text->pos().y(), picture.bottom() + 20);
    // The badge sits on the picture's bottom-right corner.
    QCOMPARE(pictures.at(1)->sceneBoundingRect().bottomRight(), picture.bottomRight());
}

void TstCVChartGraphicsItem::palette()
{
    CountingChart chart;
    QCOMPARE(chart.palette.size(), 10);
    QCOMPARE(chart.paletteColor(0), QColor(230, 159, 0));
    QCOMPARE(chart.paletteColor(9), QColor(191, 50, 191));
    QCOMPARE(chart.paletteColor(10), chart.paletteColor(0));
    chart.palette.clear();
    QVERIFY(chart.paletteColor(3).isValid());
}

void TstCVChartGraphicsItem::fonts_data()
{
    QTest::addColumn<bool>("useCustom");
    QTest::newRow("custom fonts off") << false;
    QTest::newRow("custom fonts on") << true;
}

void TstCVChartGraphicsItem::fonts()
{
    QFETCH(bool, useCustom);
    const QFont storedTitle(QStringLiteral("DejaVu Serif"), 21, QFont::Normal);
    const QFont storedLabel(QStringLiteral("DejaVu Sans Mono"), 9, QFont::Bold);
    {
        QSettings settings;
        settings.setValue(QStringLiteral("Statistics/UseCustomFont"), useCustom);
        settings.setValue(QStringLiteral("Statistics/TitleFont"), storedTitle);
        settings.setValue(QStringLiteral("Statistics/LabelFont"), storedLabel);
    }
    CountingChart chart;
    if (useCustom) {
        QCOMPARE(chart.titleFont, storedTitle);
        QCOMPARE(chart.labelFont, storedLabel);
    } else {
        QCOMPARE(chart.titleFont, QFont(QStringLiteral("sans serif"), 16, QFont::Bold));
        QCOMPARE(chart.labelFont, QFont(QStringLiteral("sans serif"), 12, QFont::Normal));
    }
    QCOMPARE(chart.legendFont, chart.labelFont);
    QSettings().clear();
}

QTEST_MAIN(TstCVChartGraphicsItem)
#include "tst_cvchartgraphicsitem.moc"
