#include "cvbubblechartgraphicsitem.h"

#include "chartgeometry_p.h"
#include "cvgraphicslinkitem.h"

#include <QFontMetrics>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QLocale>

#include <cmath>

namespace {

double finiteOrZero(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

} // namespace

CVBubbleChartGraphicsItem::CVBubbleChartGraphicsItem(QGraphicsItem *parent,
                                                     QGraphicsScene *scene)
    : CVChartGraphicsItem(parent, scene)
    , xMax(0)
    , yMax(0)
    , volumeMax(0)
    , xTickStep(0)
    , yTickStep(0)
    , xFormat(NoPrefixBelowUnit)
    , yFormat(NoPrefixBelowUnit)
{
}

int CVBubbleChartGraphicsItem::pageCount() const
{
    return 1;
}

int CVBubbleChartGraphicsItem::currentPage() const
{
    return 0;
}

bool CVBubbleChartGraphicsItem::isEmpty() const
{
    return bubbleList.isEmpty();
}

int CVBubbleChartGraphicsItem::type() const
{
    return Type;
}

void CVBubbleChartGraphicsItem::setGeometry(const QRectF &rect)
{
    SimpleLayoutGraphics::setGeometry(rect);
    scheduleGenerate();
}

void CVBubbleChartGraphicsItem::setCurrentPage(int, bool)
{
}

void CVBubbleChartGraphicsItem::addBubble(const Bubble &bubble)
{
    Bubble b = bubble;
    b.x = finiteOrZero(b.x);
    b.y = finiteOrZero(b.y);
    b.volume = finiteOrZero(b.volume);
    bubbleList.append(b);
    updateScale(b);
}

void CVBubbleChartGraphicsItem::setXAxisLabel(const QString &label)
{
    xLabel = label;
    scheduleGenerate();
}

void CVBubbleChartGraphicsItem::setYAxisLabel(const QString &label)
{
    yLabel = label;
    scheduleGenerate();
}

void CVBubbleChartGraphicsItem::setXUnit(const QString &unit, bool binaryPrefixes)
{
    xUnit = unit;
    xFormat = binaryPrefixes ? NoPrefixBelowUnit | BinaryPrefixes
                             : ValueFormatFlags(NoPrefixBelowUnit);
}

void CVBubbleChartGraphicsItem::setYUnit(const QString &unit, bool binaryPrefixes)
{
    yUnit = unit;
    yFormat = binaryPrefixes ? NoPrefixBelowUnit | BinaryPrefixes
                             : ValueFormatFlags(NoPrefixBelowUnit);
}

double CVBubbleChartGraphicsItem::niceAxisStep(double value, ValueFormatFlags flags)
{
    return CVChart::niceStep(value / 2, flags & BinaryPrefixes ? 2.0 : 10.0);
}

void CVBubbleChartGraphicsItem::updateScale(const Bubble &bubble)
{
    auto widen = [](double value, ValueFormatFlags flags, double &maximum, double &step) {
        const double s = niceAxisStep(value, flags);
        if (s <= 0)
            return;
        const double m = qMax(1.0, std::ceil(value / s) * s);
        if (m > maximum) {
            maximum = m;
            step = s;
        }
    };
    widen(bubble.x, xFormat, xMax, xTickStep);
    widen(bubble.y, yFormat, yMax, yTickStep);
    volumeMax = qMax(volumeMax, bubble.volume);
}

QString CVBubbleChartGraphicsItem::formatTickValue(double value, double reference,
                                                   ValueFormatFlags flags)
{
    const double factor = reference == 0 ? 1.0 : cvUnitPrefix(reference, flags).scale;
    return QLocale().toString(value * factor, 'f', 1);
}

CVBubbleChartGraphicsItem::Legend CVBubbleChartGraphicsItem::measureLegend() const
{
    const QFontMetrics metrics(legendFont);
    Legend legend;
    for (const Bubble &bubble : bubbleList)
        legend.columnWidth = qMax(legend.columnWidth,
                                  double(metrics.horizontalAdvance(bubble.label) + 15
                                         + metrics.height() / 2));
    const double fit = (rect().width() - 20) / legend.columnWidth;
    legend.columns = fit >= 1 ? int(qMin(fit, double(bubbleList.size()))) : 1;
    legend.columns = qMax(1, legend.columns);
    legend.height = std::ceil(double(bubbleList.size()) / legend.columns)
        * metrics.lineSpacing();
    return legend;
}

void CVBubbleChartGraphicsItem::drawLegend(const Legend &legend, double y)
{
    const QRectF r = rect();
    const QFontMetrics metrics(legendFont);
    const int hg = metrics.height();
    const double x0 = r.x() + r.width() / 2 - legend.columns * legend.columnWidth / 2;
    if (CVChart::legendFramed(legendBorderPen, legendBackground))
        y += 10;
    QGraphicsPathItem *frame = CVChart::addLegendFrame(
        this, QRectF(x0 - 10, y - 10, legend.columns * legend.columnWidth + 20,
                     legend.height + 20),
        legendBorderPen, legendBackground);

    double x = x0;
    for (int i = 0; i < bubbleList.size(); ++i) {
        CVChart::addLegendSwatch(frame, QRectF(x, y + hg / 4, hg / 2, hg / 2), paletteColor(i));
        auto *entry = new CVGraphicsLinkItem(QString(), bubbleList.at(i).label, frame);
        entry->setFont(legendFont);
        entry->setBrush(legendTextColor);
        entry->setPos(x + hg / 2 + 5, y);
        entry->setZValue(3);
        if ((i + 1) % legend.columns == 0) {
            x = x0;
            y += metrics.lineSpacing();
        } else {
            x += legend.columnWidth;
        }
    }
}

void CVBubbleChartGraphicsItem::generate(bool)
{
    deleteChildItems();
    if (bubbleList.isEmpty() || (xMax == 0 && xTickStep == 0)
        || (yMax == 0 && yTickStep == 0)) {
        showNoDataPlaceholder();
        return;
    }

    const QRectF r = rect();
    const QFontMetrics label(labelFont);
    const int hl = label.height();
    const int ht = QFontMetrics(titleFont).height();
    const QVector<double> xTicks = CVChart::boundedTicks(0, xMax, xTickStep);
    const QVector<double> yTicks = CVChart::boundedTicks(0, yMax, yTickStep);

    double left = r.x();
    double top = r.y() + hl / 2;
    double width = r.width() - hl / 2;
    double height = r.height() - hl / 2;
    double xLabelsHeight = 0;
    for (double t : xTicks) {
        xLabelsHeight = qMax(xLabelsHeight, CVChart::rotatedHeight(
            label.horizontalAdvance(formatTickValue(t, xMax, xFormat)), hl, -45));
    }
    height -= 6 + xLabelsHeight;
    int yLabelsWidth = 0;
    for (double t : yTicks)
        yLabelsWidth = qMax(yLabelsWidth,
                            label.horizontalAdvance(formatTickValue(t, yMax, yFormat)));
    left += yLabelsWidth;
    width -= yLabelsWidth;
    if (!yLabel.isEmpty() || !yUnit.isEmpty()) {
        left += ht + 10;
        width -= ht + 10;
    }
    if (!xLabel.isEmpty() || !xUnit.isEmpty())
        height -= ht + 10;
    const Legend legend = measureLegend();
    height -= legend.height + 10;
    plot = QRectF(left, top, width, height);
    const double bottom = top + height;

    auto mapX = [&](double x) { return left + x * width / xMax; };
    auto mapY = [&](double y) { return bottom - y * height / yMax; };
    // Without any positive volume every bubble takes the smallest size.
    const double sizeFactor = volumeMax > 0 ? qMin(width, height) / (5 * volumeMax) : 0.0;

    for (double t : xTicks) {
        const double x = mapX(t);
        CVChart::addLine(this, QLineF(x, top, x, bottom), gridPen, 2);
        CVChart::addLine(this, QLineF(x, bottom, x, bottom + 6), axisPen);
        const QString text = formatTickValue(t, xMax, xFormat);
        QGraphicsSimpleTextItem *item = CVChart::addLabel(this, text, labelFont, labelColor,
                                                          QPointF());
        CVChart::endTextAt(item, label.horizontalAdvance(text), QPointF(x, bottom + 6), -45);
    }

    int band = 0;
    for (double t : yTicks) {
        const double y = mapY(t);
        const double bandTop = mapY(qMin(t + yTickStep, yMax));
        if (bandTop < y) {
            CVChart::addBand(this, QRectF(left, bandTop, width, y - bandTop),
                             band % 2 == 0 ? evenBackground : oddBackground);
            ++band;
        }
        CVChart::addLine(this, QLineF(left, y, left + width, y), gridPen, 1);
        CVChart::addLine(this, QLineF(left, y, left - 6, y), axisPen);
        const QString text = formatTickValue(t, yMax, yFormat);
        CVChart::addLabel(this, text, labelFont, labelColor,
                          QPointF(left - label.horizontalAdvance(text) - 10, y - hl / 2.0));
    }

    const QString xCaption = CVChart::axisCaption(xLabel, cvUnitPrefix(xMax, xFormat).text,
                                                  xUnit);
    if (!xCaption.isEmpty()) {
        QGraphicsTextItem *item = CVChart::addCaption(this, xCaption, titleFont, titleColor,
                                                      width, true);
        item->setPos(r.x(), bottom + 16 + xLabelsHeight);
    }
    const QString yCaption = CVChart::axisCaption(yLabel, cvUnitPrefix(yMax, yFormat).text,
                                                  yUnit);
    if (!yCaption.isEmpty()) {
        QGraphicsTextItem *item = CVChart::addCaption(this, yCaption, titleFont, titleColor,
                                                      height, true);
        item->setPos(r.x(), bottom);
        item->setRotation(270);
    }

    drawFrame(left, top, width, height, false);
    drawLegend(legend, r.y() + r.height() - legend.height - 2);

    auto *container = new QGraphicsRectItem(plot, this);
    container->setPen(Qt::NoPen);
    container->setZValue(300);
    container->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
    for (int i = 0; i < bubbleList.size(); ++i) {
        const Bubble &bubble = bubbleList.at(i);
        const double diameter = qMax(1.0, bubble.volume * sizeFactor);
        auto *ellipse = new QGraphicsEllipseItem(
            QRectF(mapX(bubble.x) - diameter / 2, mapY(bubble.y) - diameter / 2, diameter,
                   diameter),
            container);
        ellipse->setToolTip(CVChart::plainToolTip(bubble.label));
        ellipse->setPen(QPen(paletteColor(i), 1));
        ellipse->setBrush(paletteColor(i));
        ellipse->setZValue(300);
    }
}
