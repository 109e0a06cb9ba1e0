/*
 * Describes an output table's server columns and collects the rows written to it. SqlDialect picks
 * type names and quoting for ODBC or not. SourceTable gives each server column key a unique SQL
 * name: missing filters the wanted columns, definitions or addColumnStatement propose names,
 * zeroStatement uses a proposal, and commitColumns makes it final for insertStatement. RowBatch
 * stores rows as one flat array of cells, keeping other values in side lists, and executes them
 * against a prepared statement. KeyBuilder, keyValues and KeyNumbers turn leading row values into
 * byte keys, back into values, and into dense numbers.
 */
#include "sourcetable_p.h"

#include "databaseaccess.h"

#include <QVarLengthArray>

#include <algorithm>

namespace CVDataFetcher {

namespace {

// A key's values, each its kind, its text and a 0 byte: the names a key holds come from the
// server's C strings or from the definition, neither of which holds a 0.
const char keyNull = '\x01';
const char keyText = '\x02';
const char keyInteger = '\x03';
const char keyReal = '\x04';

// Keys are kept as long as the table is written: each is built on the stack and copied out
// once, holding no spare capacity.
class KeyBuilder
{
public:
    void addNull() { addValue(keyNull, nullptr, 0); }
    void addText(const char *text, int size) { addValue(keyText, text, size); }
    // Int, UInt and LongLong values all become the same decimal text, so 42 gives the same key
    // whatever its integer type.
    void addInteger(qint64 value)
    {
        const QByteArray digits = QByteArray::number(value);
        addValue(keyInteger, digits.constData(), digits.size());
    }
    void addReal(double value)
    {
        // Seventeen significant digits give back the same double when keyValues reads the text;
        // 0.1 is written as "0.10000000000000001".
        const QByteArray digits = QByteArray::number(value, 'g', 17);
        addValue(keyReal, digits.constData(), digits.size());
    }
    // A null QVariant is a null entry whatever its type; any type not listed, bool included, goes
    // as its string text in UTF-8.
    void add(const QVariant &value)
    {
        if (value.isNull()) {
            addNull();
            return;
        }
        switch (value.userType()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
            addInteger(value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            addReal(value.toDouble());
            break;
        default: {
            const QByteArray text = value.toString().toUtf8();
            addText(text.constData(), text.size());
            break;
        }
        }
    }
    // The copy is exactly as long as the bytes written, with no spare capacity.
    QByteArray take() const { return QByteArray(bytes.constData(), bytes.size()); }

private:
    // An empty value still writes its kind byte and its 0, so an empty text differs from a null.
    void addValue(char kind, const char *text, int size)
    {
        bytes.append(kind);
        if (size > 0)
            bytes.append(text, size);
        bytes.append('\0');
    }

    // Keys of up to 256 bytes stay on the stack.
    QVarLengthArray<char, 256> bytes;
};

} // namespace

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
    // With ODBC the name is lowercased inside the quotes; otherwise its case is kept.
    return QLatin1Char('"') + (odbc ? column.toLower() : column) + QLatin1Char('"');
}

// The fixed column names are reserved in lower case, so no server column can take one of them in
// any case.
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

// Every character other than an ASCII letter, digit or '_' becomes '_', and a leading digit or an
// empty name gets a '_' in front. Example: "bytes in/out" gives "bytes_in_out", and "5min" gives
// "_5min".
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

// The check ignores case and looks only at committed and fixed names. Example: with "host" taken,
// "Host" becomes "Host_2", then "Host_3".
QString SourceTable::uniqueName(const QString &serverName) const
{
    const QString base = plainColumnName(serverName);
    QString name = base;
    for (int n = 2; takenNames.contains(name.toLower()); ++n)
        name = base + QLatin1Char('_') + QString::number(n);
    return name;
}

// Keys already committed are dropped, and a repeated key keeps only its first entry.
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

// namesHere keeps names unique within one call, since takenNames changes only on commit. Example:
// "a b" and "a-b" become "a_b" and "a_b_2". Each definition starts with ", ", so the text follows
// the fixed columns.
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

// The name comes from proposed, so this must run after addColumnStatement for the key and before
// commitColumns takes the proposal away.
QString SourceTable::zeroStatement(const ServerColumn &column) const
{
    return QStringLiteral("UPDATE %1 SET %2 = 0")
        .arg(tableName, dialect.quoted(proposed.value(column.key)));
}

// Each proposal is removed from proposed; a key with no proposal or already committed is skipped.
// The order of commits is the order of the value columns in insertStatement.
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

// Fixed names go unquoted and server columns go quoted. Example: fixed a and b plus column x give
// "INSERT INTO t (a, b, "x") VALUES (?, ?, ?)".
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
        // A null QString or Double becomes a typed null; any other null is kept as a QVariant.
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

// The first row fixes the width that every later row must match. The pointer returned is valid
// only until cells is resized again.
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

// Only the cells go; values that the row added to variants and texts stay until clear().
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

// For a Variant cell, size holds the index of its value in variants, and a null QVariant there
// also counts as null.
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

// A typed integer or real cell gives the same bytes as the same value held in a QVariant, since
// both take the same KeyBuilder path.
QByteArray RowBatch::key(int index, int count) const
{
    KeyBuilder key;
    const CV::SqlValue *row = cells.constData() + index * columns;
    for (int i = 0; i < count; ++i) {
        const CV::SqlValue &cell = row[i];
        switch (cell.kind) {
        case CV::SqlValue::Null:
            key.addNull();
            break;
        case CV::SqlValue::Text:
            key.addText(cell.text, cell.size);
            break;
        case CV::SqlValue::Integer:
            key.addInteger(cell.integer);
            break;
        case CV::SqlValue::Real:
            key.addReal(cell.real);
            break;
        case CV::SqlValue::Variant:
            key.add(variants.at(cell.size));
            break;
        }
    }
    return key.take();
}

QByteArray rowValuesKey(const QVector<QVariant> &row, int keyColumns)
{
    KeyBuilder key;
    for (int i = 0; i < keyColumns; ++i)
        key.add(row.at(i));
    return key.take();
}

// Integers come back as qint64 and reals as double, so an Int value returns as LongLong; a null
// entry, or any other kind byte, becomes a null QString variant.
QVector<QVariant> keyValues(const QByteArray &key)
{
    QVector<QVariant> values;
    const char *at = key.constData();
    const char *const end = at + key.size();
    while (at < end) {
        const char kind = *at++;
        const char *const valueEnd = std::find(at, end, '\0');
        const QByteArray text = QByteArray::fromRawData(at, int(valueEnd - at));
        switch (kind) {
        case keyInteger:
            values.append(QVariant(text.toLongLong()));
            break;
        case keyReal:
            values.append(QVariant(text.toDouble()));
            break;
        case keyText:
            values.append(QVariant(QString::fromUtf8(text)));
            break;
        default:
            values.append(QVariant(QVariant::String));
            break;
        }
        at = valueEnd + 1;
    }
    return values;
}

// Open addressing with linear probing: a bucket holds a key's number plus one, or 0 when empty.
// Key bytes sit back to back in bytes, and ends[i] is where key i ends. Example: "ab" then "c"
// give "abc" and ends {2, 3}.
int KeyNumbers::find(const QByteArray &key) const
{
    if (buckets.empty())
        return -1;
    const quint32 number = buckets[bucketOf(key)];
    return number == 0 ? -1 : int(number - 1);
}

// The first insert grows the table to 16 buckets; the ninth key doubles it to 32. A key already
// present returns its number without storing it again. Numbers start at 0 in insertion order.
int KeyNumbers::insert(const QByteArray &key)
{
    // At most half the buckets in use keeps the runs of full buckets short.
    if (2 * (ends.size() + 1) > buckets.size())
        grow();
    quint32 &bucket = buckets[bucketOf(key)];
    if (bucket == 0) {
        bytes.insert(bytes.end(), key.constData(), key.constData() + key.size());
        ends.push_back(bytes.size());
        bucket = quint32(ends.size());
    }
    return int(bucket - 1);
}

QByteArray KeyNumbers::key(int number) const
{
    // number must be below the count of keys; key 0 starts at byte 0.
    const size_t start = number == 0 ? 0 : ends[size_t(number) - 1];
    return QByteArray(bytes.data() + start, int(ends[size_t(number)] - start));
}

size_t KeyNumbers::bucketOf(const QByteArray &key) const
{
    // The mask needs a power-of-two size, which grow keeps by starting at 16 and doubling. The
    // probe always ends, since at most half the buckets are full; it returns the key's bucket or
    // the first empty one on its path.
    const size_t mask = buckets.size() - 1;
    size_t at = qHashBits(key.constData(), size_t(key.size())) & mask;
    for (;;) {
        const quint32 number = buckets[at];
        if (number == 0)
            return at;
        const size_t start = number == 1 ? 0 : ends[number - 2];
        const size_t end = ends[number - 1];
        if (end - start == size_t(key.size())
            && std::equal(bytes.begin() + start, bytes.begin() + end, key.constData()))
            return at;
        at = (at + 1) & mask;
    }
}

// Only the bucket array is rebuilt; key bytes and numbers stay as they are.
void KeyNumbers::grow()
{
    std::vector<quint32> wider(qMax<size_t>(16, 2 * buckets.size()), 0);
    buckets.swap(wider);
    const size_t mask = buckets.size() - 1;
    size_t start = 0;
    for (size_t number = 0; number < ends.size(); ++number) {
        size_t at = qHashBits(bytes.data() + start, ends[number] - start) & mask;
        while (buckets[at] != 0)
            at = (at + 1) & mask;
        buckets[at] = quint32(number + 1);
        start = ends[number];
    }
}

// columns is kept, but the next newRow at zero rows sets it again.
void RowBatch::clear()
{
    cells.clear();
    variants.clear();
    texts.clear();
    rows = 0;
}

// All-ASCII text becomes a text cell of its bytes; any byte at or above 0x80 sends the decoded
// QString to variants.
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

// Text with no character at or above 0x80 is kept as Latin-1 in texts, which clear() empties, and
// the cell refers to those bytes.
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

// False when the statement fails to prepare, when the rows fail to execute, or when the database
// reports an error afterwards.
bool RowBatch::execute(CV::DatabaseAccess *database, const QString &statement) const
{
    if (!database->prepareQuery(statement))
        return false;
    return database->executeRows(cells.constData(), cells.size(), columns, variants)
           && !database->hasError();
}

} // namespace CVDataFetcher
