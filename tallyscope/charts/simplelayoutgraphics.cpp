#include "simplelayoutgraphics.h"

#include <QGraphicsScene>

SimpleLayoutGraphics::SimpleLayoutGraphics(QGraphicsItem *parent, QGraphicsScene *scene)
    : QGraphicsRectItem(parent)
    , QGraphicsLayoutItem(nullptr, false)
{
    setGraphicsItem(this);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    if (scene && !parent)
        scene->addItem(this);
}

SimpleLayoutGraphics::~SimpleLayoutGraphics()
{
    setGraphicsItem(nullptr);
}

void SimpleLayoutGraphics::setGeometry(const QRectF &rect)
{
    QGraphicsRectItem::setPos(rect.topLeft());
    QGraphicsRectItem::setRect(0, 0, rect.width(), rect.height());
    QGraphicsLayoutItem::setGeometry(rect);
}

void SimpleLayoutGraphics::setPos(const QPointF &pos)
{
    QGraphicsRectItem::setPos(pos);
    QGraphicsLayoutItem::setGeometry(QRectF(pos, geometry().size()));
}

void SimpleLayoutGraphics::setPos(qreal x, qreal y)
{
    setPos(QPointF(x, y));
}

void SimpleLayoutGraphics::setX(qreal x)
{
    setPos(QPointF(x, pos().y()));
}

void SimpleLayoutGraphics::setY(qreal y)
{
    setPos(QPointF(pos().x(), y));
}

void SimpleLayoutGraphics::setRect(const QRectF &rect)
{
    QGraphicsLayoutItem::setGeometry(QRectF(pos(), rect.size()));
    QGraphicsRectItem::setRect(rect);
}

void SimpleLayoutGraphics::setRect(qreal x, qreal y, qreal width, qreal height)
{
    setRect(QRectF(x, y, width, height));
}

QSizeF SimpleLayoutGraphics::sizeHint(Qt::SizeHint which, const QSizeF &constraint) const
{
    if (which == Qt::MinimumSize || which == Qt::PreferredSize)
        return QSizeF(200, 160);
    return constraint;
}
