#ifndef CVREPORTVIEW_CANVASVIEW_H
#define CVREPORTVIEW_CANVASVIEW_H

#include <QGraphicsView>

namespace CVReportView {

// The view that shows a report page: it zooms in steps of a quarter (Ctrl with the wheel)
// and reports a double click on the page's activatable item under the pointer.
class CanvasView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit CanvasView(QWidget *parent = nullptr);

    qreal zoom() const;

public slots:
    // Clamped to 0.25 ... 64; zoomChanged follows every call.
    void setZoom(qreal factor);
    void zoomBy(int steps);

signals:
    void zoomChanged(qreal factor);
    void itemActivated(QGraphicsItem *item);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};

} // namespace CVReportView

#endif
