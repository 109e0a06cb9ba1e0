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

    // The factor brought within 0.25 ... 64.
    static qreal clampZoom(qreal factor);

    // Replaces the view transform by a scale by the clamped factor; zoomChanged follows every
    // call, also when the factor stays.
    void setZoom(qreal factor);
    qreal zoom() const;
    void zoomBy(int steps);
    // Scrolls to the scene's top left, now or, while hidden, when shown: the view would centre
    // a new scene when it is shown.
    void scrollToTopLeft();

signals:
    void itemActivated(QGraphicsItem *item);
    void zoomChanged(qreal factor);

protected:
    void wheelEvent(QWheelEvent *event) override;
    // Swallows every double click, so the page's items never see one.
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    const qreal zoomStep;
    bool m_topLeftPending = false;
};

} // namespace CVReportView

#endif
