#include "cvlinechartgraphicsitem.h"

#include "chartgeometry_p.h"

#include <QGraphicsLineItem>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

CVLineChartGraphicsItem::DataSet::DataSet(const QColor &color, const QString &title,
                                          CVLineChartGraphicsItem *chart, bool secondaryAxis)
    : chart(chart)
    , title(title)
    , color(color)
    , maximum(0)
    , minimum(0)
    , sortValue(0)
{
    if (chart)
        chart->addDataSet(this, secondaryAxis);
}

CVLineChartGraphicsItem::DataSet::~DataSet()
{
    if (chart)
        chart->removeDataSet(this);
}

void CVLineChartGraphicsItem::DataSet::setPoint(int index, double x, double y)
{
    if (index < 0)
        return;
    if (index >= points.size())
        points.resize(index + 1);
    points[index] = QPointF(x, y);
}

bool cvDataSetSortLessThan(const CVLineChartGraphicsItem::DataSet *a,
                           const CVLineChartGraphicsItem::DataSet *b)
{
    return a->sortValue < b->sortValue;
}

bool cvDataSetSortGreaterThan(const CVLineChartGraphicsItem::DataSet *a,
                              const CVLineChartGraphicsItem::DataSet *b)
{
    return a->sortValue > b->sortValue;
}

CVLineChartGraphicsItem::CVLineChartGraphicsItem(QGraphicsItem *parent, QGraphicsScene *scene)
    : CVChartGraphicsItem(parent, scene)
    , marker(nullptr)
    , markerBox(nullptr)
    , markerText(nullptr)
    , xMin(0)
    , xMax(10)
    , primaryYMin(0)
    , primaryYMax(std::nan(""))
    , secondaryYMin(0)
    , secondaryYMax(std::nan(""))
    , xStep(2)
    , primaryYStep(2)
    , secondaryYStep(2)
    , xSubTicks(1)
    , primaryYSubTicks(1)
    , secondaryYSubTicks(1)
    , primaryAxisBase2(false)
    , secondaryAxisBase2(false)
    , hoverMarkerEnabled(true)
    , seriesOrder(0)
    , penWidth(2)
    , maxMinShown(true)
{
    setFlag(ItemClipsChildrenToShape);
    setAcceptHoverEvents(true);
    buildHoverMarker();
    generate(true);
}

CVLineChartGraphicsItem::~CVLineChartGraphicsItem()
{
    setAcceptHoverEvents(false);
    clearDataSets();
}

int CVLineChartGraphicsItem::pageCount() const
{
    return 1;
}

int CVLineChartGraphicsItem::currentPage() const
{
    return 0;
}

bool CVLineChartGraphicsItem::isEmpty() const
{
    return primaryYMax == 0 && secondaryYMax == 0;
}

QString CVLineChartGraphicsItem::unit() const
{
    return primaryAxisUnit;
}

int CVLineChartGraphicsItem::type() const
{
    return Type;
}

void CVLineChartGraphicsItem::setCurrentPage(int, bool)
{
}

void CVLineChartGraphicsItem::addDataSet(DataSet *dataSet, bool secondaryAxis)
{
    (secondaryAxis ? secondary : primary).append(dataSet);
    scheduleGenerate();
}

QString CVLineChartGraphicsItem::secondaryUnit() const
{
    return secondaryAxisUnit;
}

void CVLineChartGraphicsItem::setGeometry(const QRectF &rect)
{
    SimpleLayoutGraphics::setGeometry(rect);
    scheduleGenerate();
}

QString CVLineChartGraphicsItem::formatXValue(double value) const
{
    return QLocale().toString(value, 'g', 6);
}

QString CVLineChartGraphicsItem::formatPrimaryValue(double value) const
{
    return formatXValue(value);
}

QString CVLineChartGraphicsItem::formatSecondaryValue(double value) const
{
    return formatXValue(value);
}

void CVLineChartGraphicsItem::removeDataSet(DataSet *dataSet)
{
    primary.removeAll(dataSet);
    secondary.removeAll(dataSet);
    scheduleGenerate();
}

int CVLineChartGraphicsItem::dataSetCount() const
{
    return primary.size();
}

void CVLineChartGraphicsItem::clearDataSets()
{
    while (!primary.isEmpty())
        delete primary.first();
    while (!secondary.isEmpty())
        delete secondary.first();
}

bool CVLineChartGraphicsItem::isSecondary(const DataSet *dataSet) const
{
    return secondary.contains(const_cast<DataSet *>(dataSet));
}

void CVLineChartGraphicsItem::sortDataSets()
{
    if (seriesOrder != -1 && seriesOrder != 0)
        return;
    // A NaN sort value sorts as the smallest, so that the order stays strict.
    auto key = [](const DataSet *d) {
        return std::isnan(d->sortValue) ? -std::numeric_limits<double>::infinity()
                                        : d->sortValue;
    };
    const bool ascending = seriesOrder == -1;
    auto before = [&](const DataSet *a, const DataSet *b) {
        return ascending ? key(a) < key(b) : key(a) > key(b);
    };
    std::stable_sort(primary.begin(), primary.end(), before);
    std::stable_sort(secondary.begin(), secondary.end(), before);
}

