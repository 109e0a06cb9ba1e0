#include "cvchartgraphicsitem.h"

#include "cachedicon.h"
#include "chartgeometry_p.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsTextItem>
#include <QSettings>

namespace {

QFont settingsFont(const QSettings &settings, const QString &key, const QFont &builtIn)
{
    return settings.value(key, builtIn).value<QFont>();
}

} // namespace

CVChartGraphicsItem::CVChartGraphicsItem(QGraphicsItem *parent, QGraphicsScene *scene)
    : QObject(nullptr)
    , SimpleLayoutGraphics(parent, scene)
    , titleFont(QStringLiteral("sans serif"), 16, QFont::Bold)
    , labelFont(QStringLiteral("sans serif"), 12, QFont::Normal)
    , titleColor(Qt::black)
    , labelColor(Qt::black)
    , legendBorderPen(Qt::NoPen)
    , legendBackground(Qt::NoBrush)
    , legendTextColor(Qt::black)
    , oddBackground(Qt::NoBrush)
    , evenBackground(Qt::NoBrush)
    , gridPen(CVChart::chartPen(QColor(170, 170, 170)))
    , axisPen(CVChart::chartPen(Qt::black))
    , subtickPen(CVChart::chartPen(QColor(170, 170, 170), Qt::DashLine))
    , chartType(Lines)
    , legendPosition(LegendBottom)
{
    const QSettings settings;
    if (settings.value(QStringLiteral("Statistics/UseCustomFont"), false).toBool()) {
        titleFont = settingsFont(settings, QStringLiteral("Statistics/TitleFont"), titleFont);
        labelFont = settingsFont(settings, QStringLiteral("Statistics/LabelFont"), labelFont);
    }
    legendFont = labelFont;
    palette << QColor(230, 159, 0) << QColor(86, 180, 233) << QColor(0, 158, 115)
            << QColor(213, 94, 0) << QColor(0, 114, 178) << QColor(240, 228, 66)
            << QColor(204, 121, 167) << QColor(128, 248, 89) << QColor(89, 248, 248)
            << QColor(191, 50, 191);
    setPen(Qt::NoPen);
}

int CVChartGraphicsItem::itemCount() const
{
    return 0;
}

int CVChartGraphicsItem::totalItemCount() const
{
    return 0;
}

void CVChartGraphicsItem::setHoverMarkerVisible(bool)
{
}

bool CVChartGraphicsItem::isHoverMarkerVisible() const
{
    return true;
}

QString CVChartGraphicsItem::unit() const
{
    return QString();
}

void CVChartGraphicsItem::scheduleGenerate()
{
    if (generatePending)
        return;
    generatePending = true;
    QMetaObject::invokeMethod(this, "generate", Qt::QueuedConnection);
}

QColor CVChartGraphicsItem::paletteColor(int index) const
{
    if (palette.isEmpty())
        return Qt::gray;
    return palette.at(index % palette.size());
}

void CVChartGraphicsItem::resetSearch()
{
}

void CVChartGraphicsItem::findNext(const QString &)
{
}

void CVChartGraphicsItem::findPrevious(const QString &)
{
}

void CVChartGraphicsItem::setChartType(CVChartGraphicsItem::ChartType type)
{
    chartType = type;
    scheduleGenerate();
}

void CVChartGraphicsItem::setCurrentPage(int page)
{
    setCurrentPage(page, false);
}

void CVChartGraphicsItem::generate()
{
    // Cleared first, so that a change made while rebuilding queues the next rebuild.
    generatePending = false;
    generate(true);
}

void CVChartGraphicsItem::drawFrame(qreal x, qreal y, qreal w, qreal h, bool closed)
{
    CVChart::addLine(this, QLineF(x, y, x + w, y), gridPen, 100);
    CVChart::addLine(this, QLineF(x, y, x, y + h), axisPen, 100);
    CVChart::addLine(this, QLineF(x, y + h, x + w, y + h), axisPen, 100);
    if (closed)
        CVChart::addLine(this, QLineF(x + w, y, x + w, y + h), axisPen, 100);
}

void CVChartGraphicsItem::showNoDataPlaceholder()
{
    const qreal w = rect().width();
    const qreal h = rect().height();

    QPixmap picture = cachedIcon(QStringLiteral("column-chart.png")).pixmap(128, 128);
    if (!picture.isNull())
        picture = picture.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    auto *pictureItem = new QGraphicsPixmapItem(picture, this);
    pictureItem->setTransformationMode(Qt::SmoothTransformation);
    const QSizeF pictureSize = pictureItem->boundingRect().size();
    pictureItem->setPos((w - pictureSize.width()) / 2, (h - pictureSize.height()) / 2);

    auto *badge = new QGraphicsPixmapItem(
        cachedIcon(QStringLiteral("error.png")).pixmap(48, 48), this);
    badge->setTransformationMode(Qt::SmoothTransformation);
    badge->setZValue(2);
    const QSizeF badgeSize = badge->boundingRect().size();
    const QPointF pictureCorner = pictureItem->pos()
        + QPointF(pictureSize.width(), pictureSize.height());
    badge->setPos(pictureCorner - QPointF(badgeSize.width(), badgeSize.height()));

    auto *text = new QGraphicsTextItem(tr("No data found"), this);
    text->setFont(titleFont);
    text->setDefaultTextColor(titleColor);
    text->setPos((w - text->boundingRect().width()) / 2, pictureCorner.y() + 20);
}

void CVChartGraphicsItem::deleteChildItems(QGraphicsItem *keep)
{
    const QList<QGraphicsItem *> children = childItems();
    for (QGraphicsItem *child : children) {
        if (child != keep)
            delete child;
    }
}
