/*
 * Turns one page element of a report template into graphics items on this page's scene. parsePage
 * applies the page margins, walks the element's children and hands each one to parseElement, which
 * picks a handler by the lower-cased tag and returns a layout item or null; returned items are
 * stacked in rows of the root widget's grid. Chart, table, text and spacer handlers sit in a tag
 * table, headings are matched by pattern, queries and grid layouts also receive the enclosing
 * layout, and the remaining tags only act on the template. After the children, optional header and
 * footer HTML bands take their height out of the root widget's geometry.
 */
#include "page.h"
#include "page_p.h"

#include "graphicswebview.h"
#include "taskfield.h"
#include "tasktreemodel.h"
#include "template.h"

#include <QElapsedTimer>
#include <QGraphicsGridLayout>
#include <QGraphicsRectItem>
#include <QGraphicsWidget>
#include <QHash>
#include <QPen>
#include <QRegExp>
#include <QScriptEngine>
#include <QScriptValue>
#include <QWebPage>

namespace CVReportView {

using PagePrivate::attribute;

namespace {

// True when the template lists this tag, compared without case, among its element names; only such
// elements are given a task row from getAssociatedTask, and the rest keep an invalid index.
bool hasTaskRow(const Template *tpl, const QDomElement &element)
{
    return tpl->elementNames.contains(element.tagName(), Qt::CaseInsensitive);
}

// The parsers of the elements that draw one item from the element, its task row and the
// parent item, by lower-cased tag.
typedef QGraphicsLayoutItem *(Page::*ItemParser)(const QDomNode &, const QPersistentModelIndex &,
                                                 QGraphicsItem *);

// Built once, on first use, as a function-local static; its keys are lower-case, so callers must
// lower the tag before the lookup, as parseElement does.
const QHash<QString, ItemParser> &itemParsers()
{
    static const QHash<QString, ItemParser> parsers = {
        { QStringLiteral("table"), &Page::parseTable },
        { QStringLiteral("graph"), &Page::parseGraph },
        { QStringLiteral("barchart"), &Page::parseBarChart },
        { QStringLiteral("piechart"), &Page::parsePieChart },
        { QStringLiteral("text"), &Page::parseText },
        { QStringLiteral("percentbarchart"), &Page::parsePercentBarChart },
        { QStringLiteral("bubblechart"), &Page::parseBubbleChart },
        { QStringLiteral("spacer"), &Page::parseSpacer },
    };
    return parsers;
}

} // namespace

// Parses the whole page under the given task: the task is marked started first and finished with
// the timer at the end, even when the template stops running partway.
void Page::parsePage(const QDomNode &page, const QPersistentModelIndex &task)
{
    const QDomElement pageElement = page.toElement();
    const int line = page.lineNumber();
    setTaskField(task, CV::TaskFieldStatus, pageTemplate->tasks->startedText);
    QElapsedTimer timer;
    timer.start();
    pageTemplate->log(QStringLiteral("Start parsing page..."), Log::Verbose, line, -1);

    // The current margins are read first, so any margin that parseMargins leaves alone keeps its
    // present value.
    qreal left, right, top, bottom;
    margins(&left, &right, &top, &bottom);
    parseMargins(pageElement, &left, &right, &top, &bottom);
    setMargins(left, right, top, bottom);

    // The root widget's layout is taken to be a grid and is cast without a check.
    auto *grid = static_cast<QGraphicsGridLayout *>(rootWidget->layout());
    int row = 0;
    // Clearing the template's running flag stops the walk between two children, but the header,
    // footer and task finish below still run.
    for (QDomNode node = page.firstChild(); !node.isNull() && pageTemplate->running;
         node = node.nextSibling()) {
        // Text, comment and other non-element nodes are skipped and take no row.
        if (!node.isElement())
            continue;
        const QDomElement element = node.toElement();
        QPersistentModelIndex elementTask;
        if (hasTaskRow(pageTemplate, element))
            elementTask = pageTemplate->getAssociatedTask(element).second;
        QGraphicsLayoutItem *item = parseElement(element, elementTask, rootWidget, grid, false);
        // Elements that draw nothing, such as variables or scripts, return null, so row only
        // advances for real items and the grid has no empty rows: a variable, then a table, then a
        // graph fills rows 0 and 1.
        if (item)
            grid->addItem(item, row++, 0, 1, 1);
    }

    pageTemplate->log(QStringLiteral("Done parsing page."), Log::Verbose, line, -1);
    pageTemplate->log(QStringLiteral("Layout page..."), Log::Verbose, line, -1);
    const QString trueText = QStringLiteral("true");
    // A band is placed only when the template has a fragment for it and the page's hide attribute
    // is not exactly the text "true". The header goes first and moves the root widget down; the
    // footer then takes its band from the bottom of what is left, so the two never overlap.
    if (!pageTemplate->pageHeaderText.isEmpty()
        && attribute(pageTemplate, page, "hideheader", QStringLiteral("false")) != trueText)
        placeHeaderOrFooter(pageTemplate->pageHeaderText, pageTemplate->pageHeaderLine, true);
    if (!pageTemplate->pageFooterText.isEmpty()
        && attribute(pageTemplate, page, "hidefooter", QStringLiteral("false")) != trueText)
        placeHeaderOrFooter(pageTemplate->pageFooterText, pageTemplate->pageFooterLine, false);
    pageTemplate->log(QStringLiteral("Page layout done."), Log::Verbose, line, -1);

    finishTask(task, timer);
}

// Renders the fragment, after variable substitution, in a web view inside a clipping, border-less
// frame. The view starts at the root's width and a height of 10, and its height after loading
// becomes the band height h. For a root at (0, 0, 500 x 800) and a 40-high header, the root
// becomes (0, 40, 500 x 760) and the frame (0, 0, 500 x 40); a 30-high footer then puts its frame
// at y 770 and leaves the root 730 high.
void Page::placeHeaderOrFooter(const QString &fragment, int line, bool header)
{
    const QRectF g = rootWidget->geometry();
    auto *frame = new QGraphicsRectItem;
    frame->setPen(Qt::NoPen);
    frame->setFlag(QGraphicsItem::ItemClipsChildrenToShape, true);
    addItem(frame);
    GraphicsWebView *view = createWebView(frame);
    view->page()->setPreferredContentsSize(QSize(int(g.width()), 10));
    loadHtml(view, htmlDocument(pageTemplate->substituteVariables(fragment)));

    const qreal h = view->size().height();
    if (header) {
        rootWidget->setGeometry(QRectF(g.x(), g.y() + h, g.width(), g.height() - h));
        frame->setRect(g.x(), g.y(), g.width(), h);
    } else {
        rootWidget->setGeometry(QRectF(g.x(), g.y(), g.width(), g.height() - h));
        frame->setRect(g.x(), g.y() + g.height() - h, g.width(), h);
    }
    view->setPos(frame->rect().topLeft());
    // Records the fragment's template line against the view.
    itemLines.insert(view, line);
}

// Dispatches one element by its lower-cased tag, between startTask and finishTask on the element's
// task. Only headings, tag-table parsers, queries and grid layouts can return an item; every other
// branch returns null. Unknown tags are logged at verbose level and otherwise ignored.
QGraphicsLayoutItem *Page::parseElement(const QDomNode &element, const QPersistentModelIndex &task,
                                        QGraphicsItem *parentItem, QGraphicsLayoutItem *layout,
                                        bool skipVariables)
{
    QElapsedTimer timer;
    startTask(task, &timer);

    const QString tag = element.toElement().tagName().toLower();
    const auto itemParser = itemParsers().constFind(tag);
    QGraphicsLayoutItem *result = nullptr;
    // Matches exactly h followed by one digit, h0 to h9; a tag such as h10 falls through to the
    // unknown branch. This test runs before the tag-table lookup.
    if (QRegExp(QStringLiteral("h[0-9]")).exactMatch(tag))
        result = parseHeading(element, parentItem);
    else if (itemParser != itemParsers().constEnd())
        result = (this->*itemParser.value())(element, task, parentItem);
    else if (tag == QLatin1String("query"))
        result = parseQuery(element, task, parentItem, layout);
    else if (tag == QLatin1String("gridlayout"))
        result = parseGridLayout(element, task, parentItem, layout);
    else if (tag == QLatin1String("source"))
        pageTemplate->startInlineSource(element.toElement());
    else if (tag == QLatin1String("javascript"))
        parseJavascript(element);
    else if (tag == QLatin1String("variable")) {
        // parseQuery passes true here because it evaluates its own variable children once per
        // result row before it parses its children again.
        if (!skipVariables)
            parseVariable(element);
    }
    else if (tag == QLatin1String("forecast"))
        parseForecast(element.toElement(), task);
    else if (tag == QLatin1String("peakanalysis"))
        parsePeakAnalysis(element, task);
    else if (tag == QLatin1String("debug"))
        parseDebug(element);
    else
        pageTemplate->log(tr("Ignoring unknown element tag: %1").arg(tag), Log::Verbose,
                          element.lineNumber(), element.columnNumber());

    finishTask(task, timer);
    return result;
}

void Page::parseJavascript(const QDomNode &element)
{
    QScriptEngine *engine = pageTemplate->scriptEngine;
    const QScriptValue value = engine->evaluate(element.toElement().text(), QString(), 1);
    if (value.isError()) {
        const int errorLine = value.property(QStringLiteral("lineNumber")).toInt32();
        pageTemplate->log(tr("Javascript error: %1").arg(value.toString()), Log::Error,
                          element.lineNumber() + errorLine - 1, 0);
    }
}

// Defines a template variable named by the id attribute. The value attribute first has variables
// substituted, is then evaluated as script, and the string form of the result is stored, so a
// value of "1+2" is stored as "3".
void Page::parseVariable(const QDomNode &element)
{
    const QDomElement variable = element.toElement();
    const QString id = variable.attribute(QStringLiteral("id"));
    const QString substituted =
        pageTemplate->substituteVariables(variable.attribute(QStringLiteral("value")));
    const QString evaluated =
        pageTemplate->scriptEngine->evaluate(substituted, QString(), 1).toString();
    pageTemplate->log(tr("Parsing variable \"%1\", value (variable substitution): \"%2\", "
                         "value (javascript evaluation): \"%3\".")
                          .arg(id, substituted, evaluated),
                      Log::Verbose, element.lineNumber(), element.columnNumber());
    pageTemplate->addVariable(id, evaluated);
}

// Logs the script result of the value attribute. Unlike parseVariable, it evaluates first and
// substitutes variables into the result afterwards.
void Page::parseDebug(const QDomNode &element)
{
    const QString script = element.toElement().attribute(QStringLiteral("value"));
    const QString evaluated =
        pageTemplate->scriptEngine->evaluate(script, QString(), 1).toString();
    pageTemplate->log(tr("Debug: %1").arg(pageTemplate->substituteVariables(evaluated)),
                      Log::Verbose, element.lineNumber(), element.columnNumber());
}

} // namespace CVReportView
