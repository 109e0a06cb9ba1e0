// The geometry of CVBarChartGraphicsItem: axes, legend and the three bar forms.

#include "cvbarchartgraphicsitem.h"

#include "chartgeometry_p.h"
#include "cvformatvalue.h"
#include "cvgraphicslinkitem.h"
#include "cvurlrectgraphicsitem.h"

#include <QFontMetrics>
#include <QGraphicsPathItem>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>

#include <cmath>

namespace {

const QColor highlightColor(55, 77, 224);

QGraphicsRectItem *addHighlight(QGraphicsItem *parent, const QRectF &rect)
{
    auto *item = new QGraphicsRectItem(rect, parent);
    item->setPen(QPen(highlightColor));
    QColor fill = highlightColor;
    fill.setAlpha(64);
    item->setBrush(fill);
    item->setZValue(2);
    return item;
}

// The band after tick v is drawn while v lies clearly below the top.
bool bandAfter(double v, double top)
{
    return v < top && std::fabs(v - top) > 1e-12 * qMin(std::fabs(v), top);
}

} // namespace

CVBarChartGraphicsItem::LegendMeasures
CVBarChartGraphicsItem::measureLegend(const QFontMetrics &metrics) const
{
    const QRectF r = rect();
    double limit = legendPosition == LegendRight ? r.width() * 0.5 : r.width();
    limit -= metrics.height() / 2 + 20;

    double widest = 1;
    for (const QString &title : columnTitles) {
        widest = qMax(widest, qMin(double(metrics.horizontalAdvance(title)), limit));
        if (widest >= limit)
            break;
    }

    LegendMeasures legend;
    legend.entryWidth = metrics.height() * 0.5 + 15 + widest;
    if (legendPosition == LegendBottom) {
        const double fit = (r.width() - 20) / legend.entryWidth;
        legend.columns = fit >= 1 ? int(qMin(fit, double(columnTitles.size()))) : 1;
        legend.columns = qMax(1, legend.columns);
    }
    legend.height = std::ceil(double(columnTitles.size()) / legend.columns)
        * metrics.lineSpacing();
    return legend;
}

void CVBarChartGraphicsItem::drawLegend(const QFontMetrics &metrics,
                                        const LegendMeasures &legend, bool withLinks)
{
    Q_UNUSED(withLinks); // legend entries are never links
    if (columnTitles.isEmpty())
        return;
    const QRectF r = rect();
    const bool framed = legendIsFramed();
    const int half = metrics.height() / 2;
    double left;
    double top;
    double textLimit;
    if (legendPosition == LegendRight) {
        left = r.x() + r.width() - legend.entryWidth - (framed ? 10 : 0);
        top = r.y() + (r.height() - legend.height) * 0.5;
        textLimit = r.width() * 0.5 - half - 20;
    } else {
        left = r.x() + (r.width() - legend.columns * legend.entryWidth) * 0.5;
        top = r.y() + r.height() - legend.height - (framed ? 10 : 0);
        textLimit = r.width() - half - 20;
    }

    QGraphicsPathItem *frame = CVChart::addLegendFrame(
        this, QRectF(left - 10, top - 10, legend.columns * legend.entryWidth + 20,
                     legend.height + 20),
        legendBorderPen, legendBackground);

    double x = left;
    double y = top;
    int column = 0;
    for (int j = 0; j < columnTitles.size(); ++j) {
        CVChart::addLegendSwatch(frame, QRectF(x, y + metrics.height() / 4, half, half),
                                 paletteColor(j));
        QString text = columnTitles.at(j);
        if (metrics.horizontalAdvance(text) > textLimit)
            text = elideText(text, metrics, int(textLimit), KeepStart);
        auto *entry = new CVGraphicsLinkItem(QString(), text, frame);
        entry->setFont(legendFont);
        entry->setBrush(legendTextColor);
        entry->setPos(x + half + 5, y);
        entry->setZValue(3);
        CVChart::connectLinkItem(entry, this);

        if (legendPosition == LegendRight) {
            y += metrics.lineSpacing();
        } else if (++column == legend.columns) {
            column = 0;
            x = r.x() + r.width() * 0.5 - legend.columns * legend.entryWidth * 0.5;
            y += metrics.lineSpacing();
        } else {
            x += legend.entryWidth;
        }
    }
}

