// The rebuild of CVLineChartGraphicsItem: margins, axes, guides, series and legend.

#include "cvlinechartgraphicsitem.h"

#include "chartgeometry_p.h"
#include "cvlineseriesitem_p.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>

#include <cmath>

namespace {

const double minorTicksPerStep = 50;

QPen dashedGuidePen()
{
    QPen pen = CVChart::chartPen(Qt::red);
    pen.setStyle(Qt::DashLine);
    return pen;
}

QPen cosmeticRed()
{
    QPen pen(Qt::red);
    pen.setCosmetic(true);
    return pen;
}

// The span an axis is drawn over: an unset (NaN) or empty range is drawn as one unit, so that
// no division by zero reaches the geometry.
double drawnSpan(double min, double max)
{
    const double span = max - min;
    return std::isfinite(span) && span > 0 ? span : 1.0;
}

QTransform dataTransform(const QRectF &plot, double xSpan, double ySpan)
{
    return QTransform()
        .translate(plot.left(), plot.bottom())
        .scale(1, -1)
        .scale(plot.width() / xSpan, plot.height() / ySpan);
}

} // namespace

QVector<double> CVLineChartGraphicsItem::yTickValues(double min, double max, double step) const
{
    // From the step multiple at or below the minimum while below maximum + step.
    QVector<double> ticks;
    if (!(step > 0) || !std::isfinite(min) || !std::isfinite(max))
        return ticks;
    const double first = std::floor(min / step) * step;
    for (double t : CVChart::boundedTicks(first, max + step, step)) {
        if (t < max + step - step * 1e-9)
            ticks.append(t);
    }
    return ticks;
}

int CVLineChartGraphicsItem::widestYLabel(bool onSecondary) const
{
    const QFontMetricsF metrics(labelFont);
    double widest = 0;
    const QVector<double> ticks = onSecondary
        ? yTickValues(secondaryYMin, secondaryYMax, secondaryYStep)
        : yTickValues(primaryYMin, primaryYMax, primaryYStep);
    for (double t : ticks) {
        const QString text = onSecondary ? formatSecondaryValue(t) : formatPrimaryValue(t);
        widest = qMax(widest, metrics.horizontalAdvance(text));
    }
    return int(std::ceil(widest));
}

QList<CVLineChartGraphicsItem::XTick> CVLineChartGraphicsItem::labelledXTicks() const
{
    QList<XTick> ticks;
    if (!explicitXTicks.isEmpty()) {
        for (const XTick &tick : explicitXTicks) {
            if (xMin <= tick.position && tick.position <= xMax)
                ticks.append(tick);
        }
        return ticks;
    }
    if (!(xStep > 0))
        return ticks;
    for (double t : CVChart::boundedTicks(std::floor(xMin / xStep) * xStep, xMax, xStep)) {
        if (xMin <= t && t <= xMax)
            ticks.append(XTick{ t, formatXValue(t) });
    }
    return ticks;
}

CVLineChartGraphicsItem::LegendLayout CVLineChartGraphicsItem::measureLegend() const
{
    const QRectF r = rect();
    const QFontMetrics metrics(legendFont);
    const double ls = QFontMetricsF(labelFont).lineSpacing();
    LegendLayout layout;
    layout.primaryWidth = legendColumnWidth(metrics, primary);
    layout.secondaryWidth = legendColumnWidth(metrics, secondary);
    if (secondary.isEmpty()) {
        const double fit = (r.width() - 20) / layout.primaryWidth;
        layout.primaryColumns = qBound(1, fit >= 1 ? int(qMin(fit, 1e6)) : 1,
                                       qMax(1, primary.size()));
        layout.primaryHeight = ls * std::ceil(double(primary.size()) / layout.primaryColumns);
    } else {
        // With two axes both legends are one column, each entry on a row of its own.
        layout.primaryHeight = ls * primary.size();
        layout.secondaryHeight = ls * secondary.size();
    }
    layout.primaryHeight = qMin(layout.primaryHeight, 0.66 * r.height());
    layout.secondaryHeight = qMin(layout.secondaryHeight, 0.66 * r.height());
    const double excess = layout.primaryWidth + layout.secondaryWidth - (r.width() - 70);
    if (excess > 0) {
        layout.primaryWidth -= excess / 2;
        layout.secondaryWidth -= excess / 2;
    }
    return layout;
}

