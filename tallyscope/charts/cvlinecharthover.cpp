// The hover marker of CVLineChartGraphicsItem and the legend texts it changes.

#include "cvlinechartgraphicsitem.h"

#include "chartgeometry_p.h"

#include <QFontMetrics>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QLocale>

#include <cmath>

namespace {

QString number(double value)
{
    return QLocale().toString(value, 'f', 1);
}

} // namespace

void CVLineChartGraphicsItem::buildHoverMarker()
{
    marker = new QGraphicsLineItem(this);
    marker->hide();
    marker->setAcceptHoverEvents(false);
    marker->setPos(1, 1);
    marker->setZValue(200);
    QPen pen(QColor(0, 0, 0, 180));
    pen.setCosmetic(true);
    marker->setPen(pen);

    markerBox = new QGraphicsRectItem(marker);
    markerBox->setAcceptHoverEvents(false);
    markerBox->setPen(QPen(QColor(128, 128, 128)));
    markerBox->setBrush(QColor(128, 128, 128, 180));

    markerText = new QGraphicsTextItem(markerBox);
    markerText->setAcceptHoverEvents(false);
    markerText->setDefaultTextColor(labelColor);
    markerText->setFont(labelFont);
    markerText->setPos(1, 1);
}

void CVLineChartGraphicsItem::setHoverMarkerEnabled(bool enabled)
{
    hoverMarkerEnabled = enabled;
    if (!enabled)
        marker->hide();
}

void CVLineChartGraphicsItem::setHoverMarkerVisible(bool visible)
{
    if (hoverMarkerEnabled)
        marker->setVisible(visible);
}

bool CVLineChartGraphicsItem::isHoverMarkerVisible() const
{
    return marker->isVisible();
}

QString CVLineChartGraphicsItem::hoverXText(double) const
{
    return QString();
}

CVUnitPrefix CVLineChartGraphicsItem::seriesPrefix(const DataSet *dataSet) const
{
    return cvUnitPrefix(dataSet->maximum, unitFlags(isSecondary(dataSet)));
}

QString CVLineChartGraphicsItem::legendText(const DataSet *dataSet, const QFontMetrics *metrics,
                                            double maxWidth) const
{
    QString text = dataSet->title;
    if (maxMinShown) {
        const CVUnitPrefix prefix = seriesPrefix(dataSet);
        const QString suffix = prefix.text
            + (isSecondary(dataSet) ? secondaryAxisUnit : primaryAxisUnit);
        if (dataSet->minimum > dataSet->maximum) {
            text = tr("%1 (No data)").arg(dataSet->title);
        } else if (dataSet->minimum != dataSet->maximum) {
            text = CVChart::fillPattern(tr("%1 (Max: %L2 %4 Min: %L3 %4)"),
                                        { dataSet->title,
                                          number(dataSet->maximum * prefix.scale),
                                          number(dataSet->minimum * prefix.scale), suffix });
        } else {
            text = CVChart::fillPattern(tr("%1 (Value: %L2 %3)"),
                                        { dataSet->title,
                                          number(dataSet->maximum * prefix.scale), suffix });
        }
    }
    if (metrics && metrics->horizontalAdvance(text) > maxWidth)
        text = CVChart::elide(text, *metrics, int(maxWidth), CVChart::KeepStart);
    return text;
}

double CVLineChartGraphicsItem::legendColumnWidth(const QFontMetrics &metrics,
                                                  const QList<DataSet *> &list) const
{
    double widest = 1;
    for (const DataSet *dataSet : list) {
        widest = qMax(widest, double(metrics.horizontalAdvance(legendText(dataSet, nullptr, 0))
                                     + 10 + metrics.height() / 2));
    }
    return widest;
}

double CVLineChartGraphicsItem::xUnitsAt(double chartX) const
{
    if (!(plot.width() > 0))
        return 0;
    return std::floor((chartX - plot.left()) * (xMax - xMin) / plot.width() + 0.5);
}

double CVLineChartGraphicsItem::snapToFiveMinutes(double seconds)
{
    const double rest = std::fmod(seconds, 300.0);
    return rest < 150 ? seconds - rest : seconds + 300 - rest;
}

double CVLineChartGraphicsItem::chartXOf(double xUnits) const
{
    if (xMax == xMin)
        return plot.left();
    return plot.left() + xUnits * plot.width() / (xMax - xMin);
}

