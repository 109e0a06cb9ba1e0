#include "sourcetable_p.h"

#include "databaseaccess.h"

#include <algorithm>

namespace CVDataFetcher {

QString SqlDialect::realType() const
{
    return odbc ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL");
}

QString SqlDialect::timestampType() const
{
    return odbc ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
}

QString SqlDialect::offsetColumn() const
{
    return odbc ? QStringLiteral("\"offset\"") : QStringLiteral("offset");
}

QString SqlDialect::quoted(const QString &column) const
{
    return QLatin1Char('"') + (odbc ? column.toLower() : column) + QLatin1Char('"');
}

void SourceTable::reset(const QString &name, const QStringList &fixed,
                        const SqlDialect &sqlDialect)
{
    tableName = name;
    dialect = sqlDialect;
    created = false;
    columns.clear();
    byKey.clear();
    proposed.clear();
    takenNames.clear();
    for (const QString &column : fixed)
        takenNames.insert(column.toLower());
}

QString SourceTable::plainColumnName(const QString &serverName)
{
    QString name = serverName;
    for (QChar &c : name) {
        const ushort u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')
                           || (u >= '0' && u <= '9') || u == '_';
        if (!plain)
            c = QLatin1Char('_');
    }
    if (name.isEmpty() || name.at(0).isDigit())
        name.prepend(QLatin1Char('_'));
    return name;
}

QString SourceTable::uniqueName(const QString &serverName) const
{
    const QString base = plainColumnName(serverName);
    QString name = base;
    for (int n = 2; takenNames.contains(name.toLower()); ++n)
        name = base + QLatin1Char('_') + QString::number(n);
    return name;
}

QVector<ServerColumn> SourceTable::missing(const QVector<ServerColumn> &wanted) const
{
    QVector<ServerColumn> result;
    QSet<QString> seen;
    for (const ServerColumn &column : wanted) {
        if (byKey.contains(column.key) || seen.contains(column.key))
            continue;
        seen.insert(column.key);
        result.append(column);
    }
    return result;
}

QString SourceTable::definitions(const QVector<ServerColumn> &added, const QString &type)
{
    QString text;
    QSet<QString> namesHere;
    for (const ServerColumn &column : added) {
        QString name = uniqueName(column.serverName);
        const QString base = name;
        for (int n = 2; namesHere.contains(name.toLower()); ++n)
            name = base + QLatin1Char('_') + QString::number(n);
        namesHere.insert(name.toLower());
        proposed.insert(column.key, name);
        text += QStringLiteral(", ") + dialect.quoted(name) + QLatin1Char(' ') + type;
    }
    return text;
}

QString SourceTable::addColumnStatement(const ServerColumn &column, const QString &type)
{
    const QString name = uniqueName(column.serverName);
    proposed.insert(column.key, name);
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
        .arg(tableName, dialect.quoted(name), type);
}

QString SourceTable::zeroStatement(const ServerColumn &column) const
{
    return QStringLiteral("UPDATE %1 SET %2 = 0")
        .arg(tableName, dialect.quoted(proposed.value(column.key)));
}

void SourceTable::commitColumns(const QVector<ServerColumn> &added)
{
    for (const ServerColumn &column : added) {
        const QString name = proposed.take(column.key);
        if (name.isEmpty() || byKey.contains(column.key))
            continue;
        byKey.insert(column.key, columns.size());
        columns.append(Column { column.key, name });
        takenNames.insert(name.toLower());
    }
}

QString SourceTable::insertStatement(const QStringList &fixedColumns) const
{
    QString names = fixedColumns.join(QStringLiteral(", "));
    QString marks;
    for (int i = 0; i < fixedColumns.size(); ++i)
        marks += i ? QStringLiteral(", ?") : QStringLiteral("?");
    for (const Column &column : columns) {
        names += QStringLiteral(", ") + dialect.quoted(column.sqlName);
        marks += QStringLiteral(", ?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(tableName, names, marks);
}

void RowBatch::addRow(const QVector<QVariant> &row)
{
    CV::SqlValue *cell = newRow(row.size(), CV::SqlValue());
    for (const QVariant &value : row) {
        // Only what binds alike both ways is typed; the rest keeps its QVariant.
        const int type = value.userType();
        if (value.isNull()) {
            *cell = type == QMetaType::QString || type == QMetaType::Double
                        ? CV::SqlValue::null(type)
                        : variant(value);
        } else if (type == QMetaType::LongLong) {
            *cell = CV::SqlValue::fromInteger(value.toLongLong());
        } else if (type == QMetaType::Double) {
            *cell = CV::SqlValue::fromReal(value.toDouble());
        } else {
            *cell = variant(value);
        }
        ++cell;
    }
}

CV::SqlValue *RowBatch::newRow(int width, const CV::SqlValue &fill)
{
    if (rows == 0)
        columns = width;
    Q_ASSERT(width == columns);
    cells.resize(cells.size() + columns);
    CV::SqlValue *row = cells.data() + cells.size() - columns;
    std::fill(row, row + columns, fill);
    ++rows;
    return row;
}

void RowBatch::dropLastRow()
{
    if (rows == 0)
        return;
    cells.resize(cells.size() - columns);
    --rows;
}

QVector<QVariant> RowBatch::row(int index) const
{
    QVector<QVariant> values(columns);
    const CV::SqlValue *row = cells.constData() + index * columns;
    for (int i = 0; i < columns; ++i)
        values[i] = row[i].toVariant(variants);
    return values;
}

bool RowBatch::hasNull(int index, int count) const
{
    const CV::SqlValue *row = cells.constData() + index * columns;
    for (int i = 0; i < count; ++i) {
        if (row[i].kind == CV::SqlValue::Null
            || (row[i].kind == CV::SqlValue::Variant && variants.at(row[i].size).isNull()))
            return true;
    }
    return false;
}

QByteArray RowBatch::key(int index, int count) const
{
    QByteArray key;
    const CV::SqlValue *row = cells.constData() + index * columns;
    for (int i = 0; i < count; ++i) {
        const CV::SqlValue &cell = row[i];
        switch (cell.kind) {
        case CV::SqlValue::Null:
            key += '\x01';
            break;
        case CV::SqlValue::Text:
            key += '\x02';
            key.append(cell.text, cell.size);
            break;
        case CV::SqlValue::Integer:
            key += '\x02' + QByteArray::number(cell.integer);
            break;
        case CV::SqlValue::Real:
            key += '\x02' + QByteArray::number(cell.real, 'g', 17);
            break;
        case CV::SqlValue::Variant: {
            const QVariant &value = variants.at(cell.size);
            key += value.isNull() ? QByteArray("\x01") : '\x02' + value.toString().toUtf8();
            break;
        }
        }
        key += '\0';
    }
    return key;
}

void RowBatch::clear()
{
    cells.clear();
    variants.clear();
    texts.clear();
    rows = 0;
}

CV::SqlValue RowBatch::utf8(const char *text)
{
    const char *end = text;
    bool ascii = true;
    for (; *end; ++end)
        ascii = ascii && uchar(*end) < 0x80;
    if (ascii)
        return CV::SqlValue::fromText(text, int(end - text));
    return variant(QString::fromUtf8(text, int(end - text)));
}

CV::SqlValue RowBatch::text(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return variant(text);
    }
    texts.append(text.toLatin1());
    return CV::SqlValue::fromText(texts.last().constData(), texts.last().size());
}

CV::SqlValue RowBatch::variant(const QVariant &value)
{
    variants.append(value);
    return CV::SqlValue::fromVariant(variants.size() - 1);
}

bool RowBatch::execute(CV::DatabaseAccess *database, const QString &statement) const
{
    if (!database->prepareQuery(statement))
        return false;
    return database->executeRows(cells.constData(), cells.size(), columns, variants)
           && !database->hasError();
}

} // namespace CVDataFetcher
