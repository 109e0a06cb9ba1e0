// What the page builder's tests share: a Template with an SQLite run database, a script
// engine and a running run, and one Page of 600 by 800 points to parse elements into.
#ifndef PAGETESTING_H
#define PAGETESTING_H

#include "databaseaccess.h"
#include "graphicswebview.h"
#include "page.h"
#include "tasktreemodel.h"
#include "template.h"
#include "templatetesting.h"

#include <QDomDocument>
#include <QGraphicsGridLayout>
#include <QGraphicsWidget>
#include <QScriptEngine>
#include <QTemporaryDir>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>

#include <memory>

class PageFixture
{
public:
    // statements prepare the run database, one after the other.
    explicit PageFixture(const QStringList &statements = QStringList())
        : tpl(&model)
        , messages(&tpl)
    {
        tpl.databaseName = dir.filePath(QStringLiteral("run.sqlite"));
        tpl.asyncMode = false;
        tpl.openDatabase();
        for (const QString &statement : statements)
            tpl.executeQuery(statement, QStringLiteral("Fixture: "), QSourceLocation());
        tpl.database->finish();
        tpl.scriptEngine = new QScriptEngine(&tpl);
        tpl.running = true;
        tpl.url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("report.rdx")));
        page.reset(new CVReportView::Page(&tpl));
        page->setSceneRect(0, 0, 600, 800);
        page->setMargins(0, 0, 0, 0);
        messages.clear();
    }

    QGraphicsGridLayout *rootLayout() const
    {
        return static_cast<QGraphicsGridLayout *>(page->root()->layout());
    }

    // The first element of the XML text; line numbers count from the text's first line.
    QDomElement element(const QString &xml)
    {
        documents.append(QDomDocument());
        documents.last().setContent(xml);
        return documents.last().documentElement();
    }

    // One element through the dispatcher, placed in the next row of the page as the page
    // parser places it.
    QGraphicsLayoutItem *parse(const QString &xml,
                               const QPersistentModelIndex &task = QPersistentModelIndex())
    {
        QGraphicsLayoutItem *item =
            page->parseElement(element(xml), task, page->root(), rootLayout(), false);
        if (item)
            rootLayout()->addItem(item, rootLayout()->rowCount(), 0);
        return item;
    }

    // A page element through the page parser.
    void parsePage(const QString &xml,
                   const QPersistentModelIndex &task = QPersistentModelIndex())
    {
        page->parsePage(element(xml), task);
    }

    // Texts the template's messages carry at level.
    QStringList texts(CVReportView::Log::LogLevel level) const { return messages.texts(level); }

    QTemporaryDir dir;
    CVReportView::TaskTreeModel model;
    CVReportView::Template tpl;
    MessageLog messages;
    std::unique_ptr<CVReportView::Page> page;
    QList<QDomDocument> documents;
};

// The chart of a layout item, or null when the item is no chart of that class (the chart
// classes name their item type; a derived chart shares the type of its base).
template <typename Chart>
Chart *chartOf(QGraphicsLayoutItem *item)
{
    QGraphicsItem *graphics = item ? item->graphicsItem() : nullptr;
    return graphics && graphics->type() == Chart::Type ? static_cast<Chart *>(item) : nullptr;
}

// What a web view of the page shows, as plain text.
inline QString shownText(const QGraphicsLayoutItem *item)
{
    auto *view = static_cast<const CVReportView::GraphicsWebView *>(item);
    return view->page()->mainFrame()->toPlainText();
}

inline QString shownHtml(const QGraphicsLayoutItem *item)
{
    auto *view = static_cast<const CVReportView::GraphicsWebView *>(item);
    return view->page()->mainFrame()->toHtml();
}

// The texts of the elements that the CSS selector finds in a web view, in document order.
inline QStringList shownElements(const QGraphicsLayoutItem *item, const QString &selector)
{
    auto *view = static_cast<const CVReportView::GraphicsWebView *>(item);
    QStringList texts;
    const QWebElementCollection found = view->page()->mainFrame()->findAllElements(selector);
    for (const QWebElement &element : found)
        texts << element.toPlainText();
    return texts;
}

#endif
