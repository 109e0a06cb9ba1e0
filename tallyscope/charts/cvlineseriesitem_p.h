#ifndef CVLINESERIESITEM_P_H
#define CVLINESERIESITEM_P_H

#include <QBrush>
#include <QGraphicsItem>
#include <QPainterPath>
#include <QPen>
#include <QTransform>
#include <QVector>

// One series of a line chart, drawn as a line or as the area under it. It keeps the series'
// points (shared, not copied) and at paint time draws only what the device can show: of the
// points that fall into one pixel column, the first, the lowest, the highest and the last. A
// y that is not a finite number breaks the line; points outside the x range are left out.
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

    // The runs of drawable points, each reduced for pixel columns of the given device
    // transform (chart coordinates to device), in chart coordinates. Areas come closed down to
    // the baseline.
    QVector<QPolygonF> polygons(const QTransform &toDevice) const;

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget) override;

private:
    bool usable(const QPointF &p) const;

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
