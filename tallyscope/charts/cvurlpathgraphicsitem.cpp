#include "cvurlpathgraphicsitem.h"

#include <QGraphicsScene>

CVUrlPathGraphicsItem::CVUrlPathGraphicsItem(const QPainterPath &path, QGraphicsItem *parent,
                                             QGraphicsScene *scene)
    : CVUrlItem()
    , QGraphicsPathItem(path, parent)
{
    if (scene && !parent)
        scene->addItem(this);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::MiddleButton);
}

void CVUrlPathGraphicsItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    handleContextMenuEvent(event);
}

void CVUrlPathGraphicsItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    handleMousePressEvent(event);
}

void CVUrlPathGraphicsItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    handleMouseReleaseEvent(event);
}
