#include "graphicswebview.h"

#include <QDesktopServices>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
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
    // A link leads out of the report: the desktop's browser or mail program follows it, and
    // the item keeps the report's text rather than turning into the linked page. A link
    // without a scheme of its own has nowhere to go, as the document has no location.
    page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    connect(page(), &QWebPage::linkClicked, this, [](const QUrl &url) {
        static const QStringList followed{ QStringLiteral("http"), QStringLiteral("https"),
                                           QStringLiteral("ftp"), QStringLiteral("mailto") };
        if (followed.contains(url.scheme(), Qt::CaseInsensitive))
            QDesktopServices::openUrl(url);
    });
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void GraphicsWebView::paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
                            QWidget *widget)
{
    QGraphicsWebView::paint(painter, option, widget);
    if (!isSelected())
        return;
    painter->save();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(QBrush(Qt::black), 0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawRect(boundingRect());
    painter->restore();
}

void GraphicsWebView::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier) && scene())
        scene()->clearSelection();
    QGraphicsWebView::mousePressEvent(event);
}

QSizeF GraphicsWebView::sizeHint(Qt::SizeHint which, const QSizeF &constraint) const
{
    switch (which) {
    case Qt::MinimumSize:
    case Qt::PreferredSize:
        // Without a width there is nothing to lay the text out for: an invalid contents size
        // would drop the layout width, and a minimum of the size shown now would keep the
        // item from ever getting narrower (setGeometry asks exactly this).
        if (constraint.width() < 0)
            return which == Qt::MinimumSize ? QSizeF(-1, -1) : QSizeF(page()->viewportSize());
        // The contents are laid out again for the width the layout offers; as the view
        // resizes to its contents, its viewport then holds the size the text needs.
        page()->setPreferredContentsSize(QSize(int(constraint.width()), 10));
        return QSizeF(page()->viewportSize());
    case Qt::MaximumSize:
        return constraint;
    default:
        return QSizeF(-1, -1);
    }
}

} // namespace CVReportView
