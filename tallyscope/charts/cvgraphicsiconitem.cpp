#include "cvgraphicsiconitem.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>

CVGraphicsIconItem::CVGraphicsIconItem(const QIcon &icon, QGraphicsItem *parent,
                                       QGraphicsScene *scene)
    : QObject(nullptr)
    , QGraphicsPixmapItem(icon.pixmap(32, 32, QIcon::Normal, QIcon::Off), parent)
{
    if (scene && !parent)
        scene->addItem(this);
    setTransformationMode(Qt::SmoothTransformation);
    setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
}

void CVGraphicsIconItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->buttons() == Qt::LeftButton)
        emit clicked();
    QGraphicsPixmapItem::mousePressEvent(event);
}
