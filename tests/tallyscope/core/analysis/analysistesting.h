// What the tests of the analysis elements share: a page on a template whose run database is a
// SQLite file of the test, the element's task row, the template's messages, and the tables
// read back through a connection of their own.
#ifndef ANALYSISTESTING_H
#define ANALYSISTESTING_H

#include "databaseaccess.h"
#include "log.h"
#include "page.h"
#include "progressstatus.h"
#include "taskfield.h"
#include "tasktreemodel.h"
#include "template.h"
#include "templatetesting.h"

#include <QDomDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class AnalysisRun
{
public:
    AnalysisRun() : tpl(&tasks), messages(&tpl)
    {
        file = dir.path() + QStringLiteral("/run.sqlite");
        tpl.database->setDriver(CV::DatabaseAccess::SQLite);
        tpl.database->open(file, QString(), QString());
        reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName());
        reader.setDatabaseName(file);
        reader.open();
        page.reset(new CVReportView::Page(&tpl));
    }
    ~AnalysisRun()
    {
        page.reset();
        reader.close();
        reader = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName());
    }

    // Runs statements on the run database; false with a warning when one fails.
    bool execute(const QStringList &statements)
    {
        for (const QString &statement : statements) {
            QSqlQuery query(reader);
            if (!query.exec(statement)) {
                qWarning() << statement << query.lastError().text();
                return false;
            }
        }
        return true;
    }

    // The element of the XML text, parsed with line numbers; the text starts on line 1.
    QDomElement element(const QString &xml)
    {
        document.setContent(xml);
        return document.documentElement();
    }

    // A fresh task row for the element.
    QPersistentModelIndex addTask()
    {
        tasks.clear();
        return tasks.addTask(QStringLiteral("analysis"));
    }
    QVariant taskField(const QPersistentModelIndex &task, CV::TaskField field) const
    {
        return tasks.data(task.sibling(task.row(), field), Qt::EditRole);
    }

    // The rows of the query, each as its values joined by "|", NULL as "NULL".
    QStringList rows(const QString &sql)
    {
        QStringList result;
        QSqlQuery query(reader);
        if (!query.exec(sql))
            return { QStringLiteral("error: ") + query.lastError().text() };
        while (query.next()) {
            QStringList values;
            const QSqlRecord record = query.record();
            for (int i = 0; i < record.count(); ++i)
                values << (record.isNull(i) ? QStringLiteral("NULL") : record.value(i).toString());
            result << values.join(QLatin1Char('|'));
        }
        return result;
    }
    bool tableExists(const QString &name) { return reader.tables().contains(name); }
    // The column names of a table, in order.
    QStringList columns(const QString &table)
    {
        QStringList names;
        for (const QString &row : rows(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            names << row.section(QLatin1Char('|'), 1, 1);
        return names;
    }

    QStringList texts(CVReportView::Log::LogLevel level) const { return messages.texts(level); }
    QStringList errors() const { return texts(CVReportView::Log::Error); }
    // Query errors as the template reports them.
    QStringList queryErrors() const { return texts(CVReportView::Log::CriticalError); }
    // Whether every error message stands at the element's line and column.
    bool errorsAt(const QDomElement &element) const
    {
        for (const MessageLog::Message &message : messages.messages) {
            if (message.level == CVReportView::Log::Error
                && (message.location.line() != element.lineNumber()
                    || message.location.column() != element.columnNumber()))
                return false;
        }
        return true;
    }

    QTemporaryDir dir;
    QString file;
    CVReportView::TaskTreeModel tasks;
    CVReportView::Template tpl;
    std::unique_ptr<CVReportView::Page> page;
    QDomDocument document;
    QSqlDatabase reader;
    MessageLog messages;

private:
    QString connectionName() const
    {
        return QStringLiteral("analysis-reader-") + QString::number(quintptr(this));
    }
};

#endif
