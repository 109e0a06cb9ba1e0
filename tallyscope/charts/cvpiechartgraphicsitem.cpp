#include "cvpiechartgraphicsitem.h"

#include "chartgeometry_p.h"
#include "cvchartscene.h"
#include "cvformatvalue.h"
#include "cvgraphicslinkitem.h"
#include "cvurlpathgraphicsitem.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGraphicsPathItem>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>

CVPieChartGraphicsItem::DataSet::DataSet(const QString &title, const QList<Slice> &slices,
                                         CVPieChartGraphicsItem *chart)
    : chart(chart)
    , title(title)
    , total(0)
    , slices(slices)
    , base2(false)
{
    for (Slice &slice : this->slices) {
        if (!(slice.value > 0) || !std::isfinite(slice.value))
            slice.value = 0;
    }
    std::stable_sort(this->slices.begin(), this->slices.end(),
                     [](const Slice &a, const Slice &b) { return a.value > b.value; });
    for (const Slice &slice : qAsConst(this->slices))
        total += slice.value;

    if (this->slices.size() > MaxSlices) {
        Slice other;
        other.name = QCoreApplication::translate("CVPieChartGraphicsItem", "Other");
        other.toolTip = QCoreApplication::translate("CVPieChartGraphicsItem", "No subitems");
        while (this->slices.size() > MaxSlices - 1)
            other.value += this->slices.takeLast().value;
        this->slices.append(other);
    }

    if (chart) {
        chart->sets.append(this);
        if (!chart->current)
            chart->current = this;
        chart->scheduleGenerate();
    }
}

CVPieChartGraphicsItem::DataSet::~DataSet()
{
    if (!chart)
        return;
    chart->sets.removeAll(this);
    if (chart->current == this)
        chart->current = chart->sets.value(0, nullptr);
    chart->scheduleGenerate();
}

CVPieChartGraphicsItem::CVPieChartGraphicsItem(QGraphicsItem *parent)
    : CVChartGraphicsItem(parent)
    , current(nullptr)
    , pageIndex(0)
{
    legendPosition = LegendRight;
    scheduleGenerate();
}

CVPieChartGraphicsItem::~CVPieChartGraphicsItem()
{
    while (!sets.isEmpty())
        delete sets.first();
}

int CVPieChartGraphicsItem::pageCount() const
{
    return sets.size();
}

int CVPieChartGraphicsItem::currentPage() const
{
    return pageIndex;
}

bool CVPieChartGraphicsItem::isEmpty() const
{
    return sets.isEmpty() || sets.first()->slices.isEmpty();
}

int CVPieChartGraphicsItem::type() const
{
    return Type;
}

void CVPieChartGraphicsItem::setGeometry(const QRectF &rect)
{
    SimpleLayoutGraphics::setGeometry(rect);
    scheduleGenerate();
}

void CVPieChartGraphicsItem::setCurrentPage(int index, bool update)
{
    index = qMax(0, qMin(index, sets.size() - 1));
    if (index != pageIndex) {
        pageIndex = index;
        current = sets.value(index, nullptr);
        if (update)
            scheduleGenerate();
        emit currentPageChanged(index);
    } else if (update) {
        scheduleGenerate();
    }
}

void CVPieChartGraphicsItem::setCurrentPage(int index)
{
    setCurrentPage(index, true);
}

QString CVPieChartGraphicsItem::sliceLabel(const DataSet *dataSet, const Slice &slice) const
{
    const double share = dataSet->total > 0 ? slice.value * 100 / dataSet->total : 0.0;
    const ValueFormatFlags flags = dataSet->base2 ? NoPrefixBelowUnit | BinaryPrefixes
                                                  : ValueFormatFlags(NoPrefixBelowUnit);
    // Slice values are counts: the fraction is dropped before the value is written.
    return QString::number(share, 'f', 1) + QStringLiteral("% ") + slice.name
        + QStringLiteral(" (")
        + cvFormatValue(std::trunc(slice.value), dataSet->unit, dataSet->total, 1, flags)
        + QLatin1Char(')');
}

void CVPieChartGraphicsItem::drawSectors(const DataSet *dataSet, const QRectF &pie)
{
    const QFontMetrics label(labelFont);
    const QPointF centre = pie.center();
    const double radius = pie.width() / 2;
    double angle = 0;
    for (int i = 0; i < dataSet->slices.size(); ++i) {
        const Slice &slice = dataSet->slices.at(i);
        // A data set that totals 0 has no shares: its sectors stay empty.
        double sweep = dataSet->total > 0 ? slice.value * 360 / dataSet->total : 0.0;
        if (angle + sweep > 360)
            sweep = 360 - angle;

        QPainterPath path;
        path.moveTo(centre);
        path.arcTo(pie, -angle, -sweep);
        path.closeSubpath();
        auto *sector = new CVUrlPathGraphicsItem(path, this);
        sector->setPen(Qt::NoPen);
        sector->setBrush(paletteColor(i));
        sector->setZValue(1);
        sector->setToolTip(CVChart::plainToolTip(sliceLabel(dataSet, slice)));
        sector->setUrl(slice.link);
        CVChart::connectLinkItem(sector, this);

        if (sweep >= 18) {
            const QString text = QString::number(slice.value * 100 / dataSet->total, 'f', 1)
                + QLatin1Char('%');
            const double middle = angle + sweep / 2;
            double x = pie.x() + radius + (radius + 10) * std::cos(qDegreesToRadians(middle)) + 1;
            double y = pie.y() + radius + (radius + 10) * std::sin(qDegreesToRadians(middle));
            const int textWidth = label.horizontalAdvance(text);
            // The label grows away from the pie in every quadrant.
            if (middle > 90 && middle <= 270)
                x -= textWidth;
            if (middle > 180)
                y -= label.height();
            CVChart::addLabel(this, text, labelFont, labelColor, QPointF(x, y));
        }
        angle += sweep;
    }
}

