#include "cvurlitem.h"

#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>

CVUrlItem::CVUrlItem()
    : QObject(nullptr)
{
}

void CVUrlItem::setUrl(const QString &url)
{
    linkUrl = url;
    linkGraphicsItem()->setCursor(url.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void CVUrlItem::handleContextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    if (linkUrl.isEmpty()) {
        event->ignore();
        return;
    }
    emit contextMenuRequest(linkUrl, event->screenPos());
    event->accept();
}

void CVUrlItem::handleMousePressEvent(QGraphicsSceneMouseEvent *event)
{
    event->setAccepted(!linkUrl.isEmpty() && event->button() != Qt::RightButton);
}

void CVUrlItem::handleMouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (linkUrl.isEmpty() || event->button() == Qt::RightButton) {
        event->ignore();
        return;
    }
    // Measured from where this same button went down, so that a middle click is a click too.
    const QPoint moved = event->screenPos() - event->buttonDownScreenPos(event->button());
    if (moved.manhattanLength() >= QApplication::startDragDistance())
        return;
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ControlModifier)) {
        emit linkActivated();
        emit linkActivated(linkUrl);
    } else {
        emit openLinkInNewTab(linkUrl);
    }
}
