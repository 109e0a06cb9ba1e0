#include "cvgraphicslinkitem.h"

#include <QGraphicsScene>
#include <QStyleOptionGraphicsItem>

CVGraphicsLinkItem::CVGraphicsLinkItem(const QString &url, const QString &text,
                                       QGraphicsItem *parent, QGraphicsScene *scene)
    : CVUrlItem()
    , QGraphicsSimpleTextItem(text, parent)
{
    if (scene && !parent)
        scene->addItem(this);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::MiddleButton);
    setUrl(url);
}

void CVGraphicsLinkItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
                               QWidget *widget)
{
    QBrush textBrush = brush();
    if (!url().isEmpty()) {
        if (!showingLink)
            plainBrush = brush();
        showingLink = true;
        textBrush = QBrush(option->palette.color(QPalette::Link));
    } else if (showingLink) {
        showingLink = false;
        textBrush = plainBrush;
    }
    if (brush() != textBrush)
        setBrush(textBrush);
    QGraphicsSimpleTextItem::paint(painter, option, widget);
}

void CVGraphicsLinkItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    handleContextMenuEvent(event);
}

void CVGraphicsLinkItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    handleMousePressEvent(event);
}

void CVGraphicsLinkItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    handleMouseReleaseEvent(event);
}
