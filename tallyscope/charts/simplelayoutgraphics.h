#ifndef SIMPLELAYOUTGRAPHICS_H
#define SIMPLELAYOUTGRAPHICS_H

#include <QGraphicsLayoutItem>
#include <QGraphicsRectItem>

// A rectangle item that a QGraphicsLayout can place and size. Its rectangle always starts at
// (0, 0): the layout position goes into the item position, so children work in local
// coordinates.
class SimpleLayoutGraphics : public QGraphicsRectItem, public QGraphicsLayoutItem
{
public:
    explicit SimpleLayoutGraphics(QGraphicsItem *parent = nullptr,
                                  QGraphicsScene *scene = nullptr);
    ~SimpleLayoutGraphics() override;

    void setGeometry(const QRectF &rect) override;

    // These hide the QGraphicsItem functions of the same names to keep the layout geometry in
    // step with the item.
    void setPos(const QPointF &pos);
    void setPos(qreal x, qreal y);
    void setX(qreal x);
    void setY(qreal y);
    void setRect(const QRectF &rect);
    void setRect(qreal x, qreal y, qreal width, qreal height);

protected:
    QSizeF sizeHint(Qt::SizeHint which, const QSizeF &constraint = QSizeF()) const override;
};

#endif // SIMPLELAYOUTGRAPHICS_H
