#include "cvlineseriesitem_p.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>

namespace {

void appendDistinct(QPolygonF &polygon, const QPointF &p)
{
    if (polygon.isEmpty() || polygon.last() != p)
        polygon.append(p);
}

} // namespace

CVLineSeriesItem::CVLineSeriesItem(const QVector<QPointF> &points, Mode mode,
                                   const QTransform &toChart, double xMin, double xMax,
                                   double baseline, QGraphicsItem *parent)
    : QGraphicsItem(parent)
    , data(points)
    , drawMode(mode)
    , toChart(toChart)
    , xMin(xMin)
    , xMax(xMax)
    , baseline(baseline)
{
    QRectF dataBounds;
    bool any = false;
    double left = 0, right = 0, bottom = 0, top = 0;
    for (const QPointF &p : qAsConst(data)) {
        if (!usable(p) || !std::isfinite(p.y()))
            continue;
        if (!any) {
            left = right = p.x();
            bottom = top = p.y();
            any = true;
        }
        left = qMin(left, p.x());
        right = qMax(right, p.x());
        bottom = qMin(bottom, p.y());
        top = qMax(top, p.y());
    }
    if (any) {
        if (drawMode == Area) {
            bottom = qMin(bottom, baseline);
            top = qMax(top, baseline);
        }
        dataBounds = QRectF(QPointF(left - xMin, bottom), QPointF(right - xMin, top));
        bounds = toChart.mapRect(dataBounds);
    }
}

bool CVLineSeriesItem::usable(const QPointF &p) const
{
    return std::isfinite(p.x()) && p.x() >= xMin && p.x() <= xMax;
}

void CVLineSeriesItem::setPen(const QPen &pen)
{
    prepareGeometryChange();
    linePen = pen;
    shapeValid = false;
    update();
}

void CVLineSeriesItem::setBrush(const QBrush &brush)
{
    fillBrush = brush;
    update();
}

QVector<QVector<CVLineSeriesItem::Column>>
CVLineSeriesItem::columnRuns(const QTransform &toDevice) const
{
    QVector<QVector<Column>> runs;
    const QTransform dataToDevice = toChart * toDevice;
    // Pixel columns only exist where the device x depends on the data x alone; elsewhere
    // every point stands alone.
    const bool reduce = dataToDevice.type() <= QTransform::TxScale;
    const double scaleX = dataToDevice.m11();
    const double shiftX = dataToDevice.dx();
    double alone = 0;

    QVector<Column> run;
    for (const QPointF &p : data) {
        if (!usable(p))
            continue;
        if (!std::isfinite(p.y())) {
            if (!run.isEmpty())
                runs.append(run);
            run.clear();
            continue;
        }
        const QPointF d(p.x() - xMin, p.y());
        const double column = reduce ? std::floor(d.x() * scaleX + shiftX) : (alone += 2);
        if (!run.isEmpty() && run.last().index == column) {
            Column &c = run.last();
            c.last = d;
            if (d.y() < c.low.y())
                c.low = d;
            if (d.y() > c.high.y())
                c.high = d;
        } else {
            run.append(Column{ column, d, d, d, d });
        }
    }
    if (!run.isEmpty())
        runs.append(run);
    return runs;
}

QVector<CVLineSeriesItem::Bounds> CVLineSeriesItem::runBounds(const QTransform &toDevice) const
{
    QVector<Bounds> all;
    for (const QVector<Column> &run : columnRuns(toDevice)) {
        Bounds b;
        for (int i = 0; i < run.size(); ++i) {
            const Column &c = run.at(i);
            // Neighbouring columns share one span; across a wider step both bounds follow the
            // line itself from the last point before it to the first after it.
            if (i == 0 || c.index != run.at(i - 1).index + 1) {
                if (i > 0) {
                    appendDistinct(b.upper, run.at(i - 1).last);
                    appendDistinct(b.lower, run.at(i - 1).last);
                }
                appendDistinct(b.upper, c.first);
                appendDistinct(b.lower, c.first);
            }
            appendDistinct(b.upper, c.high);
            appendDistinct(b.lower, c.low);
        }
        appendDistinct(b.upper, run.last().last);
        appendDistinct(b.lower, run.last().last);
        all.append(b);
    }
    return all;
}

QVector<QPolygonF> CVLineSeriesItem::outlines(const QTransform &toDevice) const
{
    QVector<QPolygonF> polygons;
    for (const Bounds &b : runBounds(toDevice)) {
        QPolygonF polygon = b.upper;
        for (int i = b.lower.size() - 1; i >= 0; --i)
            polygon.append(b.lower.at(i));
        polygons.append(toChart.map(polygon));
    }
    return polygons;
}

QVector<QPolygonF> CVLineSeriesItem::areas(const QTransform &toDevice) const
{
    QVector<QPolygonF> polygons;
    for (const Bounds &b : runBounds(toDevice)) {
        QPolygonF polygon;
        polygon.append(QPointF(b.upper.first().x(), baseline));
        polygon += b.upper;
        polygon.append(QPointF(b.upper.last().x(), baseline));
        polygons.append(toChart.map(polygon));
    }
    return polygons;
}

QRectF CVLineSeriesItem::boundingRect() const
{
    const qreal margin = linePen.style() == Qt::NoPen ? 1 : linePen.widthF() / 2 + 1;
    return bounds.adjusted(-margin, -margin, margin, margin);
}

QPainterPath CVLineSeriesItem::shape() const
{
    if (!shapeValid) {
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        const QVector<QPolygonF> polygons = drawMode == Area ? areas(QTransform())
                                                             : outlines(QTransform());
        for (const QPolygonF &polygon : polygons)
            path.addPolygon(polygon);
        path.addPath(QPainterPathStroker(linePen).createStroke(path));
        cachedShape = path;
        shapeValid = true;
    }
    return cachedShape;
}

void CVLineSeriesItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QTransform toDevice = painter->worldTransform();
    painter->setPen(linePen);
    if (drawMode == Area) {
        painter->setBrush(fillBrush);
        for (const QPolygonF &area : areas(toDevice))
            painter->drawPolygon(area, Qt::WindingFill);
    }
    // The spans of dense columns are filled in the line's colour, then outlined by its pen.
    painter->setBrush(linePen.brush());
    for (const QPolygonF &outline : outlines(toDevice))
        painter->drawPolygon(outline, Qt::WindingFill);
}