void CVLineChartGraphicsItem::generate(bool)
{
    const QRectF r = rect();
    const QFontMetricsF label(labelFont);
    const QFontMetricsF title(titleFont);
    const double lh = label.height();

    plot = r.adjusted(0, lh / 2, 0, 0);
    sortDataSets();
    deleteChildItems(marker);
    primaryLegend.clear();
    secondaryLegend.clear();

    if (primary.isEmpty() && secondary.isEmpty() && !std::isnan(primaryYMax)
        && primaryYMax != 0)
        return;
    if ((std::isnan(primaryYMax) && std::isnan(secondaryYMax)) || xMin == xMax
        || !std::isfinite(xMin) || !std::isfinite(xMax)) {
        showNoDataPlaceholder();
        return;
    }
    const bool twoAxes = !secondary.isEmpty();

    const LegendLayout legend = measureLegend();

    double left = 20 + widestYLabel(false);
    if (!primaryCaption.isEmpty())
        left += title.height() + 10;
    plot.setLeft(plot.left() + left);

    double right = label.height();
    if (twoAxes) {
        right = 20 + widestYLabel(true);
        if (!secondaryCaption.isEmpty())
            right += title.height() + 10;
    }
    plot.setRight(plot.right() - right);

    double labelHeight = 0;
    for (const XTick &tick : labelledXTicks()) {
        labelHeight = qMax(labelHeight, CVChart::rotatedHeight(
                                            label.horizontalAdvance(tick.label), lh, -45));
    }
    double bottom = qMax(legend.primaryHeight, legend.secondaryHeight) + 40 + labelHeight;
    if (!xCaption.isEmpty())
        bottom += title.height() + 10;
    plot.setBottom(plot.bottom() - bottom);

    if (!primaryCaption.isEmpty()) {
        QGraphicsTextItem *caption = CVChart::addCaption(this, primaryCaption, titleFont,
                                                         titleColor, plot.height(), false);
        caption->setPos(r.left(), plot.bottom());
        caption->setRotation(270);
    }
    if (twoAxes && !secondaryCaption.isEmpty()) {
        QGraphicsTextItem *caption = CVChart::addCaption(this, secondaryCaption, titleFont,
                                                         titleColor, plot.height(), false);
        caption->setPos(r.right() - caption->boundingRect().height(), plot.bottom());
        caption->setRotation(270);
    }

    const double xSpan = drawnSpan(xMin, xMax);
    const QTransform primaryMap = dataTransform(plot, xSpan,
                                                drawnSpan(primaryYMin, primaryYMax));
    const QTransform secondaryMap = dataTransform(plot, xSpan,
                                                  drawnSpan(secondaryYMin, secondaryYMax));

    drawYAxes(primaryMap, secondaryMap);
    drawGuides(primaryGuides, primaryMap, false);
    QList<QGraphicsSimpleTextItem *> curveLabels;
    drawGuideCurves(primaryGuideCurves, primaryMap, curveLabels);
    if (twoAxes) {
        drawGuides(secondaryGuides, secondaryMap, true);
        drawGuideCurves(secondaryGuideCurves, secondaryMap, curveLabels);
    }
    drawXAxis(primaryMap);
    if (!xCaption.isEmpty()) {
        QGraphicsTextItem *caption = CVChart::addCaption(this, xCaption, titleFont, titleColor,
                                                         plot.width(), false);
        caption->setPos(plot.left(), plot.bottom() + labelHeight + 16);
    }
    drawFrame(plot.left(), plot.top(), plot.width(), plot.height(), twoAxes);

    auto *container = new QGraphicsRectItem(plot, this);
    container->setPen(Qt::NoPen);
    container->setZValue(100);
    container->setFlag(ItemClipsChildrenToShape);
    drawSeries(container, primaryMap, secondaryMap);
    drawOverMaximumMarks(container, primaryMap);
    drawLegend(legend);
}

