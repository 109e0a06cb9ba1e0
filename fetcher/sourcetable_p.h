#ifndef CVDATAFETCHER_SOURCETABLE_P_H
#define CVDATAFETCHER_SOURCETABLE_P_H

#include "cvdb_api_statreader.h"
#include "databaseaccess.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <limits>
#include <vector>

namespace CVDataFetcher {

// How the output database spells what a source table needs. SQLite keeps the types the run
// database has always had; on ODBC targets (PostgreSQL) a REAL would keep only 24 bits of a
// counter and an INTEGER time stamp would end in 2038, and "offset" is a reserved word.
struct SqlDialect
{
    bool odbc = false;

    QString realType() const;
    QString timestampType() const;
    QString offsetColumn() const;
    // A column name made of [A-Za-z0-9_] only, quoted so that a keyword ("Group") works. On
    // ODBC it is lower-cased first, which is what the server makes of an unquoted name, so
    // queries written without quotes find it.
    QString quoted(const QString &column) const;
};

// A column that comes from the server: a field or a value type, known by a key ("f:" or
// "v:" and the server's name) and by the server's name the column is named after.
struct ServerColumn
{
    QString key;
    QString serverName;
};

// The columns of a data source's table that come from the server's fields and value types,
// in table order, and the statements that name them. Column names keep only [A-Za-z0-9_] of
// the server's name and are unique within the table (case-insensitively, the fixed columns
// included): two server names that map to one column get a suffix.
class SourceTable
{
public:
    // The table was dropped; fixed are the names of its fixed columns, in table order.
    void reset(const QString &name, const QStringList &fixed, const SqlDialect &dialect);

    bool isCreated() const { return created; }
    void setCreated() { created = true; }

    QString name() const { return tableName; }
    int valueColumnCount() const { return columns.size(); }
    // The index of a value column, or -1.
    int indexOf(const QString &key) const { return byKey.value(key, -1); }
    QString columnName(int index) const { return columns.at(index).sqlName; }

    // The wanted columns the table does not have yet, each given its name (not yet added).
    QVector<ServerColumn> missing(const QVector<ServerColumn> &wanted) const;
    // The definitions ", <name> <type>" of columns about to be created with the table.
    QString definitions(const QVector<ServerColumn> &added, const QString &type);
    // "ALTER TABLE t ADD COLUMN <name> <type>" for one new column.
    QString addColumnStatement(const ServerColumn &column, const QString &type);
    // "UPDATE t SET <name> = 0" for a column whose statement has just run.
    QString zeroStatement(const ServerColumn &column) const;
    // Makes the columns part of the table, after their statement succeeded.
    void commitColumns(const QVector<ServerColumn> &added);

    // "INSERT INTO t (fixed..., value columns...) VALUES (?, ...)" with every value column.
    QString insertStatement(const QStringList &fixedColumns) const;

    // The server's name as a column name: [A-Za-z0-9_] kept, every other character '_', a
    // leading digit or an empty name preceded by '_'.
    static QString plainColumnName(const QString &serverName);

private:
    struct Column
    {
        QString key;
        QString sqlName;
    };

    QString uniqueName(const QString &serverName) const;

    QString tableName;
    SqlDialect dialect;
    bool created = false;
    QVector<Column> columns;
    QHash<QString, int> byKey;
    // Lower-cased names in use, fixed columns included.
    QSet<QString> takenNames;
    // Names given to columns whose statement has not run yet.
    QHash<QString, QString> proposed;
};

// Rows of one prepared statement, kept one after the other as typed values and run at once.
// Every row of a batch has the first one's width.
class RowBatch
{
public:
    int rowCount() const { return rows; }
    void reserve(int rowCount, int columnCount) { cells.reserve(rowCount * columnCount); }
    // One whole row, in column order, bound as addBindValue binds each value.
    void addRow(const QVector<QVariant> &row);
    // A new row of width values, each fill: its values, to be set before the next row.
    CV::SqlValue *newRow(int width, const CV::SqlValue &fill);
    void dropLastRow();
    // A row's values as they are bound.
    QVector<QVariant> row(int index) const;
    // Whether one of a row's first columns values is NULL, and those values as one key (see
    // rowValuesKey).
    bool hasNull(int index, int columns) const;
    QByteArray key(int index, int columns) const;
    void clear();

    // Values the batch keeps for its rows. UTF-8 text that outlives the batch's run (an ASCII
    // text is bound as it is, any other as the QString it decodes to), a text, a QVariant.
    CV::SqlValue utf8(const char *text);
    CV::SqlValue text(const QString &text);
    CV::SqlValue variant(const QVariant &value);

    // Prepares the statement and runs it for every row; false when any step failed (the
    // database access has reported it).
    bool execute(CV::DatabaseAccess *database, const QString &statement) const;

private:
    QVector<CV::SqlValue> cells;
    QVector<QVariant> variants;
    QList<QByteArray> texts;
    int columns = 0;
    int rows = 0;
};

// A row's first keyColumns values as one key, for merging rows and for telling rows apart
// later: null and empty texts apart, a NULL equal to another NULL. keyValues gives the values
// back, as texts, 64-bit integers and doubles; RowBatch::key makes the same key of a row.
QByteArray rowValuesKey(const QVector<QVariant> &row, int keyColumns);
QVector<QVariant> keyValues(const QByteArray &key);

// Keys, each numbered in the order it first came. A source may keep the keys of all the rows
// of its table while it writes: they are held one after another in one block rather than each
// in an allocation of its own.
class KeyNumbers
{
public:
    int size() const { return int(ends.size()); }
    // The number of a key, or -1.
    int find(const QByteArray &key) const;
    // The number of a key, the next one when the key is new.
    int insert(const QByteArray &key);
    QByteArray key(int number) const;

private:
    // The bucket that holds the key, or the empty bucket where it would go.
    size_t bucketOf(const QByteArray &key) const;
    void grow();

    std::vector<char> bytes;
    // Where each key ends in bytes; it starts where the one before it ends.
    std::vector<size_t> ends;
    // The keys by hash, each bucket the number of a key plus 1 or 0 for none; a power of two
    // of buckets.
    std::vector<quint32> buckets;
};

// A counter as a value of a row, as counterValue gives it.
inline CV::SqlValue counterCell(quint64 value)
{
    return value <= quint64(std::numeric_limits<qint64>::max())
               ? CV::SqlValue::fromInteger(qint64(value))
               : CV::SqlValue::fromReal(double(value));
}

// A counter as the database should get it: a 64-bit integer while it fits one, else a double
// (the drivers would otherwise send an unsigned 64-bit value as text).
inline QVariant counterValue(quint64 value)
{
    return value <= quint64(std::numeric_limits<qint64>::max()) ? QVariant(qint64(value))
                                                                 : QVariant(double(value));
}

// Value index of a list or item record as the database should get it: a 13.0 record's float as
// it came (bound as a single-precision value), else the counter.
inline QVariant listValue(const cvdb_api_statreader_list_node_t *node, unsigned index)
{
    return node->float_values ? QVariant(node->float_values[index])
                              : counterValue(node->values[index]);
}

} // namespace CVDataFetcher

#endif