void CVLineChartGraphicsItem::updateHover(const QPointF &pos, Qt::KeyboardModifiers modifiers)
{
    if (!marker || !marker->isVisible() || primary.isEmpty())
        return;
    if (!(plot.width() > 0) || !std::isfinite(xMax - xMin) || xMax == xMin)
        return;

    double markerX;
    if (modifiers == Qt::ShiftModifier) {
        markerX = chartXOf(snapToFiveMinutes(xUnitsAt(pos.x())));
    } else {
        const double scale = plot.width() / (xMax - xMin);
        float best = float(plot.width());
        int index = -1;
        markerX = 0;
        for (const QList<DataSet *> *list : { &primary, &secondary }) {
            for (const DataSet *dataSet : *list) {
                const QVector<QPointF> &points = dataSet->points;
                for (int k = 0; k < points.size(); ++k) {
                    const double x = plot.left() + (points.at(k).x() - xMin) * scale;
                    const float distance = float(std::fabs(pos.x() - x));
                    if (distance < best) {
                        best = distance;
                        index = k;
                        markerX = x;
                    }
                }
            }
        }
        if (index < 0)
            return;

        for (bool onSecondary : { false, true }) {
            const QList<DataSet *> &list = onSecondary ? secondary : primary;
            const QList<QGraphicsSimpleTextItem *> &items = onSecondary ? secondaryLegend
                                                                        : primaryLegend;
            for (int i = 0; i < list.size() && i < items.size(); ++i) {
                const DataSet *dataSet = list.at(i);
                if (index >= dataSet->points.size())
                    continue;
                const CVUnitPrefix prefix = seriesPrefix(dataSet);
                const QString unit = onSecondary ? secondaryAxisUnit : primaryAxisUnit;
                items.at(i)->setText(CVChart::fillPattern(
                    tr("%1: %L2 %3"),
                    { dataSet->title, number(dataSet->points.at(index).y() * prefix.scale),
                      prefix.text + unit }));
                items.at(i)->update();
            }
        }
    }

    marker->setLine(markerX, plot.bottom(), markerX, plot.top());
    markerText->setPlainText(hoverXText(markerX));
    const QRectF textRect = markerText->boundingRect();
    const double boxX = qMax(plot.left(),
                             qMin(markerX - textRect.width() / 2,
                                  plot.right() - textRect.width() - 2));
    markerBox->setRect(boxX, plot.bottom(), textRect.width() + 2, textRect.height() + 2);
    markerText->setPos(boxX, plot.bottom() + 1);
}

void CVLineChartGraphicsItem::restoreLegendTexts()
{
    const QFontMetrics metrics(labelFont);
    double primaryWidth = legendColumnWidth(metrics, primary);
    double secondaryWidth = legendColumnWidth(metrics, secondary);
    const double excess = primaryWidth + secondaryWidth - (rect().width() - 70);
    if (excess > 0) {
        primaryWidth -= excess / 2;
        secondaryWidth -= excess / 2;
    }
    const int inset = metrics.height() / 2 + 10;
    for (int i = 0; i < primary.size() && i < primaryLegend.size(); ++i)
        primaryLegend.at(i)->setText(legendText(primary.at(i), &metrics, primaryWidth - inset));
    for (int i = 0; i < secondary.size() && i < secondaryLegend.size(); ++i)
        secondaryLegend.at(i)->setText(
            legendText(secondary.at(i), &metrics, secondaryWidth - inset));
}

void CVLineChartGraphicsItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    if (primaryYMax == 0)
        return;
    // Shown first, so that the marker appears at the pointer rather than where it was last.
    setHoverMarkerVisible(true);
    updateHover(event->pos(), event->modifiers());
    lastHoverPos = event->pos();
}

void CVLineChartGraphicsItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    const QPointF moved = event->pos() - lastHoverPos;
    if (std::fabs(moved.x()) <= 1e-12 && std::fabs(moved.y()) <= 1e-12)
        return;
    if (!marker || !marker->isVisible())
        return;
    updateHover(event->pos(), event->modifiers());
    lastHoverPos = event->pos();
    event->accept();
}

void CVLineChartGraphicsItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    marker->hide();
    restoreLegendTexts();
    event->accept();
}
