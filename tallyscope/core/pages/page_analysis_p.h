#ifndef CVREPORTVIEW_PAGE_ANALYSIS_P_H
#define CVREPORTVIEW_PAGE_ANALYSIS_P_H

#include "analysistable.h"
#include "log.h"
#include "page.h"
#include "progressstatus.h"
#include "taskfield.h"
#include "tasktreemodel.h"
#include "template.h"

#include <QDomElement>
#include <QElapsedTimer>

namespace CVReportView {

// What the forecast and peak analysis elements share: attributes after variable substitution,
// messages at the element, SQL with the element's error prefix and place, and the marks of
// the element's task row.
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

    // An absent attribute is empty, never null: a name bound as a value must not be NULL.
    QString attribute(const QDomElement &e, const QString &name) const
    {
        return tpl->substituteVariables(e.attribute(name, QStringLiteral("")));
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
    void insertRows(const QString &table, int columns, const QVector<QVariant> &values,
                    const QSourceLocation &at) const
    {
        tpl->database->setErrorPrefix(errorPrefix);
        AnalysisTable::insertRows(tpl->database, table, columns, values, at);
    }

    // The task row at the start: titled with the tag and the id.
    void start(const QString &id)
    {
        page->setTaskField(task, CV::TaskFieldProgress,
                           QVariant::fromValue(CV::ProgressStatus{ 0, 0, 1 }));
        page->setTaskField(task, CV::TaskFieldStatus, tpl->tasks->startedText);
        page->setTaskField(task, CV::TaskFieldTitle, element.tagName() + QLatin1Char(' ') + id);
        timer.start();
    }
    void finish(int rows)
    {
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
