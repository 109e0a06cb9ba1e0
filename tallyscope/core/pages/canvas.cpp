#include "canvas.h"

#include "cachedicon.h"
#include "canvasview.h"
#include "page.h"

#include <QAction>
#include <QGridLayout>
#include <QMenu>

namespace CVReportView {

Canvas::Canvas(QWidget *parent)
    : QWidget(parent)
    , canvasView(new CanvasView(this))
{
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    canvasView->setFrameShape(QFrame::NoFrame);
    canvasView->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    canvasView->setViewportUpdateMode(QGraphicsView::BoundingRectViewportUpdate);
    layout->addWidget(canvasView, 0, 0);
    canvasView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(canvasView, SIGNAL(customContextMenuRequested(QPoint)), this,
            SLOT(onCustomContextMenuRequested(QPoint)));
    connect(canvasView, SIGNAL(itemActivated(QGraphicsItem*)), this,
            SLOT(onItemActivated(QGraphicsItem*)));
    connect(canvasView, SIGNAL(zoomChanged(qreal)), this, SIGNAL(zoomChanged(qreal)));
}

Page *Canvas::page() const
{
    return qobject_cast<Page *>(canvasView->scene());
}

void Canvas::setPage(Page *page)
{
    if (page && page != canvasView->scene()) {
        canvasView->setScene(page);
        // A new page opens where it starts, with its title in view.
        canvasView->scrollToTopLeft();
    }
}

qreal Canvas::zoom() const
{
    return canvasView->zoom();
}

void Canvas::setZoom(qreal factor)
{
    canvasView->setZoom(factor);
}

void Canvas::zoomIn()
{
    canvasView->zoomBy(1);
}

void Canvas::zoomOut()
{
    canvasView->zoomBy(-1);
}

void Canvas::onCustomContextMenuRequested(const QPoint &pos)
{
    QMenu menu;
    QAction *exportAction =
        menu.addAction(cachedIcon(QStringLiteral("document_chart.png")), tr("Export graphics"));
    exportAction->setEnabled(false);
    menu.addSeparator();
    QAction *resetAction =
        menu.addAction(cachedIcon(QStringLiteral("view_1_1.png")), tr("Zoom reset"));
    QAction *chosen = menu.exec(mapToGlobal(pos));
    if (chosen == resetAction)
        setZoom(1.0);
    else if (chosen == exportAction)
        emit itemExport(nullptr);
}

void Canvas::onItemActivated(QGraphicsItem *item)
{
    Page *shown = page();
    if (!shown)
        return;
    const QUrl url = shown->templateUrl();
    emit itemActivated(QSourceLocation(url, shown->sourceLine(item), -1));
}

} // namespace CVReportView
