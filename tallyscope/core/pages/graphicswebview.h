#ifndef CVREPORTVIEW_GRAPHICSWEBVIEW_H
#define CVREPORTVIEW_GRAPHICSWEBVIEW_H

#include <QGraphicsWebView>

namespace CVReportView {

// An HTML view laid out like any page item: it takes the height its contents need for the
// width the layout gives it, and never scrolls.
class GraphicsWebView : public QGraphicsWebView
{
    Q_OBJECT

public:
    explicit GraphicsWebView(QGraphicsItem *parent = nullptr);

protected:
    QSizeF sizeHint(Qt::SizeHint which, const QSizeF &constraint) const override;
};

} // namespace CVReportView

#endif
