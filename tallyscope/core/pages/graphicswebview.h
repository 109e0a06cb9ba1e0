#ifndef CVREPORTVIEW_GRAPHICSWEBVIEW_H
#define CVREPORTVIEW_GRAPHICSWEBVIEW_H

#include <QGraphicsWebView>

namespace CVReportView {

// An HTML view laid out like any page item: it takes the height its contents need for the
// width the layout gives it, never scrolls, and shows a dashed frame while selected. A click
// on a web link opens it in the desktop's browser.
class GraphicsWebView : public QGraphicsWebView
{
    Q_OBJECT

public:
    explicit GraphicsWebView(QGraphicsItem *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget = nullptr) override;

protected:
    // A click clears the page's selection unless Ctrl is held.
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    QSizeF sizeHint(Qt::SizeHint which, const QSizeF &constraint) const override;
};

} // namespace CVReportView

#endif
