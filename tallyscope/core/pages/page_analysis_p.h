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
