/*
 * Expands a query element. Each statement of its query attribute is run, and for every result row
 * the element's variable children are evaluated and all of its children are parsed again against
 * that row. Items drawn by the children are gathered across all rows and statements. A single item
 * is returned as it is, several are stacked in a new grid layout, and none gives null.
 */
#include "page.h"
#include "page_p.h"

#include "databaseaccess.h"
#include "taskfield.h"
#include "tasktreemodel.h"
#include "template.h"

#include <QElapsedTimer>
#include <QGraphicsGridLayout>
#include <QScriptEngine>
#include <QSqlRecord>
#include <QVariant>

namespace CVReportView {

using namespace PagePrivate;

namespace {

// A variable child of the query: its id, its unevaluated value script and its template line, used
// for logging.
struct QueryVariable
{
    QString id;
    QString value;
    int line;
};

} // namespace

QGraphicsLayoutItem *Page::parseQuery(const QDomNode &element, const QPersistentModelIndex &task,
                                      QGraphicsItem *parentItem, QGraphicsLayoutItem *layout)
{
    Template *tpl = pageTemplate;
    const int line = element.lineNumber();
    const int column = element.columnNumber();
    tpl->log(tr("Parsing query..."), Log::Verbose, line, column);
    QElapsedTimer timer;
    startTask(task, &timer);

    QList<QueryVariable> variables;
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.tagName().toLower() == QLatin1String("variable"))
            variables.append({ child.attribute(QStringLiteral("id")),
                               attribute(tpl, child, "value"), child.lineNumber() });
    }

    // splitQueries breaks the attribute into separate statements, which run one after another.
    const QStringList statements = tpl->splitQueries(attribute(tpl, element, "query"));
    const QSourceLocation location = elementLocation(element);
    QScriptEngine *engine = tpl->scriptEngine;
    CV::DatabaseAccess *db = tpl->database;
    QList<QGraphicsLayoutItem *> produced;
    for (const QString &statement : statements) {
        tpl->executeForwardQuery(statement, tr("Query error: "), location);
        tpl->log(tr("Iterating over query results..."), Log::Verbose, line, -1);
        // The children run statements of their own on the same database access.
        QList<QSqlRecord> rows;
        // All rows are copied out and the result is finished before any child runs, so the
        // children's own statements cannot disturb this iteration.
        while (db->next())
            rows.append(db->record());
        db->finish();
        for (const QSqlRecord &row : qAsConst(rows)) {
            setResultRow(row);
            // Variables are set before the children of each row are parsed, so the children see
            // values from the current row.
            for (const QueryVariable &variable : qAsConst(variables)) {
                const QString result = evaluate(engine, variable.value).toString();
                tpl->log(tr("Parsing query variable \"%1\", value \"%2\"=\"%3\".")
                             .arg(variable.id, variable.value, result),
                         Log::Verbose, variable.line, -1);
                tpl->addVariable(variable.id, result);
            }
            // Every child, variable children included, goes through parseElement; skipVariables is
            // true, so those variables are not evaluated a second time. Two rows with two drawing
            // children give four items.
            for (QDomElement child = element.firstChildElement(); !child.isNull();
                 child = child.nextSiblingElement()) {
                QPersistentModelIndex childTask;
                if (tpl->elementNames.contains(child.tagName(), Qt::CaseInsensitive))
                    childTask = tpl->getAssociatedTask(child).second;
                if (QGraphicsLayoutItem *item =
                        parseElement(child, childTask, parentItem, layout, true))
                    produced.append(item);
            }
        }
        tpl->log(tr("Done iterating."), Log::Verbose, line, -1);
    }

    QGraphicsLayoutItem *result = nullptr;
    // When nothing was produced, null is returned, so the caller adds no row.
    if (produced.size() == 1) {
        result = produced.first();
    } else if (produced.size() > 1) {
        // The stack takes its size policy from the query's parent element when that is an element;
        // items fill rows 0, 1, 2 and onward in the order they were produced.
        auto *stack = new QGraphicsGridLayout(layout);
        const QDomNode parent = element.parentNode();
        if (parent.isElement())
            stack->setSizePolicy(sizePolicyOf(parent.toElement(), stack->sizePolicy()));
        for (int i = 0; i < produced.size(); ++i)
            stack->addItem(produced.at(i), i, 0, 1, 1);
        result = stack;
    }
    finishTask(task, timer);
    return result;
}

} // namespace CVReportView
