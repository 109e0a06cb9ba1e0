#include "databaseaccess.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace CV {

namespace {

// An ODBC connection string may carry the password (PWD=, PASSWORD=, in braces or up to the
// next semicolon); error texts quote it, and they end up in logs and message boxes.
QString maskSecrets(QString text)
{
    static const QRegularExpression secret(
        QStringLiteral("(\\b(?:PWD|PASSWORD)\\s*=\\s*)(\\{(?:[^}]|\\}\\})*\\}?|[^;]*)"),
        QRegularExpression::CaseInsensitiveOption);
    return text.replace(secret, QStringLiteral("\\1****"));
}

} // namespace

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
    location = QSourceLocation();
}

void DatabaseAccess::reportError(const QString &databaseText)
{
    error = true;
    emit queryError(prefix + maskSecrets(databaseText), query.get(), location);
}

void DatabaseAccess::setDriver(int driver)
{
    close();
    const QString name = driver == ODBC ? QStringLiteral("QODBC") : QStringLiteral("QSQLITE");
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
    QSqlDatabase::removeDatabase(connectionName);
}

void DatabaseAccess::executeQuery(const QString &sql, const QSourceLocation &sourceLocation)
{
    dropQuery();
    // The opening lookup opens a connection that was added but not yet opened.
    const QSqlDatabase db = QSqlDatabase::database(connectionName, true);
    query.reset(new QSqlQuery(db));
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
    executeQuery(sql, QSourceLocation());
}

bool DatabaseAccess::prepareQuery(const QString &sql, const QSourceLocation &sourceLocation)
{
    dropQuery();
    const QSqlDatabase db = connection();
    if (!db.isOpen()) {
        error = true;
        return false;
    }
    query.reset(new QSqlQuery(db));
    error = false;
    location = sourceLocation;
    const bool prepared = query->prepare(sql);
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

bool DatabaseAccess::next()
{
    return query && query->next();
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

void DatabaseAccess::transaction()
{
    QSqlDatabase db = connection();
    if (db.isOpen())
        db.transaction();
}

bool DatabaseAccess::commit()
{
    QSqlDatabase db = connection();
    return db.isOpen() && db.commit();
}

bool DatabaseAccess::rollback()
{
    QSqlDatabase db = connection();
    return db.isOpen() && db.rollback();
}

QStringList DatabaseAccess::tables() const
{
    const QSqlDatabase db = connection();
    return db.isOpen() ? db.tables(QSql::Tables) : QStringList();
}

bool DatabaseAccess::isValidIdentifier(const QString &name)
{
    // Anchored on the whole text: "$" alone would also accept a name followed by a line end.
    static const QRegularExpression identifier(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z_][a-zA-Z0-9_]*")));
    return identifier.match(name).hasMatch();
}

} // namespace CV
