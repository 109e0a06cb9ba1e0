#include "cvurlrectgraphicsitem.h"

#include <QGraphicsScene>

CVUrlRectGraphicsItem::CVUrlRectGraphicsItem(const QRectF &rect, QGraphicsItem *parent,
                                             QGraphicsScene *scene)
    : CVUrlItem()
    , QGraphicsRectItem(rect, parent)
{
    if (scene && !parent)
        scene->addItem(this);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::MiddleButton);
}

void CVUrlRectGraphicsItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    handleContextMenuEvent(event);
}

void CVUrlRectGraphicsItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    handleMousePressEvent(event);
}

void CVUrlRectGraphicsItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    handleMouseReleaseEvent(event);
}
