#ifndef CVREPORTVIEW_ZOOMCONTROL_H
#define CVREPORTVIEW_ZOOMCONTROL_H

#include <QWidget>

class QLabel;
class QSpinBox;

namespace CVReportView {

class Canvas;

// The zoom under the report page: a percentage spin box with preset levels in its context
// menu. A new value zooms the canvas; what the canvas announces is shown without firing again.
class ZoomControl : public QWidget
{
    Q_OBJECT

public:
    // The canvas is not owned.
    ZoomControl(Canvas *canvas, QWidget *parent);

    QSpinBox *spinBox() const { return zoomSpinBox; }

signals:
    void zoomChanged(qreal factor);

public slots:
    void onZoomAction();
    void onNewZoomSet(int percent);
    void onZoomChanged(qreal factor);

private:
    Canvas *const canvas;
    QLabel *zoomLabel;
    QSpinBox *zoomSpinBox;
};

} // namespace CVReportView

#endif
