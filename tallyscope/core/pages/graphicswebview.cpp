#include "graphicswebview.h"

#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>

namespace CVReportView {

GraphicsWebView::GraphicsWebView(QGraphicsItem *parent)
    : QGraphicsWebView(parent)
{
    setResizesToContents(true);
    QWebFrame *frame = page()->mainFrame();
    frame->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    frame->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
    page()->setPreferredContentsSize(QSize(200, 10));
    // The documents are the template's and the run's data: nothing in them is run or loaded
    // as a program.
    QWebSettings *webSettings = settings();
    webSettings->setAttribute(QWebSettings::JavascriptEnabled, false);
    webSettings->setAttribute(QWebSettings::PluginsEnabled, false);
    webSettings->setAttribute(QWebSettings::JavaEnabled, false);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSizeF GraphicsWebView::sizeHint(Qt::SizeHint which, const QSizeF &constraint) const
{
    // The contents are laid out again for the width the layout offers, so the height that
    // comes back is the one the text needs at that width.
    if (which == Qt::PreferredSize && constraint.width() > 0) {
        page()->setPreferredContentsSize(QSize(int(constraint.width()), 10));
        return QSizeF(constraint.width(), page()->mainFrame()->contentsSize().height());
    }
    return QGraphicsWebView::sizeHint(which, constraint);
}

} // namespace CVReportView
