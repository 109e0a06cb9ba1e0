#include "databaseaccess.h"

#include "sqlitejournalbuffer.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>

#include <sqlite3.h>

#include <charconv>

namespace CV {

namespace {

// A password entry of a connection string: the key with its "=", then the value.
const QRegularExpression &passwordEntry()
{
    static const QRegularExpression entry(
        QStringLiteral("(\\b(?:PWD|PASSWORD)\\s*=\\s*)(\\{(?:[^}]|\\}\\})*\\}?|[^;]*)"),
        QRegularExpression::CaseInsensitiveOption);
    return entry;
}

// The statement of an SQLite query as the Qt driver documents it, or null.
sqlite3_stmt *sqliteStatement(const QSqlQuery &query)
{
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt *const *>(handle.constData());
}

// The text as UTF-8 into bytes when it is plain ASCII.
bool asciiBytes(const QString &text, QByteArray *bytes)
{
    const int size = text.size();
    bytes->resize(size);
    const QChar *in = text.constData();
    char *out = bytes->data();
    for (int i = 0; i < size; ++i) {
        const ushort c = in[i].unicode();
        if (c >= 0x80)
            return false;
        out[i] = char(c);
    }
    return true;
}

// Binds a value the way Qt's SQLite driver does; a type it converts first is left to it
// (SQLITE_MISMATCH). text is the value's room for its UTF-8 form until the step.
int bindSqliteValue(sqlite3_stmt *statement, int index, const QVariant &value, QByteArray *text)
{
    if (value.isNull())
        return sqlite3_bind_null(statement, index);
    switch (value.userType()) {
    case QMetaType::QString: {
        // Most texts are ASCII, whose UTF-8 is quick to make here; SQLite would convert
        // UTF-16 by itself. Either way the caller's values outlive the step: no copy.
        const auto *string = static_cast<const QString *>(value.constData());
        if (asciiBytes(*string, text))
            return sqlite3_bind_text(statement, index, text->constData(), text->size(),
                                     SQLITE_STATIC);
        return sqlite3_bind_text16(statement, index, string->constData(),
                                   string->size() * int(sizeof(QChar)), SQLITE_STATIC);
    }
    case QMetaType::Double:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(statement, index, value.toInt());
    case QMetaType::QByteArray: {
        const auto *bytes = static_cast<const QByteArray *>(value.constData());
        return sqlite3_bind_blob(statement, index, bytes->constData(), bytes->size(),
                                 SQLITE_STATIC);
    }
    default:
        return SQLITE_MISMATCH;
    }
}

int bindSqliteValue(sqlite3_stmt *statement, int index, const SqlValue &value,
                    const QVector<QVariant> &variants, QByteArray *text)
{
    switch (value.kind) {
    case SqlValue::Null:
        return sqlite3_bind_null(statement, index);
    case SqlValue::Integer:
        return sqlite3_bind_int64(statement, index, value.integer);
    case SqlValue::Real:
        return sqlite3_bind_double(statement, index, value.real);
    case SqlValue::Text:
        return sqlite3_bind_text(statement, index, value.text, value.size, SQLITE_STATIC);
    case SqlValue::Variant:
        return bindSqliteValue(statement, index, variants.at(value.size), text);
    }
    return SQLITE_MISMATCH;
}

// The text as UTF-8 after the bytes in out, the way Qt's UTF-8 codec writes it: a surrogate
// without its partner becomes '?'.
void appendUtf8(QByteArray *out, const QString &text)
{
    const int start = out->size();
    out->resize(start + 3 * text.size());
    auto *to = reinterpret_cast<uchar *>(out->data()) + start;
    const auto *from = reinterpret_cast<const ushort *>(text.constData());
    const ushort *const end = from + text.size();
    while (from != end) {
        const uint c = *from++;
        if (c < 0x80) {
            *to++ = uchar(c);
        } else if (c < 0x800) {
            *to++ = uchar(0xc0 | (c >> 6));
            *to++ = uchar(0x80 | (c & 0x3f));
        } else if (!QChar::isSurrogate(c)) {
            *to++ = uchar(0xe0 | (c >> 12));
            *to++ = uchar(0x80 | ((c >> 6) & 0x3f));
            *to++ = uchar(0x80 | (c & 0x3f));
        } else if (QChar::isHighSurrogate(c) && from != end && QChar::isLowSurrogate(*from)) {
            const uint u = QChar::surrogateToUcs4(ushort(c), *from++);
            *to++ = uchar(0xf0 | (u >> 18));
            *to++ = uchar(0x80 | ((u >> 12) & 0x3f));
            *to++ = uchar(0x80 | ((u >> 6) & 0x3f));
            *to++ = uchar(0x80 | (u & 0x3f));
        } else {
            *to++ = '?';
        }
    }
    out->resize(int(to - reinterpret_cast<uchar *>(out->data())));
}

// Whether UTF-8 bytes come back unchanged through SQLite's UTF-16 and Qt's UTF-8: well formed
// (shortest forms, no surrogates, nothing beyond U+10FFFF) and without U+FFFE and U+FFFF,
// which SQLite turns into U+FFFD on the way.
bool survivesUtf16(const uchar *bytes, int size)
{
    const uchar *const end = bytes + size;
    while (bytes != end) {
        const uchar lead = *bytes;
        if (lead < 0x80) {
            ++bytes;
            continue;
        }
        int length;
        uint c;
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
            c = lead & 0x1f;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            c = lead & 0x0f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            c = lead & 0x07;
        } else {
            return false;
        }
        if (end - bytes < length)
            return false;
        for (int i = 1; i < length; ++i) {
            if ((bytes[i] & 0xc0) != 0x80)
                return false;
            c = (c << 6) | (bytes[i] & 0x3f);
        }
        if (length == 3 && (c < 0x800 || (c >= 0xd800 && c <= 0xdfff) || c >= 0xfffe))
            return false;
        if (length == 4 && (c < 0x10000 || c > 0x10ffff))
            return false;
        bytes += length;
    }
    return true;
}

void appendInteger(QByteArray *out, qint64 value)
{
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    out->append(digits, int(end.ptr - digits));
}

// Binds and steps each row of columns values on statement; a row the library refused, or one
// with values Qt converts first, runs through Qt instead, which then reports the failure as
// for any other statement.
template <typename Value, typename Bind, typename RunThroughQt>
bool stepSqliteRows(sqlite3_stmt *statement, const Value *values, int count, int columns,
                    Bind bind, RunThroughQt runThroughQt)
{
    QVector<QByteArray> texts(columns);
    const Value *const end = values + count;
    for (const Value *row = values; row != end; row += columns) {
        int result = SQLITE_OK;
        for (int i = 0; i < columns && result == SQLITE_OK; ++i)
            result = bind(i + 1, row[i], &texts[i]);
        if (result == SQLITE_OK)
            result = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (result != SQLITE_DONE && result != SQLITE_ROW) {
            sqlite3_clear_bindings(statement);
            if (!runThroughQt(row))
                return false;
        }
    }
    // The bindings point into the values and texts.
    sqlite3_clear_bindings(statement);
    return true;
}

} // namespace