void CVLineChartGraphicsItem::drawYAxes(const QTransform &primaryMap,
                                        const QTransform &secondaryMap)
{
    const QFontMetricsF metrics(labelFont);
    const bool twoAxes = !secondary.isEmpty();
    if (twoAxes)
        CVChart::addBand(this, plot, evenBackground, 1);

    const QVector<double> ticks = yTickValues(primaryYMin, primaryYMax, primaryYStep);
    for (int k = 0; k < ticks.size(); ++k) {
        const double t = ticks.at(k);
        if (!twoAxes && t < primaryYMax) {
            const double bandTop = qMin(t + primaryYStep, primaryYMax);
            const QRectF band = primaryMap.mapRect(
                QRectF(QPointF(0, t), QPointF(xMax - xMin, bandTop)));
            CVChart::addBand(this, band, k % 2 == 1 ? oddBackground : evenBackground, 1);
        }
        if (t < primaryYMin || t > primaryYMax)
            continue;
        const double y = primaryMap.map(QPointF(0, t)).y();
        if (!twoAxes)
            CVChart::addLine(this, QLineF(plot.left(), y, plot.right(), y), gridPen, 1);
        CVChart::addLine(this, QLineF(plot.left(), y, plot.left() - 6, y), axisPen);
        const QString text = formatPrimaryValue(t);
        CVChart::addLabel(this, text, labelFont, labelColor,
                          QPointF(plot.left() - metrics.horizontalAdvance(text) - 10,
                                  y - metrics.height() / 2));
    }
    if (!twoAxes)
        return;
    for (double t : yTickValues(secondaryYMin, secondaryYMax, secondaryYStep)) {
        if (t < secondaryYMin || t > secondaryYMax)
            continue;
        const double y = secondaryMap.map(QPointF(0, t)).y();
        CVChart::addLine(this, QLineF(plot.right() + 1, y, plot.right() + 7, y), axisPen);
        CVChart::addLabel(this, formatSecondaryValue(t), labelFont, labelColor,
                          QPointF(plot.right() + 11, y - metrics.height() / 2));
    }
}

void CVLineChartGraphicsItem::drawGuides(const QList<Guide> &guides, const QTransform &map,
                                         bool onSecondary)
{
    const QFontMetricsF metrics(labelFont);
    for (const Guide &guide : guides) {
        if (!std::isfinite(guide.value))
            continue;
        CVChart::addLine(this, map.map(QLineF(0, guide.value, xMax - xMin, guide.value)),
                         dashedGuidePen(), 3);
        const QPointF anchor = onSecondary
            ? map.map(QPointF(xMax - xMin, guide.value))
                + QPointF(-metrics.horizontalAdvance(guide.label) - 10, -metrics.height())
            : map.map(QPointF(0, guide.value)) + QPointF(10, -metrics.height());
        CVChart::addLabel(this, guide.label, labelFont, gridPen.color(), anchor, 3);
    }
}