void CVBarChartGraphicsItem::drawCaption(double textWidth, const QPointF &pos, qreal rotation)
{
    const ValueFormatFlags flags = base2 ? NoPrefixBelowUnit | BinaryPrefixes
                                         : ValueFormatFlags(NoPrefixBelowUnit);
    const QString prefix = cvUnitPrefix(axisMaximum(), flags).text;
    const QString caption = CVChart::axisCaption(xHeader, prefix, unitText);
    if (caption.isEmpty())
        return;
    QGraphicsTextItem *item = CVChart::addCaption(this, caption, titleFont, titleColor,
                                                  textWidth, true);
    item->setPos(pos);
    item->setRotation(rotation);
}

void CVBarChartGraphicsItem::drawBand(int tickIndex, const QRectF &band)
{
    CVChart::addBand(this, band.normalized(),
                     tickIndex % 2 == 0 ? evenBackground : oddBackground, 0);
}

int CVBarChartGraphicsItem::namesWidth(const QList<Bar *> &shown, int limit) const
{
    const QFontMetrics label(labelFont);
    int widest = 0;
    for (const Bar *bar : shown)
        widest = qMax(widest, label.horizontalAdvance(bar->name) + 6);
    return qMin(widest, limit);
}

void CVBarChartGraphicsItem::reserveLegend(Plot &plot, const LegendMeasures &legend,
                                          double bottomGap) const
{
    const int framed = legendIsFramed() ? 20 : 0;
    if (legendPosition == LegendBottom) {
        plot.height -= legend.height + bottomGap + framed;
        plot.width -= QFontMetrics(labelFont).height();
    } else if (legendPosition == LegendRight) {
        plot.width -= legend.entryWidth + 10 + framed;
    }
}

CVGraphicsLinkItem *CVBarChartGraphicsItem::addNameLink(const Bar *bar, int maxWidth,
                                                        bool withLinks)
{
    const QFontMetrics label(labelFont);
    QString name = bar->name;
    if (label.horizontalAdvance(name) > maxWidth)
        name = elideText(name, label, maxWidth, KeepEnd);
    auto *link = new CVGraphicsLinkItem(withLinks ? bar->url : QString(), name, this);
    link->setToolTip(barToolTip(bar));
    link->setFont(labelFont);
    link->setBrush(labelColor);
    link->setZValue(3);
    CVChart::connectLinkItem(link, this);
    return link;
}

CVUrlRectGraphicsItem *CVBarChartGraphicsItem::addBarRect(const QRectF &rect, int column,
                                                          const QString &toolTip,
                                                          const QString &url)
{
    auto *item = new CVUrlRectGraphicsItem(rect, this);
    item->setToolTip(toolTip);
    item->setPen(Qt::NoPen);
    item->setBrush(paletteColor(column));
    item->setZValue(3);
    item->setUrl(url);
    CVChart::connectLinkItem(item, this);
    return item;
}

