#include "canvasview.h"

#include "page.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace CVReportView {

namespace {

const qreal minimumZoom = 0.25;
const qreal maximumZoom = 64;
// One notch of a common mouse wheel.
const int wheelNotch = 120;

} // namespace

CanvasView::CanvasView(QWidget *parent)
    : QGraphicsView(parent)
    , zoomStep(0.25)
{
}

qreal CanvasView::clampZoom(qreal factor)
{
    if (factor < minimumZoom)
        return minimumZoom;
    if (factor > maximumZoom)
        return maximumZoom;
    return factor;
}

void CanvasView::setZoom(qreal factor)
{
    const qreal clamped = clampZoom(factor);
    setTransform(QTransform::fromScale(clamped, clamped));
    emit zoomChanged(clamped);
}

qreal CanvasView::zoom() const
{
    return transform().m11();
}

void CanvasView::zoomBy(int steps)
{
    setZoom(zoom() + steps * zoomStep);
}

void CanvasView::scrollToTopLeft()
{
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    m_topLeftPending = !isVisible();
}

void CanvasView::showEvent(QShowEvent *event)
{
    QGraphicsView::showEvent(event);
    if (m_topLeftPending)
        scrollToTopLeft();
}

void CanvasView::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    const int steps = event->angleDelta().y() / wheelNotch;
    if (steps != 0)
        zoomBy(steps);
    // Also a part of a notch: the page must not scroll while Ctrl is held.
    event->accept();
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent *event)
{
    auto *page = qobject_cast<Page *>(scene());
    QGraphicsItem *item = page ? page->activatableItemAt(mapToScene(event->pos())) : nullptr;
    if (item)
        emit itemActivated(item);
    event->accept();
}

} // namespace CVReportView