void CVLineChartGraphicsItem::drawGuideCurves(const QList<GuideCurve> &curves,
                                              const QTransform &map,
                                              QList<QGraphicsSimpleTextItem *> &placed)
{
    const QFontMetricsF metrics(labelFont);
    const double labelHeight = metrics.height();
    for (const GuideCurve &curve : curves) {
        const QPainterPath path = map.map(pointsPath(curve.points.toVector()));
        auto *item = new QGraphicsPathItem(path, this);
        item->setPen(dashedGuidePen());
        item->setZValue(3);
        item->setToolTip(CVChart::plainToolTip(curve.label));
        if (path.elementCount() < 2 || !path.elementAt(1).isLineTo())
            continue;

        QGraphicsSimpleTextItem *text = CVChart::addLabel(this, curve.label, labelFont,
                                                          gridPen.color(), path.elementAt(1),
                                                          3);
        const double width = metrics.horizontalAdvance(curve.label);
        bool crowded = false;
        for (const QGraphicsSimpleTextItem *earlier : qAsConst(placed)) {
            if (std::fabs(earlier->pos().y() - text->pos().y()) <= labelHeight) {
                crowded = true;
                break;
            }
        }
        QPointF pos = text->pos() + QPointF(crowded ? plot.width() - 10 - width : 10, 0);
        if (pos.y() - labelHeight > plot.top())
            pos.ry() -= labelHeight;
        text->setPos(pos);
        placed.append(text);
    }
}

void CVLineChartGraphicsItem::drawSubTick(double x, const QTransform &map)
{
    if (x < xMin || x > xMax)
        return;
    const double dataTop = std::isfinite(primaryYMax) ? primaryYMax : primaryYMin + 1;
    CVChart::addLine(this, map.map(QLineF(x - xMin, primaryYMin, x - xMin, dataTop)),
                     subtickPen, 2);
}

void CVLineChartGraphicsItem::drawXAxis(const QTransform &primaryMap)
{
    const QFontMetricsF metrics(labelFont);
    const double dataTop = std::isfinite(primaryYMax) ? primaryYMax : primaryYMin + 1;
    auto drawTick = [&](double position, const QString &text) {
        const double x = primaryMap.map(QPointF(position - xMin, 0)).x();
        CVChart::addLine(this,
                         primaryMap.map(QLineF(position - xMin, primaryYMin, position - xMin,
                                               dataTop)),
                         gridPen, 2);
        CVChart::addLine(this, QLineF(x, plot.bottom(), x, plot.bottom() + 6), axisPen);
        QGraphicsSimpleTextItem *item = CVChart::addLabel(this, text, labelFont, labelColor,
                                                          QPointF());
        CVChart::endTextAt(item, metrics.horizontalAdvance(text),
                           QPointF(x, plot.bottom() + 6), -45);
    };
    // Minor ticks stay few however small their distance or large the range.
    int minorBudget = CVChart::MaxMinorTicks;
    auto subTick = [&](double x) {
        if (minorBudget-- > 0)
            drawSubTick(x, primaryMap);
    };

    if (!explicitXTicks.isEmpty()) {
        for (const XTick &tick : explicitXTicks) {
            if (xMin <= tick.position && tick.position <= xMax)
                drawTick(tick.position, tick.label);
        }
        double minor = 0;
        for (int i = 0; i + 1 < explicitXTicks.size(); ++i) {
            const double from = explicitXTicks.at(i).position;
            const double to = explicitXTicks.at(i + 1).position;
            if (from == to)
                continue;
            if (minor == 0)
                minor = (to - from) / (qMax(0, xSubTicks) + 1);
            if (!(minor > 0) || !std::isfinite(minor))
                break;
            for (int k = 1; k <= minorTicksPerStep && from + k * minor < to; ++k)
                subTick(from + k * minor);
        }
        if (minor > 0 && std::isfinite(minor)) {
            const double first = explicitXTicks.first().position;
            const double last = explicitXTicks.last().position;
            for (int k = 1; first - k * minor > xMin && minorBudget > 0; ++k)
                subTick(first - k * minor);
            for (int k = 1; last + k * minor < xMax && minorBudget > 0; ++k)
                subTick(last + k * minor);
        }
        return;
    }

    const double step = CVChart::boundedStep(xMax - xMin, xStep, CVChart::MaxAxisTicks);
    if (!(step > 0))
        return;
    const double parts = qMin(double(qMax(0, xSubTicks)) + 1, minorTicksPerStep);
    for (double t : CVChart::boundedTicks(std::floor(xMin / step) * step, xMax, step)) {
        if (t >= xMin)
            drawTick(t, formatXValue(t));
        for (int k = 1; k < parts; ++k)
            subTick(t + k * step / parts);
    }
}

