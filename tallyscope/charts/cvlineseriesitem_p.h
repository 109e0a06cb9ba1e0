#ifndef CVLINESERIESITEM_P_H
#define CVLINESERIESITEM_P_H

#include <QBrush>
#include <QGraphicsItem>
#include <QPainterPath>
#include <QPen>
#include <QTransform>
#include <QVector>

// One series of a line chart, drawn as a line or as the area under it. It keeps the series'
// points (shared, not copied) and at paint time draws only what the device can show: the
// points that fall into one pixel column become the span from their lowest to their highest,
// so a series of any length costs a few vertices per pixel column. A y that is not a finite
// number breaks the line; points outside the x range are left out.
class CVLineSeriesItem : public QGraphicsItem
{
public:
    enum Mode { Line, Area };
    enum { Type = UserType + 32 };

    // toChart maps (x - xMin, y) into the parent's coordinates; baseline is the data y that an
    // area is closed down to.
    CVLineSeriesItem(const QVector<QPointF> &points, Mode mode, const QTransform &toChart,
                     double xMin, double xMax, double baseline, QGraphicsItem *parent);

    void setPen(const QPen &pen);
    void setBrush(const QBrush &brush);
    QPen pen() const { return linePen; }
    QBrush brush() const { return fillBrush; }
    Mode mode() const { return drawMode; }
    const QVector<QPointF> &points() const { return data; }

    // For a device transform (parent coordinates to device), one closed polygon per unbroken
    // run of points, in parent coordinates: the run's highest points per pixel column forward
    // and its lowest back, which filled and outlined with the pen covers what the line covers.
    QVector<QPolygonF> outlines(const QTransform &toDevice) const;
    // The areas under each run, closed down to the baseline.
    QVector<QPolygonF> areas(const QTransform &toDevice) const;

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget) override;

private:
    struct Column
    {
        double index;
        QPointF first;
        QPointF last;
        QPointF low;
        QPointF high;
    };
    struct Bounds
    {
        QPolygonF upper;
        QPolygonF lower;
    };

    bool usable(const QPointF &p) const;
    QVector<QVector<Column>> columnRuns(const QTransform &toDevice) const;
    // The highest and lowest points of each run, in data coordinates relative to xMin.
    QVector<Bounds> runBounds(const QTransform &toDevice) const;

    QVector<QPointF> data;
    Mode drawMode;
    QTransform toChart;
    double xMin;
    double xMax;
    double baseline;
    QPen linePen;
    QBrush fillBrush;
    QRectF bounds;
    mutable QPainterPath cachedShape;
    mutable bool shapeValid = false;
};

#endif // CVLINESERIESITEM_P_H
