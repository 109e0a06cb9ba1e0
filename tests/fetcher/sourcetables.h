// The tables a fetcher must write for the sources of data/sources_kinds.xml, computed from the
// statistics model of cvdb-testserver, and the comparison of a table read back through SQL with
// them. Shared by the end-to-end tests of every fetcher build.
#ifndef CVTEST_SOURCETABLES_H
#define CVTEST_SOURCETABLES_H

#include "statsmodel.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

// A table as rows of column name -> value; value columns are named as the fetcher names them
// (only [A-Za-z0-9_], the second of two equal names with "_2"), in the order they are made.
struct Table
{
    QStringList columns;
    QHash<QString, QString> columnOf;
    QList<QHash<QString, QVariant>> rows;
    bool replaceNulls = false;

    explicit Table(const QStringList &fixed = QStringList()) : columns(fixed) {}

    QString column(const QString &key, const QString &serverName);
    QVariant text(const QString &value) const;
    // Every row gets every column; those a row has no value for get missing.
    void fill(const QVariant &missing);
};

// A table of the database; a table that cannot be read has the one column "error: ...".
Table readTable(const QSqlDatabase &db, const QString &name);

// The test's own connection "reader" to a run database: the SQLite file, or the PostgreSQL
// server of the fixture "postgres" (CV_PG_DSN, CV_PG_USER, CV_PG_PASSWORD).
QSqlDatabase runDatabaseReader(bool odbc, const QString &sqlitePath);

// Compares a stored table with the wanted one: columns in any order, rows in any order.
void verifyTable(const Table &stored, const Table &wanted);

class SourceTables
{
public:
    // The values of graph records as the server's protocol sends them: 15.x integers and
    // doubles, 14.x integers only (TestModel::GraphRecord::integerValues), 13.1 integers only
    // with the reserved graph field 0x1000 stored like the others; 13.0 as 13.1, but every value
    // of a graph, list or item record a 32-bit float.
    enum GraphValues { GraphValues15, GraphValues14, GraphValues13, FloatValues13 };

    SourceTables(const TestModel::Model &model, bool replaceNulls, GraphValues graphValues);

    // The ids of the sources of data/sources_kinds.xml.
    static QStringList kindIds();
    // The ids of the sources of data/sources_periods.xml, and of those a build of the
    // protocol has (13.0 has no sub-item counts).
    static QStringList periodIds(const QString &protocol = QString());
    // The ids of the sources of data/sources_midnight.xml, whose tables are computed for a run
    // in America/Santiago: expected() must be called in that zone.
    static QStringList midnightIds();
    // What the table of a source of data/sources_kinds.xml (or of the files above) must hold.
    Table expected(const QString &id) const;
    // The list table of one list request (columns of all its nodes, 0 for a value a node
    // does not carry), with parent as the rows' parent.
    Table listTable(const TestModel::Query &query, const QString &parent) const;
    // The list table of several list requests whose rows are added up by key, with parent as
    // the rows' parent.
    Table summedListTable(const QList<TestModel::Query> &queries, const QString &parent) const;
    // The rows of one graph request: by each record's own fields, no time twice, empty rows
    // left out on request.
    void addGraphRows(Table &table, const TestModel::Query &query, const QString &parent,
                      const QString &name, bool skipEmpty) const;
    // The totals-graph table of the Web host of /Sales?Group/ over the days from first, one
    // list request a day, each row stamped with its day's first local instant.
    Table webTotalsTable(const QDate &first, int days) const;

private:
    const TestModel::Model &model;
    bool replaceNulls;
    GraphValues graphValues;
};

#endif