QVariant SqlValue::toVariant(const QVector<QVariant> &variants) const
{
    switch (kind) {
    case Integer:
        return QVariant(integer);
    case Real:
        return QVariant(real);
    case Text:
        return QVariant(QString::fromUtf8(text, size));
    case Variant:
        return variants.at(size);
    case Null:
        break;
    }
    return QVariant(QVariant::Type(size));
}

QString DatabaseAccess::maskSecrets(QString text)
{
    return text.replace(passwordEntry(), QStringLiteral("\\1****"));
}

QString DatabaseAccess::takePassword(const QString &connection, QString *password)
{
    const QRegularExpressionMatch match = passwordEntry().match(connection);
    if (!match.hasMatch()) {
        password->clear();
        return connection;
    }
    *password = match.captured(2);
    QString rest = connection;
    int start = match.capturedStart(1);
    int end = match.capturedEnd(2);
    // The entry's separator goes with it: the one before it, else the one after it.
    while (start > 0 && rest.at(start - 1).isSpace())
        --start;
    if (start > 0 && rest.at(start - 1) == QLatin1Char(';'))
        --start;
    else if (end < rest.size() && rest.at(end) == QLatin1Char(';'))
        ++end;
    rest.remove(start, end - start);
    return rest;
}

DatabaseAccess::DatabaseAccess(QObject *parent)
    : QObject(parent),
      connectionName(QStringLiteral("cvclient-") + QString::number(qintptr(this)))
{
}

DatabaseAccess::~DatabaseAccess()
{
    close();
}

QSqlDatabase DatabaseAccess::connection() const
{
    return QSqlDatabase::database(connectionName, false);
}

