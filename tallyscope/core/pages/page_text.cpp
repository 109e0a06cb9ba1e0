#include "page.h"
#include "page_p.h"

#include "cvsignalwaiter.h"
#include "graphicswebview.h"
#include "template.h"

#include <QTextStream>
#include <QUrl>

namespace CVReportView {

namespace {

QString serialized(const QDomNode &element)
{
    QString text;
    QTextStream stream(&text);
    element.save(stream, 0);
    stream.flush();
    return text;
}

} // namespace

QString Page::htmlDocument(const QString &body) const
{
    return PagePrivate::htmlDocumentStart(pageTemplate->styleSheet) + body
           + PagePrivate::htmlDocumentEnd();
}

GraphicsWebView *Page::createWebView(QGraphicsItem *parentItem)
{
    auto *view = new GraphicsWebView(parentItem);
    view->setContentsMargins(0, 0, 0, 0);
    return view;
}

void Page::loadHtml(GraphicsWebView *view, const QString &html)
{
    CVSignalWaiter waiter(this);
    connect(view, SIGNAL(loadFinished(bool)), &waiter, SLOT(signalReceived()));
    view->setHtml(html, QUrl());
    waiter.wait(QEventLoop::ExcludeUserInputEvents);
}

QGraphicsLayoutItem *Page::parseText(const QDomNode &element, const QPersistentModelIndex &,
                                     QGraphicsItem *parentItem)
{
    QString text = serialized(element);
    text.remove(QStringLiteral("<text>"));
    text.remove(QStringLiteral("</text>"));
    text = pageTemplate->substituteVariables(text);
    GraphicsWebView *view = createWebView(parentItem);
    registerItem(view, element);
    loadHtml(view, htmlDocument(text));
    return view;
}

QGraphicsLayoutItem *Page::parseHeading(const QDomNode &element, QGraphicsItem *parentItem)
{
    const QString tag = element.toElement().tagName();
    // Only the heading's text is shown: what variables bring in is not markup either.
    const QString text =
        pageTemplate->substituteVariables(element.toElement().text()).toHtmlEscaped();
    GraphicsWebView *view = createWebView(parentItem);
    loadHtml(view, htmlDocument(QLatin1Char('<') + tag + QLatin1Char('>') + text
                                + QStringLiteral("</") + tag + QLatin1Char('>')));
    registerItem(view, element);
    return view;
}

QGraphicsLayoutItem *Page::parseSpacer(const QDomNode &element, const QPersistentModelIndex &task,
                                       QGraphicsItem *parentItem)
{
    auto *view = static_cast<GraphicsWebView *>(parseText(element, task, parentItem));
    const QString expand =
        PagePrivate::attribute(pageTemplate, element, "expand", QStringLiteral("both"))
            .toLower()
            .trimmed();
    QSizePolicy policy = view->sizePolicy();
    if (expand == QLatin1String("vertical")) {
        policy.setVerticalPolicy(QSizePolicy::Expanding);
    } else if (expand == QLatin1String("horizontal")) {
        policy.setHorizontalPolicy(QSizePolicy::Expanding);
    } else {
        policy = QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding,
                             QSizePolicy::DefaultType);
    }
    view->setSizePolicy(policy);
    return view;
}

} // namespace CVReportView