void CVBarChartGraphicsItem::layoutHorizontal(bool withLinks)
{
    const QRectF r = rect();
    const QFontMetrics label(labelFont);
    const int lh = label.height();
    const int th = QFontMetrics(titleFont).height();
    const double top = axisMaximum();
    const double step = niceAxisStep();
    const int s = slotThickness();
    const QList<Bar *> shown = pageBars();

    const int nameWidth = namesWidth(shown, 400);
    Plot plot = { r.x() + nameWidth, r.y(), r.width() - nameWidth, 0 };
    const QFontMetrics legendMetrics(legendFont);
    const LegendMeasures legend = measureLegend(legendMetrics);
    const QVector<double> ticks = tickValues();
    double labelsHeight = 0;
    for (double v : ticks) {
        labelsHeight = qMax(labelsHeight, CVChart::rotatedHeight(
                                              label.horizontalAdvance(formatAxisValue(v)), lh,
                                              -45));
    }
    plot.height = r.height() - labelsHeight - th - 16;
    reserveLegend(plot, legend, 10);

    auto xOf = [&](double v) { return plot.x + v * plot.width / top; };
    for (int i = 0; i < ticks.size(); ++i) {
        const double v = ticks.at(i);
        const double px = xOf(v);
        if (bandAfter(v, top))
            drawBand(i, QRectF(QPointF(px, plot.y),
                               QPointF(xOf(qMin(v + step, top)), plot.y + plot.height)));
        CVChart::addLine(this, QLineF(px, plot.y, px, plot.y + plot.height), gridPen, 1);
        if (maxLabel == 0 || v <= maxLabel) {
            const double bottom = plot.y + plot.height;
            CVChart::addLine(this, QLineF(px, bottom, px, bottom + 6), axisPen);
            const QString text = formatAxisValue(v);
            QGraphicsSimpleTextItem *tick = CVChart::addLabel(this, text, labelFont, labelColor,
                                                              QPointF());
            CVChart::endTextAt(tick, label.horizontalAdvance(text), QPointF(px, bottom + 6),
                               -45);
        }
    }

    for (int row = 0; row < shown.size(); ++row) {
        const Bar *bar = shown.at(row);
        const double rowTop = plot.y + row * s;
        const QString toolTip = barToolTip(bar);
        CVGraphicsLinkItem *link = addNameLink(bar, 394, withLinks);
        const double linkWidth = link->boundingRect().width();
        link->setPos(plot.x - 6 - linkWidth, rowTop + s / 2.0 - lh / 2);

        double end = plot.x;
        for (int j = 0; j < bar->values.size(); ++j) {
            const double v = bar->values.at(j);
            if (!std::isfinite(v))
                continue;
            const double length = qMax(1.0, v * plot.width / top);
            const double y = rowTop + 10 + j * lh;
            addBarRect(QRectF(plot.x, y, length, lh), j, toolTip, bar->url);
            const QString text = barValueText(v);
            CVChart::addLabel(this, text, labelFont, labelColor,
                              QPointF(plot.x + length + 4, y), 3);
            end = qMax(end, plot.x + length + 4 + label.horizontalAdvance(text));
        }
        if (bar->highlighted) {
            addHighlight(this, QRectF(QPointF(plot.x - 8 - linkWidth, rowTop + 5),
                                      QPointF(end + 2, rowTop + 5 + s)));
        }
    }

    drawFrame(plot.x, plot.y, plot.width, plot.height, false);
    drawCaption(r.width() - 20, QPointF(r.x() + 10, plot.y + plot.height + labelsHeight + 16),
                0);
    drawLegend(legendMetrics, legend, withLinks);
}

