#ifndef CVREPORTVIEW_CANVAS_H
#define CVREPORTVIEW_CANVAS_H

#include <QSourceLocation>
#include <QWidget>

class QGraphicsItem;

namespace CVReportView {

class CanvasView;
class Page;

// Shows one report page: passes the zoom of its view on, turns a double click on a chart or
// text into the template location of the element that made it, and offers a small menu.
class Canvas : public QWidget
{
    Q_OBJECT

public:
    explicit Canvas(QWidget *parent = nullptr);

    // The page shown; null before the first one.
    Page *page() const;
    // A null page keeps the page shown.
    void setPage(Page *page);
    qreal zoom() const;
    void setZoom(qreal factor);
    CanvasView *view() const { return canvasView; }

public slots:
    void zoomIn();
    void zoomOut();
    void onCustomContextMenuRequested(const QPoint &pos);
    void onItemActivated(QGraphicsItem *item);

signals:
    void itemExport(QGraphicsItem *item);
    void itemActivated(const QSourceLocation &location);
    void zoomChanged(qreal factor);

private:
    CanvasView *const canvasView;
};

} // namespace CVReportView

#endif
