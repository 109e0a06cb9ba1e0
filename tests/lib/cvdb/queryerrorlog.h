// Records what a CV::DatabaseAccess reports through queryError.
#ifndef QUERYERRORLOG_H
#define QUERYERRORLOG_H

#include "databaseaccess.h"

#include <QList>
#include <QSourceLocation>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

struct QueryErrorLog
{
    struct Entry
    {
        QString text;
        bool hadQuery = false;
        QString queryErrorText; // the query's own error, read while the pointer is valid
        QSourceLocation location;
    };

    explicit QueryErrorLog(CV::DatabaseAccess *db)
    {
        connection = QObject::connect(db, &CV::DatabaseAccess::queryError,
                         [this](const QString &text, const QSqlQuery *query,
                                const QSourceLocation &location) {
                             Entry entry;
                             entry.text = text;
                             entry.hadQuery = query != nullptr;
                             if (query)
                                 entry.queryErrorText = query->lastError().text();
                             entry.location = location;
                             entries.append(entry);
                         });
    }

    ~QueryErrorLog() { QObject::disconnect(connection); }
    QueryErrorLog(const QueryErrorLog &) = delete;
    QueryErrorLog &operator=(const QueryErrorLog &) = delete;

    // How the report of a failed open begins, before the driver's text.
    static QString connectFailure(const QString &shownName)
    {
        return QStringLiteral("Failed to connect to the database %1 with the following error: ")
            .arg(shownName);
    }

    int count() const { return entries.size(); }
    const Entry &last() const { return entries.last(); }

    QList<Entry> entries;
    QMetaObject::Connection connection;
};

#endif