void CVLineChartGraphicsItem::drawSeries(QGraphicsItem *container, const QTransform &primaryMap,
                                         const QTransform &secondaryMap)
{
    if (chartType == StackedAreas) {
        drawStackedAreas(container, primaryMap);
        return;
    }
    if (chartType != Lines)
        return;
    int k = 0;
    for (bool onSecondary : { false, true }) {
        const QList<DataSet *> &list = onSecondary ? secondary : primary;
        const QTransform &map = onSecondary ? secondaryMap : primaryMap;
        const double baseline = onSecondary ? secondaryYMin : primaryYMin;
        for (const DataSet *dataSet : list) {
            auto *item = new CVLineSeriesItem(dataSet->points, CVLineSeriesItem::Line,
                                              map,
                                              xMin, xMax, baseline, container);
            QPen pen(QBrush(dataSet->color), penWidth, Qt::SolidLine, Qt::SquareCap,
                     Qt::BevelJoin);
            item->setPen(pen);
            item->setToolTip(CVChart::plainToolTip(dataSet->title));
            item->setZValue(100 + k++);
        }
    }
}

void CVLineChartGraphicsItem::drawStackedAreas(QGraphicsItem *container,
                                               const QTransform &primaryMap)
{
    if (primary.isEmpty())
        return;
    const int count = primary.first()->points.size();
    QVector<QVector<QPointF>> areas(primary.size());
    const double gap = std::nan("");
    for (int i = 0; i < count; ++i) {
        double sum = 0;
        for (int j = 0; j < primary.size(); ++j) {
            const QVector<QPointF> &points = primary.at(j)->points;
            if (i >= points.size())
                continue;
            const QPointF &p = points.at(i);
            if (!std::isfinite(p.x()) || p.x() < xMin || p.x() > xMax)
                continue;
            if (!std::isfinite(p.y())) {
                if (!areas[j].isEmpty() && !std::isnan(areas[j].last().y()))
                    areas[j].append(QPointF(p.x(), gap));
                continue;
            }
            sum += p.y();
            areas[j].append(QPointF(p.x(), sum));
        }
    }
    for (int j = 0; j < primary.size(); ++j) {
        const DataSet *dataSet = primary.at(j);
        auto *item = new CVLineSeriesItem(areas.at(j), CVLineSeriesItem::Area,
                                          primaryMap,
                                          xMin, xMax, primaryYMin, container);
        item->setPen(CVChart::chartPen(dataSet->color.darker(200)));
        item->setBrush(dataSet->color);
        item->setToolTip(CVChart::plainToolTip(dataSet->title));
        item->setZValue(100 - j);
    }
}

void CVLineChartGraphicsItem::drawOverMaximumMarks(QGraphicsItem *container,
                                                   const QTransform &primaryMap)
{
    const double y = primaryYMin - 1;
    for (const DataSet *dataSet : qAsConst(primary)) {
        const QVector<QPointF> &points = dataSet->points;
        if (points.isEmpty())
            continue;
        // Each mark runs from the point before the first one above the maximum to the point
        // after the last one of its run.
        QPainterPath path;
        double previousX = points.first().x();
        bool marking = false;
        double markStart = 0;
        for (const QPointF &p : points) {
            const bool above = p.y() > primaryYMax;
            if (above && !marking) {
                markStart = previousX;
                marking = true;
            } else if (!above && marking) {
                path.moveTo(markStart - xMin, y);
                path.lineTo(p.x() - xMin, y);
                marking = false;
            }
            previousX = p.x();
        }
        if (marking) {
            path.moveTo(markStart - xMin, y);
            path.lineTo(previousX - xMin, y);
        }
        if (path.isEmpty())
            continue;
        auto *item = new QGraphicsPathItem(
            primaryMap.map(path),
            container);
        item->setPen(cosmeticRed());
        item->setZValue(100);
    }
}

