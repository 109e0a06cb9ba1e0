#ifndef CVREPORTVIEW_PAGE_ANALYSIS_P_H
#define CVREPORTVIEW_PAGE_ANALYSIS_P_H

#include "analysistable.h"
#include "databaseaccess.h"
#include "log.h"
#include "page.h"
#include "progressstatus.h"
#include "taskfield.h"
#include "tasktreemodel.h"
#include "template.h"

#include <QDomElement>
#include <QElapsedTimer>

namespace CVReportView {

// What the forecast and peak analysis elements share: messages at the element, SQL with the
// element's error prefix and place, the check of the column names they create, and the marks
// of the element's task row.
class AnalysisElement
{
public:
    AnalysisElement(Page *page, Template *tpl, const QDomElement &element,
                    const QPersistentModelIndex &task)
        : page(page),
          tpl(tpl),
          element(element),
          task(task),
          location(Page::elementLocation(element)),
          errorPrefix(Page::tr("Query Error: "))
    {
    }

    void log(const QString &text, Log::LogLevel level) const
    {
        tpl->log(text, level, element.lineNumber(), element.columnNumber());
    }
    void error(const QString &text) const { log(text, Log::Error); }

    // Each statement of the text through the template, which reports a failure.
    void runQueries(const QString &sql) const
    {
        tpl->executeQueries(tpl->splitQueries(sql), errorPrefix, location);
    }
    // A statement whose rows are then read once, first to last.
    void selectRows(const QString &sql) const
    {
        for (const QString &statement : tpl->splitQueries(sql))
            tpl->executeForwardQuery(statement, errorPrefix, location);
    }
    void insertRows(const QString &table, int columns, const QVector<QVariant> &values,
                    const QSourceLocation &at) const
    {
        tpl->database->setErrorPrefix(errorPrefix);
        AnalysisTable::insertRows(tpl->database, table, columns, values, at);
    }

    // A column of a table the element creates must be a plain name; what the element only
    // reads (its source table and columns) is SQL of the template's author and goes into the
    // statement as written. A wrong name is reported as a failure to parse the element,
    // named by what.
    bool checkOutputColumn(const QString &what, const QString &attributeName,
                           const QString &value) const
    {
        if (CV::DatabaseAccess::isValidIdentifier(value))
            return true;
        error(Page::tr("Unable to parse %1. Attribute %2 (%3) is not a column name.\n\t"
                       "Allowed characters are a-zA-Z_ at the beginning and a-zA-Z_0-9 "
                       "for the rest of the name.")
                  .arg(what, attributeName, value));
        return false;
    }

    // The task row at the start: titled with the tag and the id.
    void start(const QString &id)
    {
        page->startTask(task, &timer);
        page->setTaskField(task, CV::TaskFieldTitle, element.tagName() + QLatin1Char(' ') + id);
    }
    // Progress stays at 0 of 1 here: the dispatcher completes it once the element returns.
    void finish(int rows)
    {
        if (!task.isValid())
            return;
        page->setTaskField(task, CV::TaskFieldTime, int(timer.elapsed()));
        page->setTaskField(task, CV::TaskFieldProgress,
                           QVariant::fromValue(CV::ProgressStatus{ 0, 0, 1 }));
        page->setTaskField(task, CV::TaskFieldStatus, tpl->tasks->doneText);
        page->setTaskField(task, CV::TaskFieldRows, rows);
    }

    Page *const page;
    Template *const tpl;
    const QDomElement element;
    const QPersistentModelIndex task;
    const QSourceLocation location;
    const QString errorPrefix;

private:
    QElapsedTimer timer;
};

} // namespace CVReportView

#endif