bool DatabaseAccess::isOpen() const
{
    return connection().isOpen();
}

void DatabaseAccess::dropQuery()
{
    query.reset();
    prepared = false;
    textReading = TextNotStarted;
    textStatement = nullptr;
    location = QSourceLocation();
}

void DatabaseAccess::reportError(const QString &databaseText)
{
    error = true;
    emit queryError(prefix + maskSecrets(databaseText), query.get(), location);
}

void DatabaseAccess::reportTransactionError(const QString &databaseText)
{
    error = true;
    // No statement of the caller's failed: the report names none.
    emit queryError(prefix + maskSecrets(databaseText), nullptr, location);
}

bool DatabaseAccess::isSqlite() const
{
    return connection().driverName() == QLatin1String("QSQLITE");
}

void DatabaseAccess::setDriver(int driver)
{
    close();
    const QString name = driver == ODBC ? QStringLiteral("QODBC") : QStringLiteral("QSQLITE");
    // Each reply or import is a transaction of its own; gathering the journal's writes makes
    // their commits cheaper. Without it SQLite works as before.
    if (driver != ODBC)
        installSqliteJournalBuffer();
    error = !QSqlDatabase::addDatabase(name, connectionName).isValid();
}

void DatabaseAccess::open(const QString &databaseName, const QString &user,
                          const QString &password)
{
    error = false;
    bool opened = false;
    QSqlError lastError;
    {
        QSqlDatabase db = connection();
        db.setDatabaseName(databaseName);
        // Another program writing the same file (a second fetcher) holds its lock for one
        // transaction at a time: a statement waits for it rather than failing at once.
        if (isSqlite())
            db.setConnectOptions(
                QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(sqliteBusyTimeoutMs));
        opened = db.open(user, password);
        lastError = db.lastError();
    }
    // The open call decides: drivers keep the error of an earlier failed open after a
    // successful one.
    if (!opened) {
        error = true;
        // Not the statement's location: the connection has none.
        emit queryError(tr("Failed to connect to the database %1 with the following error: %2")
                            .arg(maskSecrets(databaseName), maskSecrets(lastError.text())),
                        query.get(), QSourceLocation());
    }
}

void DatabaseAccess::close()
{
    query.reset();
    prepared = false;
    QSqlDatabase::removeDatabase(connectionName);
}

void DatabaseAccess::executeQuery(const QString &sql, const QSourceLocation &sourceLocation)
{
    executeQuery(sql, sourceLocation, Scrollable);
}

void DatabaseAccess::executeQuery(const QString &sql, const QSourceLocation &sourceLocation,
                                  RowAccess access)
{
    dropQuery();
    // The opening lookup opens a connection that was added but not yet opened.
    const QSqlDatabase db = QSqlDatabase::database(connectionName, true);
    query.reset(new QSqlQuery(db));
    query->setForwardOnly(access == ForwardOnly);
    error = false;
    location = sourceLocation;
    if (!db.isOpen()) {
        reportError(QStringLiteral("Database not open."));
        return;
    }
    if (!query->exec(sql) && query->lastError().isValid())
        reportError(query->lastError().text());
}

void DatabaseAccess::executeQuery(const QString &sql)
{
    executeQuery(sql, QSourceLocation(), Scrollable);
}

bool DatabaseAccess::prepareQuery(const QString &sql, const QSourceLocation &sourceLocation)
{
    const QSqlDatabase db = connection();
    // Writers prepare the same insert for every reply they write.
    if (prepared && db.isOpen() && query->lastQuery() == sql) {
        query->finish();
        error = false;
        location = sourceLocation;
        return true;
    }
    dropQuery();
    if (!db.isOpen()) {
        error = true;
        return false;
    }
    query.reset(new QSqlQuery(db));
    error = false;
    location = sourceLocation;
    prepared = query->prepare(sql);
    if (!prepared && query->lastError().isValid())
        reportError(query->lastError().text());
    return prepared;
}

void DatabaseAccess::addBindValue(const QVariant &value)
{
    if (query && isOpen())
        query->addBindValue(value, QSql::In);
    else
        error = true;
}

bool DatabaseAccess::executeBatch()
{
    if (!query || !isOpen()) {
        error = true;
        return false;
    }
    const bool executed = query->execBatch(QSqlQuery::ValuesAsRows);
    if (!executed && query->lastError().isValid())
        reportError(query->lastError().text());
    return executed;
}

