#include "cvlineseriesitem_p.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>

namespace {

// Reduces the points that fall into one device pixel column to the first, lowest, highest and
// last of them, in their order: drawn as a polyline they cover the same pixels as all of them.
class ColumnReducer
{
public:
    explicit ColumnReducer(QPolygonF &out) : out(out) {}

    void add(const QPointF &p, double column)
    {
        if (count > 0 && column == currentColumn) {
            last = p;
            lastIndex = count;
            if (p.y() < low.y()) {
                low = p;
                lowIndex = count;
            }
            if (p.y() > high.y()) {
                high = p;
                highIndex = count;
            }
            ++count;
            return;
        }
        flush();
        currentColumn = column;
        first = last = low = high = p;
        lastIndex = lowIndex = highIndex = 0;
        count = 1;
    }

    void flush()
    {
        if (count == 0)
            return;
        out.append(first);
        const bool lowFirst = lowIndex < highIndex;
        const int a = lowFirst ? lowIndex : highIndex;
        const int b = lowFirst ? highIndex : lowIndex;
        if (a != 0 && a != lastIndex)
            out.append(lowFirst ? low : high);
        if (b != 0 && b != lastIndex && b != a)
            out.append(lowFirst ? high : low);
        if (lastIndex != 0)
            out.append(last);
        count = 0;
    }

private:
    QPolygonF &out;
    double currentColumn = 0;
    QPointF first, last, low, high;
    int lastIndex = 0, lowIndex = 0, highIndex = 0;
    int count = 0;
};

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

QVector<QPolygonF> CVLineSeriesItem::polygons(const QTransform &toDevice) const
{
    QVector<QPolygonF> runs;
    const QTransform dataToDevice = toChart * toDevice;
    // Pixel columns only exist where the device x depends on the data x alone.
    const bool reduce = dataToDevice.type() <= QTransform::TxScale;
    const double scaleX = dataToDevice.m11();
    const double shiftX = dataToDevice.dx();

    QPolygonF run;
    ColumnReducer reducer(run);
    auto endRun = [&]() {
        reducer.flush();
        if (run.isEmpty())
            return;
        QPolygonF mapped = toChart.map(run);
        if (drawMode == Area) {
            mapped.prepend(toChart.map(QPointF(run.first().x(), baseline)));
            mapped.append(toChart.map(QPointF(run.last().x(), baseline)));
        }
        runs.append(mapped);
        run.clear();
    };

    for (const QPointF &p : data) {
        if (!usable(p))
            continue;
        if (!std::isfinite(p.y())) {
            endRun();
            continue;
        }
        const QPointF d(p.x() - xMin, p.y());
        if (reduce)
            reducer.add(d, std::floor(d.x() * scaleX + shiftX));
        else
            run.append(d);
    }
    endRun();
    return runs;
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
        const QVector<QPolygonF> runs = polygons(QTransform());
        for (const QPolygonF &run : runs) {
            path.addPolygon(run);
            if (drawMode == Area)
                path.closeSubpath();
        }
        if (drawMode == Line)
            path = QPainterPathStroker(linePen).createStroke(path);
        cachedShape = path;
        shapeValid = true;
    }
    return cachedShape;
}

void CVLineSeriesItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(linePen);
    painter->setBrush(drawMode == Area ? fillBrush : QBrush(Qt::NoBrush));
    const QVector<QPolygonF> runs = polygons(painter->worldTransform());
    for (const QPolygonF &run : runs) {
        if (drawMode == Area)
            painter->drawPolygon(run);
        else
            painter->drawPolyline(run);
    }
}