void CVBarChartGraphicsItem::layoutVertical(bool withLinks)
{
    const QRectF r = rect();
    const QFontMetrics label(labelFont);
    const int lh = label.height();
    const int th = QFontMetrics(titleFont).height();
    const int tw = widestTickLabel();
    const double top = axisMaximum();
    const double step = niceAxisStep();
    const int s = slotThickness();
    const QList<Bar *> shown = pageBars();

    Plot plot = { r.x() + tw + th + 20, r.y() + lh / 2, r.width() - (tw + th + 20),
                  r.height() - lh / 2 };
    plot.height -= CVChart::rotatedHeight(namesWidth(shown, 200), lh, -60);

    const QFontMetrics legendMetrics(legendFont);
    const LegendMeasures legend = measureLegend(legendMetrics);
    reserveLegend(plot, legend, 24);

    drawFrame(plot.x, plot.y, plot.width, plot.height, false);

    const QVector<double> ticks = tickValues();
    auto yOf = [&](double v) { return plot.y + plot.height - v * plot.height / top; };
    for (int i = 0; i < ticks.size(); ++i) {
        const double v = ticks.at(i);
        const double py = yOf(v);
        if (bandAfter(v, top))
            drawBand(i, QRectF(QPointF(plot.x, yOf(qMin(v + step, top))),
                               QPointF(plot.x + plot.width, py)));
        CVChart::addLine(this, QLineF(plot.x, py, plot.x + plot.width, py), gridPen, 1);
        if (maxLabel == 0 || v <= maxLabel) {
            CVChart::addLine(this, QLineF(plot.x, py, plot.x - 6, py), axisPen);
            const QString text = formatAxisValue(v);
            CVChart::addLabel(this, text, labelFont, labelColor,
                              QPointF(plot.x - label.horizontalAdvance(text) - 10,
                                      py - lh / 2));
        }
    }

    drawCaption(plot.height, QPointF(r.x(), plot.y + plot.height), 270);

    for (int slot = 0; slot < shown.size(); ++slot) {
        const Bar *bar = shown.at(slot);
        const double cx = plot.x + slot * s + s / 2.0;
        CVGraphicsLinkItem *link = addNameLink(bar, 194, withLinks);
        const QRectF nameRect = link->boundingRect();
        const QPointF anchor(cx - lh / 2, plot.y + plot.height + 6);
        CVChart::endTextAt(link, nameRect.width(), anchor, -60);
        if (bar->highlighted) {
            QGraphicsRectItem *box = addHighlight(
                this, QRectF(0, 0, nameRect.width() + 4, nameRect.height() + 4));
            CVChart::endTextAt(box, nameRect.width() + 2, anchor, -60);
        }
        if (chartType == VerticalBars)
            drawColumnGroup(plot, lh, slot, bar);
        else
            drawStackedColumn(plot, slot, bar);
    }

    drawLegend(legendMetrics, legend, withLinks);
}

void CVBarChartGraphicsItem::drawColumnGroup(const Plot &plot, int lh, int slot, const Bar *bar)
{
    const double top = axisMaximum();
    const int s = slotThickness();
    const QString toolTip = barToolTip(bar);
    for (int j = 0; j < bar->values.size(); ++j) {
        const double v = bar->values.at(j);
        if (!std::isfinite(v))
            continue;
        const double height = qMax(1.0, plot.height * v / top);
        const double x = plot.x + slot * s + 10 + j * lh;
        addBarRect(QRectF(x, plot.y + plot.height - height, lh, height), j, toolTip, bar->url);
        QGraphicsSimpleTextItem *text = CVChart::addLabel(
            this, barValueText(v), labelFont, labelColor,
            QPointF(x, plot.y + plot.height - height - 4), 3);
        text->setRotation(-90);
    }
}

void CVBarChartGraphicsItem::drawStackedColumn(const Plot &plot, int slot, const Bar *bar)
{
    const double top = axisMaximum();
    const int s = slotThickness();
    const QFontMetrics label(labelFont);
    double stacked = 0;
    for (int j = 0; j < bar->values.size(); ++j) {
        const double v = bar->values.at(j);
        if (!(v > 0) || !std::isfinite(v))
            continue;
        const double height = v * plot.height / top;
        const double segmentTop = plot.y + plot.height - stacked - height;
        stacked += height;
        const double x = plot.x + slot * s + 10;
        const QString text = barValueText(v);
        const QString title = columnTitles.value(j);

        const QString toolTip = title.isEmpty() ? text : title + QLatin1Char(' ') + text;
        addBarRect(QRectF(x, segmentTop, s - 10, height), j, CVChart::plainToolTip(toolTip),
                   bar->url);

        double textWidth = label.horizontalAdvance(text);
        const double gap = height - textWidth;
        if (gap > 0)
            textWidth = int(textWidth + qMin(gap / 2, 5.0));
        if (textWidth < height) {
            QGraphicsSimpleTextItem *item = CVChart::addLabel(
                this, text, labelFont, labelColor, QPointF(x, segmentTop + textWidth), 3);
            item->setRotation(-90);
        }
    }
}