bool DatabaseAccess::executeRows(const QVector<QVariant> &values, int columns)
{
    if (!query || !isOpen() || columns <= 0 || values.size() % columns != 0) {
        error = true;
        return false;
    }
    sqlite3_stmt *statement = prepared ? sqliteStatement(*query) : nullptr;
    if (statement && sqlite3_bind_parameter_count(statement) == columns)
        return executeRowsOnSqlite(statement, values, columns);
    // Other drivers, and statements Qt binds its own way (named placeholders used twice).
    const int rows = values.size() / columns;
    QVector<QVariantList> lists(columns);
    for (int column = 0; column < columns; ++column) {
        lists[column].reserve(rows);
        for (int at = column; at < values.size(); at += columns)
            lists[column].append(values.at(at));
    }
    return executeColumnBatch(lists);
}

bool DatabaseAccess::executeRows(const SqlValue *values, int count, int columns,
                                 const QVector<QVariant> &variants)
{
    if (!query || !isOpen() || columns <= 0 || count % columns != 0) {
        error = true;
        return false;
    }
    sqlite3_stmt *statement = prepared ? sqliteStatement(*query) : nullptr;
    if (statement && sqlite3_bind_parameter_count(statement) == columns)
        return executeRowsOnSqlite(statement, values, count, columns, variants);
    const int rows = count / columns;
    QVector<QVariantList> lists(columns);
    for (int column = 0; column < columns; ++column) {
        lists[column].reserve(rows);
        for (int at = column; at < count; at += columns)
            lists[column].append(values[at].toVariant(variants));
    }
    return executeColumnBatch(lists);
}

bool DatabaseAccess::executeColumnBatch(const QVector<QVariantList> &columnValues)
{
    for (int column = 0; column < columnValues.size(); ++column)
        query->bindValue(column, columnValues.at(column), QSql::In);
    return executeBatch();
}

bool DatabaseAccess::executeRowsOnSqlite(sqlite3_stmt *statement,
                                         const QVector<QVariant> &values, int columns)
{
    return stepSqliteRows(
            statement, values.constData(), values.size(), columns,
            [statement](int index, const QVariant &value, QByteArray *text) {
                return bindSqliteValue(statement, index, value, text);
            },
            [this, columns](const QVariant *row) { return executeRow(row, columns); });
}

bool DatabaseAccess::executeRowsOnSqlite(sqlite3_stmt *statement, const SqlValue *values,
                                         int count, int columns,
                                         const QVector<QVariant> &variants)
{
    return stepSqliteRows(
            statement, values, count, columns,
            [statement, &variants](int index, const SqlValue &value, QByteArray *text) {
                return bindSqliteValue(statement, index, value, variants, text);
            },
            [this, columns, &variants](const SqlValue *row) {
                QVector<QVariant> converted(columns);
                for (int i = 0; i < columns; ++i)
                    converted[i] = row[i].toVariant(variants);
                return executeRow(converted.constData(), columns);
            });
}

bool DatabaseAccess::executeRow(const QVariant *row, int columns)
{
    for (int i = 0; i < columns; ++i)
        query->bindValue(i, row[i], QSql::In);
    if (query->exec())
        return true;
    if (query->lastError().isValid())
        reportError(query->lastError().text());
    else
        error = true;
    return false;
}

bool DatabaseAccess::next()
{
    return query && query->next();
}

bool DatabaseAccess::nextAsText(QByteArray *texts, QVector<int> *ends)
{
    // Reserved room survives the size of nothing, ready for the next row.
    texts->reserve(qMax(texts->capacity(), 256));
    texts->resize(0);
    ends->resize(0);
    if (!query || !query->isActive() || !query->isSelect())
        return false;
    if (textReading == TextNotStarted) {
        // The driver makes doubles of SQLite's reals under these policies, as read here.
        const QSql::NumericalPrecisionPolicy policy = query->numericalPrecisionPolicy();
        textStatement =
            !prepared && (policy == QSql::LowPrecisionDouble || policy == QSql::HighPrecision)
                ? sqliteStatement(*query)
                : nullptr;
        textReading = TextFirstRow;
    }
    if (textStatement)
        return nextSqliteRowAsText(textStatement, texts, ends);
    if (!query->next()) {
        if (query->lastError().isValid())
            reportError(query->lastError().text());
        return false;
    }
    const int columns = query->record().count();
    for (int i = 0; i < columns; ++i) {
        appendUtf8(texts, query->value(i).toString());
        ends->append(texts->size());
    }
    return true;
}