void CVPieChartGraphicsItem::drawLegendEntry(QGraphicsItem *frame, const DataSet *dataSet,
                                             int index, const QPointF &pos, int maxTextWidth,
                                             bool showLinks)
{
    const QFontMetrics legend(legendFont);
    const Slice &slice = dataSet->slices.at(index);
    const int half = legend.height() / 2;
    QGraphicsRectItem *swatch = CVChart::addLegendSwatch(
        frame, QRectF(pos.x(), pos.y() + legend.height() / 4, half, half), paletteColor(index));
    swatch->setZValue(1);

    QString text = sliceLabel(dataSet, slice);
    if (maxTextWidth >= 0)
        text = CVChart::elide(text, QFontMetrics(labelFont), maxTextWidth, CVChart::KeepBothEnds);
    auto *entry = new CVGraphicsLinkItem(QString(), text, frame);
    entry->setPos(pos.x() + half + 5, pos.y());
    entry->setZValue(4);
    entry->setFont(legendFont);
    entry->setToolTip(CVChart::plainToolTip(slice.toolTip));
    entry->setBrush(legendTextColor);
    if (showLinks && !slice.link.isEmpty())
        entry->setUrl(slice.link);
    CVChart::connectLinkItem(entry, this);
}

void CVPieChartGraphicsItem::generate(bool showLinks)
{
    deleteChildItems();
    if (isEmpty()) {
        showNoDataPlaceholder();
        return;
    }
    if (!current)
        return;

    const DataSet *dataSet = current;
    const int n = dataSet->slices.size();
    const QRectF r = rect();
    const QFontMetrics label(labelFont);
    const QFontMetrics legend(legendFont);
    const int w = label.horizontalAdvance(QStringLiteral("00.0%")) + 10;
    const int h = label.height() + 10;
    const int halfLegend = legend.height() / 2;
    const int ls = legend.lineSpacing();

    const int maxLabel = legendPosition == LegendRight
        ? int(r.width() * 0.5 - 2 * w - halfLegend - 20)
        : int(r.width() - halfLegend - 20);
    int textWidth = 0;
    for (const Slice &slice : dataSet->slices) {
        textWidth = qMax(textWidth, qMin(legend.horizontalAdvance(sliceLabel(dataSet, slice)),
                                         maxLabel));
        if (textWidth >= maxLabel)
            break;
    }
    // At least one unit wide, so that a chart too narrow for any text divides by no zero.
    const double entryWidth = qMax(1, textWidth + halfLegend + 10);
    const bool framed = CVChart::legendFramed(legendBorderPen, legendBackground);
    const int frameSpace = framed ? 20 : 0;

    double diameter = 0;
    int columns = 1;
    double legendHeight = 0;
    if (legendPosition == LegendRight) {
        diameter = qMin(r.width() - entryWidth - 2 * w - 10 - frameSpace, r.height() - 2 * h);
    } else if (legendPosition == LegendBottom) {
        const double fit = (r.width() - 20) / entryWidth;
        columns = qMax(1, fit >= 1 ? int(qMin(fit, double(n))) : 1);
        const float rows = std::ceil(float(n) / float(columns));
        legendHeight = int(rows * ls);
        diameter = qMin(r.height() - legendHeight - 2 * h - 25 - frameSpace,
                        r.width() - 2 * w);
    }
    diameter = qMax(0.0, diameter);
    const QRectF pie(r.x() + w, r.y() + h, diameter, diameter);
    drawSectors(dataSet, pie);

    if (legendPosition == LegendRight) {
        double top = (pie.y() + diameter - n * ls) / 2 - (framed ? 10 : 0);
        const double left = r.x() + r.width() - entryWidth;
        QGraphicsPathItem *frame = CVChart::addLegendFrame(
            this, QRectF(left - 10, top - 10, entryWidth + 20, n * ls + 20), legendBorderPen,
            legendBackground);
        for (int i = 0; i < n; ++i) {
            drawLegendEntry(frame, dataSet, i, QPointF(left, top), maxLabel, showLinks);
            top += ls;
        }
    } else if (legendPosition == LegendBottom) {
        const double left = r.x() + r.width() * 0.5 - int(columns * entryWidth) / 2;
        double top = r.y() + r.height() - legendHeight - (framed ? 10 : 0);
        QGraphicsPathItem *frame = CVChart::addLegendFrame(
            this, QRectF(left - 10, top - 10, columns * entryWidth + 20, legendHeight + 20),
            legendBorderPen, legendBackground);
        double x = left;
        int column = 0;
        for (int i = 0; i < n; ++i) {
            drawLegendEntry(frame, dataSet, i, QPointF(x, top), -1, showLinks);
            if (++column == columns) {
                column = 0;
                x = left;
                top += ls;
            } else {
                x += entryWidth + 5;
            }
        }
    }

    if (auto *chartScene = qobject_cast<CVChartScene *>(scene()))
        chartScene->setSubtitle(dataSet->title);
}
