// Dynamic sources: the queries below <sources>, run once every fetcher has ended, with
// variables, inline sources and nested queries for every result row.
#include "template.h"

#include "cvsingleton.h"
#include "databaseaccess.h"
#include "tasktreemodel.h"

#include <QElapsedTimer>
#include <QScriptEngine>
#include <QSqlRecord>

namespace CVReportView {

void Template::loadDynamicSources(const QDomElement &sources)
{
    CVSingleton<Log>::instance()->addMsg(QStringLiteral("Loading dynamic sources."), Log::Debug,
                                         QSourceLocation());
    openDatabase();
    for (QDomElement child = sources.firstChildElement(); !child.isNull() && running;
         child = child.nextSiblingElement()) {
        if (child.tagName().toLower() == QLatin1String("query"))
            parseQuery(child, getAssociatedTask(child).second);
    }
    sourcesFinished();
}

void Template::parseQuery(const QDomElement &query, const QPersistentModelIndex &task)
{
    const int line = query.lineNumber();
    const int column = query.columnNumber();
    log(tr("Parsing query..."), Log::Verbose, line, column);
    setTaskField(task, CV::TaskFieldProgress, QVariant::fromValue(CV::ProgressStatus{ 0, 0, 1 }));
    setTaskField(task, CV::TaskFieldStatus, tasks->startedText);
    QElapsedTimer timer;
    timer.start();

    QList<QPair<QString, QString>> queryVariables;
    for (QDomElement child = query.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.tagName().toLower() != QLatin1String("variable"))
            continue;
        const QString id = child.attribute(QStringLiteral("id"));
        const QString value = child.attribute(QStringLiteral("value"));
        log(tr("Parsing variable \"%1\", value \"%2\".").arg(id, value), Log::Verbose,
            child.lineNumber(), child.columnNumber());
        queryVariables.append(qMakePair(id, value));
    }

    const QSourceLocation location(QUrl(), line, column);
    const QStringList statements = splitQueries(query.attribute(QStringLiteral("query")));
    for (const QString &statement : statements) {
        executeForwardQuery(statement, tr("Query error: "), location);
        log(tr("Iterating over query results..."), Log::Verbose, line, -1);
        // Every row is read first: the row work reopens the connection.
        QList<QVariantList> rows;
        while (database->next()) {
            const QSqlRecord record = database->record();
            QVariantList row;
            for (int i = 0; i < record.count(); ++i)
                row << record.value(i);
            rows << row;
        }
        database->finish();

        for (const QVariantList &row : qAsConst(rows)) {
            QScriptValue result = scriptEngine->newArray(uint(row.size()));
            for (int i = 0; i < row.size(); ++i)
                result.setProperty(quint32(i), scriptEngine->newVariant(row.at(i)));
            scriptEngine->globalObject().setProperty(QStringLiteral("result"), result);
            for (const QPair<QString, QString> &variable : qAsConst(queryVariables)) {
                const QScriptValue value =
                    scriptEngine->evaluate(substituteVariables(variable.second), QString(), 1);
                addVariable(variable.first, value.toString());
            }
            for (QDomElement child = query.firstChildElement(); !child.isNull();
                 child = child.nextSiblingElement()) {
                const QString tag = child.tagName().toLower();
                if (tag == QLatin1String("source")) {
                    startInlineSource(child);
                } else if (tag == QLatin1String("query")) {
                    parseQuery(child, getAssociatedTask(child).second);
                } else if (tag != QLatin1String("variable")) {
                    log(tr("Skipping unknown element %1.").arg(child.tagName()), Log::Error,
                        child.lineNumber(), child.columnNumber());
                }
            }
        }
        log(tr("Done iterating."), Log::Verbose, line, -1);
    }

    setTaskField(task, CV::TaskFieldProgress, QVariant::fromValue(CV::ProgressStatus{ 0, 1, 1 }));
    setTaskField(task, CV::TaskFieldTime, int(timer.elapsed()));
    setTaskField(task, CV::TaskFieldStatus, tasks->doneText);
}

} // namespace CVReportView