bool DatabaseAccess::nextSqliteRowAsText(sqlite3_stmt *statement, QByteArray *texts,
                                         QVector<int> *ends)
{
    if (textReading == TextEnded)
        return false;
    if (textReading == TextFirstRow) {
        textColumns = sqlite3_column_count(statement);
        // Qt's driver steps to the first row when the statement runs, keeping that row for
        // its own next(): the statement stands on it, or was reset when there was none.
        textReading = TextLaterRows;
        if (sqlite3_data_count(statement) == 0) {
            textReading = TextEnded;
            return false;
        }
    } else {
        const int result = sqlite3_step(statement);
        if (result != SQLITE_ROW) {
            textReading = TextEnded;
            const int code = sqlite3_reset(statement);
            // Worded as the driver words a row it cannot fetch.
            if (result != SQLITE_DONE)
                reportError(QSqlError(QCoreApplication::translate("QSQLiteResult",
                                                                  "Unable to fetch row"),
                                      QString::fromUtf8(sqlite3_errmsg(
                                          sqlite3_db_handle(statement))),
                                      QSqlError::ConnectionError, QString::number(code))
                                .text());
            return false;
        }
    }
    ends->resize(textColumns);
    int *end = ends->data();
    for (int i = 0; i < textColumns; ++i) {
        switch (sqlite3_column_type(statement, i)) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER:
            appendInteger(texts, sqlite3_column_int64(statement, i));
            break;
        case SQLITE_FLOAT:
            appendUtf8(texts, QVariant(sqlite3_column_double(statement, i)).toString());
            break;
        case SQLITE_TEXT: {
            const uchar *bytes = sqlite3_column_text(statement, i);
            const int size = sqlite3_column_bytes(statement, i);
            // Other bytes take the driver's way: UTF-16 from SQLite, then UTF-8.
            if (survivesUtf16(bytes, size)) {
                texts->append(reinterpret_cast<const char *>(bytes), size);
            } else {
                const auto *text16 =
                    static_cast<const QChar *>(sqlite3_column_text16(statement, i));
                appendUtf8(texts,
                           QString(text16, sqlite3_column_bytes16(statement, i) / 2));
            }
            break;
        }
        default: {
            const auto *blob = static_cast<const char *>(sqlite3_column_blob(statement, i));
            appendUtf8(texts,
                       QVariant(QByteArray(blob, sqlite3_column_bytes(statement, i))).toString());
            break;
        }
        }
        end[i] = texts->size();
    }
    return true;
}

bool DatabaseAccess::first()
{
    return query && query->first();
}

QSqlRecord DatabaseAccess::record() const
{
    return query ? query->record() : QSqlRecord();
}

void DatabaseAccess::finish()
{
    if (query)
        query->finish();
}

bool DatabaseAccess::transaction()
{
    QSqlDatabase db = connection();
    if (!db.isOpen())
        return false;
    if (isSqlite()) {
        // The write lock is taken now, waiting for another writer: a transaction that read
        // first could not wait for it later, and would fail with "database is locked".
        QSqlQuery begin(db);
        if (begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return true;
        reportTransactionError(begin.lastError().text());
        return false;
    }
    if (db.transaction())
        return true;
    if (db.lastError().isValid())
        reportTransactionError(db.lastError().text());
    return false;
}

bool DatabaseAccess::commit()
{
    QSqlDatabase db = connection();
    if (!db.isOpen())
        return false;
    if (db.commit())
        return true;
    // A full disk shows first here: the rows were taken, the file cannot hold them.
    reportTransactionError(db.lastError().text());
    return false;
}

bool DatabaseAccess::rollback()
{
    // Not reported: after a failed commit SQLite has rolled back already, and there is
    // nothing left to undo.
    QSqlDatabase db = connection();
    return db.isOpen() && db.rollback();
}

QStringList DatabaseAccess::tables(QSql::TableType type) const
{
    const QSqlDatabase db = connection();
    return db.isOpen() ? db.tables(type) : QStringList();
}

bool DatabaseAccess::isValidIdentifier(const QString &name)
{
    // Anchored on the whole text: "$" alone would also accept a name followed by a line end.
    static const QRegularExpression identifier(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z_][a-zA-Z0-9_]*")));
    return identifier.match(name).hasMatch();
}

} // namespace CV
