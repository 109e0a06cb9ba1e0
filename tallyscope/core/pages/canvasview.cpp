#include "canvasview.h"

#include "page.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace CVReportView {

namespace {

const qreal zoomStep = 0.25;
const qreal minimumZoom = 0.25;
const qreal maximumZoom = 64;

} // namespace

CanvasView::CanvasView(QWidget *parent)
    : QGraphicsView(parent)
{
}

qreal CanvasView::zoom() const
{
    return transform().m11();
}

void CanvasView::setZoom(qreal factor)
{
    const qreal clamped = qBound(minimumZoom, factor, maximumZoom);
    setTransform(QTransform::fromScale(clamped, clamped));
    emit zoomChanged(clamped);
}

void CanvasView::zoomBy(int steps)
{
    setZoom(zoom() + steps * zoomStep);
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent *event)
{
    auto *page = qobject_cast<Page *>(scene());
    QGraphicsItem *item = page ? page->activatableItemAt(mapToScene(event->pos())) : nullptr;
    if (item)
        emit itemActivated(item);
    QGraphicsView::mouseDoubleClickEvent(event);
}

void CanvasView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        zoomBy(event->angleDelta().y() / 120);
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

} // namespace CVReportView