void CVLineChartGraphicsItem::groupOthers(int maxItems, const QColor &othersColor)
{
    if (maxItems <= 0)
        return;
    sortDataSets();
    for (bool onSecondary : { false, true }) {
        QList<DataSet *> &list = onSecondary ? secondary : primary;
        if (list.size() <= maxItems)
            continue;
        auto *others = new DataSet(othersColor, tr("Others"), this, onSecondary);
        while (list.size() > maxItems + 1) {
            DataSet *folded = list.at(maxItems);
            for (int j = 0; j < folded->points.size(); ++j) {
                const QPointF &p = folded->points.at(j);
                if (j < others->points.size())
                    others->points[j].ry() += p.y();
                else
                    others->setPoint(j, p.x(), p.y());
            }
            delete folded;
        }
        // Its legend shows what it really holds.
        others->maximum = 0;
        others->minimum = std::numeric_limits<double>::max();
        for (const QPointF &p : qAsConst(others->points)) {
            if (!std::isfinite(p.y()))
                continue;
            others->maximum = qMax(others->maximum, p.y());
            others->minimum = qMin(others->minimum, p.y());
        }
        others->sortValue = others->maximum;
    }
}

void CVLineChartGraphicsItem::setXRange(double min, double max, double step, int subTicks)
{
    xMin = min;
    xMax = max;
    explicitXTicks.clear();
    xSubTicks = subTicks;
    xStep = step;
    scheduleGenerate();
}

void CVLineChartGraphicsItem::setXRangeWithTicks(double min, double max,
                                                 const QList<XTick> &ticks, int subTicks)
{
    xMin = min;
    xMax = max;
    explicitXTicks = ticks;
    xSubTicks = subTicks;
    scheduleGenerate();
}

void CVLineChartGraphicsItem::setPrimaryYRange(double min, double max, double step,
                                               int subTicks)
{
    storeYRange(false, min, max, step, subTicks);
}

void CVLineChartGraphicsItem::setSecondaryYRange(double min, double max, double step,
                                                 int subTicks)
{
    storeYRange(true, min, max, step, subTicks);
}

void CVLineChartGraphicsItem::storeYRange(bool secondary, double min, double max, double step,
                                          int subTicks)
{
    (secondary ? secondaryYMin : primaryYMin) = min;
    (secondary ? secondaryYMax : primaryYMax) = max;
    (secondary ? secondaryYStep : primaryYStep) = step;
    (secondary ? secondaryYSubTicks : primaryYSubTicks) = subTicks;
    scheduleGenerate();
}

void CVLineChartGraphicsItem::setYAxis(double maximum, const QString &label, bool secondary)
{
    // An infinite maximum can be no axis either.
    if (!std::isfinite(maximum)) {
        storeYRange(secondary, 0, std::nan(""), 0, 0);
        return;
    }
    const double step = CVChart::niceStep(qMax(maximum / 2, 1.0), 10);
    double axisMaximum = std::ceil(maximum / step) * step;
    if (axisMaximum < 1)
        axisMaximum = 1;

    const QString suffix = cvUnitPrefix(axisMaximum, unitFlags(secondary)).text
        + (secondary ? secondaryAxisUnit : primaryAxisUnit);
    QString caption;
    if (suffix.isEmpty())
        caption = label;
    else if (label.isEmpty())
        caption = suffix;
    else
        caption = label + QStringLiteral(" (") + suffix + QLatin1Char(')');
    (secondary ? secondaryCaption : primaryCaption) = caption;

    storeYRange(secondary, 0, axisMaximum, step, 0);
}

void CVLineChartGraphicsItem::addGuide(const QString &label, double value, int axis)
{
    (axis == 2 ? secondaryGuides : primaryGuides).append(Guide{ label, value });
}

void CVLineChartGraphicsItem::addGuideCurve(const QString &label, const QList<QPointF> &points,
                                            int axis)
{
    (axis == 2 ? secondaryGuideCurves : primaryGuideCurves).append(GuideCurve{ label, points });
}

void CVLineChartGraphicsItem::setUnit(const QString &unit)
{
    primaryAxisUnit = unit;
}

void CVLineChartGraphicsItem::setSecondaryUnit(const QString &unit)
{
    secondaryAxisUnit = unit;
}

void CVLineChartGraphicsItem::setBase2(bool base2)
{
    primaryAxisBase2 = base2;
}

void CVLineChartGraphicsItem::setSecondaryBase2(bool base2)
{
    secondaryAxisBase2 = base2;
}

void CVLineChartGraphicsItem::setSortOrder(int order)
{
    seriesOrder = order;
}

void CVLineChartGraphicsItem::setShowMaxMin(bool show)
{
    maxMinShown = show;
}

void CVLineChartGraphicsItem::setXLabel(const QString &label)
{
    xCaption = label;
}

void CVLineChartGraphicsItem::setLineWidth(int width)
{
    penWidth = width;
}

ValueFormatFlags CVLineChartGraphicsItem::unitFlags(bool secondary) const
{
    ValueFormatFlags flags = NoPrefixBelowUnit;
    if (secondary ? secondaryAxisBase2 : primaryAxisBase2)
        flags |= BinaryPrefixes;
    return flags;
}

QPainterPath CVLineChartGraphicsItem::dataSetPath(const DataSet *dataSet) const
{
    return pointsPath(dataSet->points);
}

QPainterPath CVLineChartGraphicsItem::pointsPath(const QVector<QPointF> &points) const
{
    QPainterPath path;
    bool drawing = false;
    for (const QPointF &p : points) {
        if (!std::isfinite(p.x()) || p.x() < xMin || p.x() > xMax)
            continue;
        if (!std::isfinite(p.y())) {
            drawing = false;
            continue;
        }
        const QPointF d(p.x() - xMin, p.y());
        if (drawing)
            path.lineTo(d);
        else
            path.moveTo(d);
        drawing = true;
    }
    return path;
}
