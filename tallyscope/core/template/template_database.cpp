// The run database: where it lives, the Template's connection to it and the query functions
// of the Template.
#include "template.h"
#include "template_p.h"

#include "cvsingleton.h"
#include "databaseaccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QTimer>

#include <cmath>
#include <limits>

namespace CVReportView {

namespace {

// How often a run that waits for its run database looks whether it is free.
const int lockRetryMs = 200;

bool isTemporaryLocation(const QUrl &url)
{
    return url.isEmpty() || url.scheme() == QLatin1String("fserv")
           || url.scheme() == QLatin1String("buffer");
}

} // namespace

bool isLocalTemplate(const QUrl &url)
{
    return url.scheme().isEmpty() || url.scheme() == TemplateUrl::fileScheme();
}

QString maskedSecret(const QString &secret)
{
    return secret.isEmpty() ? QString() : QStringLiteral("****");
}

QString quotedIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QStringList namesMeant(const QString &name, const QStringList &listed)
{
    if (listed.contains(name))
        return { name };
    QStringList meant;
    for (const QString &candidate : listed) {
        if (candidate.compare(name, Qt::CaseInsensitive) == 0 && !meant.contains(candidate))
            meant << candidate;
    }
    return meant;
}

bool Template::chooseDatabaseName(const QDomElement &root)
{
    const int rootLine = root.lineNumber();
    deleteTemporaryDatabase();
    databaseName = root.attribute(QStringLiteral("database"));

    bool automatic = databaseName.isEmpty();
    // An ODBC run database is a data source, not a file.
    if (!automatic && databaseType != CV::DatabaseAccess::ODBC) {
        if (QFileInfo(databaseName).isAbsolute()) {
            // A template from a file store or an editor buffer does not pick files on disk.
            if (!isLocalTemplate(url)) {
                log(tr("Ignoring the database file %1 of a template that is not a local file.")
                        .arg(databaseName),
                    Log::Error, rootLine, -1);
                automatic = true;
            }
        } else if (url.scheme() == TemplateUrl::fileScheme()) {
            databaseName = QFileInfo(url.path()).path() + QLatin1Char('/') + databaseName;
        } else {
            automatic = true;
        }
    }

    if (automatic) {
        if (isTemporaryLocation(url)) {
            QString name = QDir::tempPath();
            if (!name.endsWith(QLatin1Char('/')))
                name += QLatin1Char('/');
            temporaryDatabase = new QTemporaryFile(name + QStringLiteral("CVR-XXXXXX.sqlite"), this);
            if (!temporaryDatabase->open()) {
                loadFailed(tr("Unable to open temporary database file %1, aborting.")
                               .arg(temporaryDatabase->fileName()),
                           rootLine, -1);
                return false;
            }
            temporaryDatabase->close();
            databaseName = temporaryDatabase->fileName();
            log(tr("Using temporary database file %1.")
                    .arg(QFileInfo(databaseName).absoluteFilePath()),
                Log::Verbose, rootLine, -1);
        } else if (isLocalTemplate(url)) {
            const QFileInfo file(url.path());
            databaseName = QStringLiteral("%1/%2.sqlite").arg(file.absolutePath(),
                                                               file.completeBaseName());
            log(tr("Using automatic database file %1.").arg(databaseName), Log::Verbose, rootLine,
                -1);
        } else {
            CVSingleton<Log>::instance()->addMsg(
                QStringLiteral("%1: Unhandled template/database combination.")
                    .arg(QLatin1String(metaObject()->className())),
                Log::Error, QSourceLocation());
        }
    }
    log(tr("Using database file %1.").arg(CV::DatabaseAccess::maskSecrets(databaseName)), Log::Verbose,
        rootLine, -1);
    return true;
}

bool Template::lockRunDatabase(int rootLine)
{
    // A temporary database is this run's alone.
    if (temporaryDatabase)
        return true;
    const QString lockFile = RunDatabaseLock::lockFileName(databaseType, databaseName);
    if (lockFile.isEmpty())
        return true;
    const QString shownName = CV::DatabaseAccess::maskSecrets(databaseName);
    const RunDatabaseLock::Access access = RunDatabaseLock::access(databaseType);
    RunDatabaseLock::Result result = runDatabaseLock.tryLock(lockFile, access);
    if (result == RunDatabaseLock::Busy) {
        log(tr("The run database %1 is in use by another run: waiting until that run has "
               "ended.").arg(shownName),
            Log::Info, rootLine, -1);
        // The window, a cancel and the signals that end the program are served meanwhile.
        QEventLoop wait;
        QTimer retry;
        retry.setInterval(lockRetryMs);
        connect(&retry, &QTimer::timeout, &wait, [&]() {
            result = runDatabaseLock.tryLock(lockFile, access);
            if (result != RunDatabaseLock::Busy)
                wait.quit();
        });
        connect(this, &Template::statusChanged, &wait, [&wait](Status newStatus) {
            if (newStatus != StatusStarted)
                wait.quit();
        });
        retry.start();
        ++eventLoopDepth;
        wait.exec();
        --eventLoopDepth;
        if (status != StatusStarted) {
            runDatabaseLock.unlock();
            return false;
        }
        if (result == RunDatabaseLock::Locked)
            log(tr("The run database %1 is free again: the run goes on.").arg(shownName),
                Log::Info, rootLine, -1);
    }
    if (result == RunDatabaseLock::Failed) {
        // Without the lock another run could write into the same tables.
        loadFailed(tr("The run database %1 cannot be locked for this run: %2 %3.")
                       .arg(shownName, lockFile, runDatabaseLock.errorString()),
                   rootLine, -1);
        return false;
    }
    if (result != RunDatabaseLock::Locked) {
        // The wait was ended by the program's end (the window was closed): the other run
        // still holds the database.
        log(tr("The run database %1 is still in use by another run: this run is given up.")
                .arg(shownName),
            Log::Info, rootLine, -1);
        abort(StatusAborted);
        return false;
    }
    return true;
}

void Template::deleteTemporaryDatabase()
{
    if (!temporaryDatabase)
        return;
    // Closed first: SQLite removes its write-ahead log and shared-memory files when the last
    // connection closes, which it cannot do any more once the database file is gone.
    database->close();
    const QString name = temporaryDatabase->fileName();
    delete temporaryDatabase;
    temporaryDatabase = nullptr;
    // What SQLite keeps beside the file while it is open, when a writer did not end cleanly.
    for (const char *suffix : { "-wal", "-shm", "-journal" })
        QFile::remove(name + QLatin1String(suffix));
}

bool Template::openDatabase()
{
    database->setDriver(databaseType);
    database->open(databaseName, QString(), QString());
    if (database->hasError()) {
        loadFailed(tr("Failed to open database %1.").arg(CV::DatabaseAccess::maskSecrets(databaseName)), -1,
                   -1);
        return false;
    }
    if (!asyncMode)
        return true;
    sendMessage(tr("Enabling database asynchronous mode."), Log::Verbose, QSourceLocation());
    if (databaseType == CV::DatabaseAccess::ODBC)
        return true;

    database->executeQuery(QStringLiteral("PRAGMA synchronous = OFF;"), QSourceLocation());
    if (database->hasError()) {
        loadFailed(tr("Failed to set asynchronous mode."), -1, -1);
        return false;
    }
    sendMessage(tr("Enabling Write-Ahead-Log (WAL) mode for SQLite database."), Log::Verbose,
                QSourceLocation());
    database->executeQuery(QStringLiteral("PRAGMA journal_mode = WAL;"), QSourceLocation());
    if (database->hasError()) {
        loadFailed(tr("Failed to enable Write-Ahead-Log (WAL) mode for SQLite database."), -1, -1);
        return false;
    }
    // The pragma's result row would keep the file locked for every other connection.
    database->finish();
    return true;
}

void Template::closeDatabase()
{
    database->close();
}

bool Template::executeQuery(const QString &query, const QString &errorPrefix,
                            const QSourceLocation &location)
{
    database->setErrorPrefix(errorPrefix);
    sendMessage(tr("Query: %1").arg(query), Log::Debug, location);
    database->executeQuery(query, location);
    return !database->hasError();
}

bool Template::executeForwardQuery(const QString &query, const QString &errorPrefix,
                                   const QSourceLocation &location)
{
    database->setErrorPrefix(errorPrefix);
    sendMessage(tr("Query: %1").arg(query), Log::Debug, location);
    database->executeQuery(query, location, CV::DatabaseAccess::ForwardOnly);
    return !database->hasError();
}

void Template::executeQueries(const QStringList &queries, const QString &errorPrefix,
                              const QSourceLocation &location)
{
    for (const QString &query : queries)
        executeQuery(query, errorPrefix, location);
}

void Template::logQueryError(const QString &error, const QSqlQuery *query,
                             const QSourceLocation &location)
{
    QString text = error;
    Log::LogLevel level = Log::CriticalError;
    if (query) {
        text += QStringLiteral(" Query: %1").arg(query->lastQuery());
        // A source without rows is no error of the run: its element shows that there is none.
        // Only the missing table of that source is, not any failure of a statement that
        // happens to name it.
        const QStringList existing = rowlessTables.isEmpty() ? QStringList() : database->tables();
        for (const QString &table : qAsConst(rowlessTables)) {
            const QString name = QRegularExpression::escape(table);
            // SQLite, and PostgreSQL (which names a table as it folded it).
            const QRegularExpression missing(
                QStringLiteral("(^|\\s)no such table: (\\w+\\.)?%1(\\s|$)"
                               "|\\brelation \"(\\w+\\.)?%1\" does not exist")
                    .arg(name),
                QRegularExpression::CaseInsensitiveOption);
            if (!existing.contains(table, Qt::CaseInsensitive)
                && error.contains(missing)) {
                text += QLatin1Char(' ') + noRowsText(table);
                level = Log::Error;
                break;
            }
        }
    }
    sendMessage(text, level, location);
}

QString Template::noRowsText(const QString &table) const
{
    for (const QString &source : rowlessTables) {
        if (source.compare(table, Qt::CaseInsensitive) == 0)
            return tr("The source %1 found no rows, so there is no such table.").arg(source);
    }
    return QString();
}

double Template::ratePerSecond(int amount, int msecs)
{
    if (amount == 0)
        return std::numeric_limits<double>::quiet_NaN();
    if (msecs == 0)
        return std::numeric_limits<double>::infinity();
    return std::round(amount / (msecs / 1000.0));
}

} // namespace CVReportView