void CVLineChartGraphicsItem::drawLegendEntry(const DataSet *dataSet, const QPointF &pos,
                                              double textWidth, const QFontMetrics &metrics,
                                              QList<QGraphicsSimpleTextItem *> &items)
{
    const double lh = QFontMetricsF(labelFont).height();
    CVChart::addLegendSwatch(this, QRectF(pos.x(), pos.y() + lh / 4, lh / 2, lh / 2),
                             dataSet->color, 192);
    items.append(CVChart::addLabel(this, legendText(dataSet, &metrics, textWidth), legendFont,
                                   legendTextColor, QPointF(pos.x() + lh / 2 + 5, pos.y())));
}

void CVLineChartGraphicsItem::drawLegend(const LegendLayout &layout)
{
    const QRectF r = rect();
    const double ls = QFontMetricsF(labelFont).lineSpacing();

    if (secondary.isEmpty()) {
        if (primary.isEmpty())
            return;
        const QFontMetrics metrics(legendFont);
        const int columns = layout.primaryColumns;
        const double width = layout.primaryWidth;
        const double left = r.left() + (r.width() - columns * width) / 2;
        double top = r.bottom() - layout.primaryHeight - 10;
        const QRectF frameRect(left - 10, top - 5, columns * width + 20,
                               layout.primaryHeight + 10);
        QGraphicsPathItem *frame = CVChart::addLegendFrame(this, frameRect, legendBorderPen,
                                                           legendBackground);
        const double textWidth = width - (metrics.height() / 2 + 10);
        double x = left;
        for (int i = 0; i < primary.size(); ++i) {
            drawLegendEntry(primary.at(i), QPointF(x, top), textWidth, metrics, primaryLegend);
            if ((i + 1) % columns != 0) {
                x += width;
                continue;
            }
            x = left;
            top += ls;
            if (i + 1 < primary.size() && top + ls > frame->boundingRect().bottom()) {
                CVChart::addLine(this, QLineF(frameRect.bottomLeft(), frameRect.bottomRight()),
                                 cosmeticRed());
                break;
            }
        }
        return;
    }

    // Two axes: a column for each, side by side, their tops aligned.
    const QFontMetrics metrics(labelFont);
    const double lh = QFontMetricsF(labelFont).height();
    const double gap = qMax(0.0, (r.width() - 70 - (layout.primaryWidth
                                                    + layout.secondaryWidth)) / 3);
    const double top = r.bottom() - qMax(layout.primaryHeight, layout.secondaryHeight) - 10;
    struct Column
    {
        const QList<DataSet *> &list;
        QList<QGraphicsSimpleTextItem *> &items;
        double x;
        double width;
        double height;
    };
    const Column columns[] = {
        { primary, primaryLegend, r.left() + gap + 15, layout.primaryWidth,
          layout.primaryHeight },
        { secondary, secondaryLegend, r.left() + 2 * gap + layout.primaryWidth + 55,
          layout.secondaryWidth, layout.secondaryHeight },
    };
    for (const Column &column : columns) {
        if (column.list.isEmpty())
            continue;
        const QRectF frameRect(column.x - 10, top - 5, column.width + 20, column.height + 10);
        QGraphicsPathItem *frame = CVChart::addLegendFrame(this, frameRect, legendBorderPen,
                                                           legendBackground);
        double y = top;
        for (int i = 0; i < column.list.size(); ++i) {
            drawLegendEntry(column.list.at(i), QPointF(column.x, y),
                            column.width - (lh / 2 + 10), metrics, column.items);
            if (i + 1 < column.list.size() && y + ls > frame->boundingRect().bottom()) {
                CVChart::addLine(this, QLineF(frameRect.bottomLeft(), frameRect.bottomRight()),
                                 cosmeticRed());
                break;
            }
            y += ls;
        }
    }
}
