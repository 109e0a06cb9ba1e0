// The sources of a template: where each is fetched from, one fetcher module per server, and
// the inline sources of pages and queries, each fetched by a fetcher of its own.
#include "template.h"
#include "template_p.h"

#include "databaseaccess.h"
#include "fallbackserver.h"
#include "fetchermodule.h"
#include "tasktreemodel.h"
#include "tempfilefetchershell.h"


namespace CVReportView {

bool Template::parseSource(const QDomElement &source, QString &id, QString &server,
                           QString &address, QString &username, QString &password)
{
    const int line = source.lineNumber();
    const int column = source.columnNumber();
    id = substituteVariables(source.attribute(QStringLiteral("id"), QStringLiteral("defaultsource")));
    log(tr("Parsing source %1.").arg(id), Log::Verbose, line, column);
    if (id.isEmpty())
        log(tr("No valid id for source, using name %1.").arg(id), Log::Error, line, column);

    server = substituteVariables(source.attribute(QStringLiteral("server")));
    if (server.isEmpty())
        return false;
    const auto entry = servers.constFind(server);
    if (entry == servers.constEnd()) {
        log(tr("No server %1 found, using current server for source %2.").arg(server, id),
            Log::Error, line, column);
        return false;
    }
    address = entry->address;
    const auto login = logins.constFind(entry->login);
    if (login == logins.constEnd()) {
        log(tr("No login %1 found, using defaults for source %2.").arg(entry->login, id),
            Log::Error, line, column);
        return false;
    }
    username = login->username;
    password = login->password;
    log(tr("Source %1 parsed, server: %2, address: %3, username: %4, password: %5")
            .arg(id, server, address, username, maskedSecret(password)),
        Log::Debug, line, -1);
    return true;
}

bool Template::fallbackConnection(Connection *connection) const
{
    if (!fallbackServer)
        return false;
    connection->address = fallbackServer->address();
    connection->username = fallbackServer->username();
    connection->password = fallbackServer->password();
    connection->majorVersion = fallbackServer->protocolMajor();
    connection->minorVersion = fallbackServer->protocolMinor();
    return true;
}

void Template::failSourceTask(const QDomElement &source)
{
    const QPersistentModelIndex task = getAssociatedTask(source).second;
    setTaskField(task, CV::TaskFieldStatus, tasks->failedText);
    setTaskField(task, CV::TaskFieldProgress, QVariant::fromValue(CV::ProgressStatus{ 0, 1, 1 }));
    failedSources << substituteVariables(source.attribute(QStringLiteral("id")));
}

void Template::noteFetchFailure(const FetcherModule *module)
{
    fetchFailures << tr("Fetching data from server %1 failed: %2")
                         .arg(module->shell()->server, module->errors().join(QLatin1Char(' ')));
}

void Template::noteFailedSource(const QString &id, const QPersistentModelIndex &task,
                                bool aborted)
{
    const QString text = task.sibling(task.row(), CV::TaskFieldStatus).data().toString();
    // A fetcher that ended aborted may have finished some of its sources before.
    if (aborted && text != tasks->doneText && text != tasks->skippedText
        && text != tasks->failedText) {
        setTaskField(task, CV::TaskFieldStatus, tasks->failedText);
        setTaskField(task, CV::TaskFieldProgress,
                     QVariant::fromValue(CV::ProgressStatus{ 0, 1, 1 }));
    } else if (text != tasks->failedText) {
        if (text == tasks->doneText
            && task.sibling(task.row(), CV::TaskFieldRows).data().toInt() == 0
            && !rowlessTables.contains(id)) {
            rowlessTables << id;
        }
        return;
    }
    if (!failedSources.contains(id))
        failedSources << id;
}

void Template::markCanceledSources()
{
    for (const RunSource &source : qAsConst(runSources)) {
        const QString text =
            source.task.sibling(source.task.row(), CV::TaskFieldStatus).data().toString();
        if (text != tasks->doneText && text != tasks->skippedText && text != tasks->failedText)
            setTaskField(source.task, CV::TaskFieldStatus, tasks->canceledText);
    }
}

void Template::noteFailedSources()
{
    for (const QPointer<FetcherModule> &module : qAsConst(runFetchers)) {
        if (module && module->shell()->status() == FetchStatusAborted)
            noteFetchFailure(module);
    }
    for (const RunSource &source : qAsConst(runSources)) {
        if (source.module && source.task.isValid()) {
            noteFailedSource(source.id, source.task,
                             source.module->shell()->status() == FetchStatusAborted);
        }
    }
}

FetcherModule *Template::createFetcherModule(const Connection &connection)
{
    auto *module = new FetcherModule(tasks, this);
    connect(module, &FetcherModule::error, this, &Template::onFetcherError);
    connect(module, &FetcherModule::errorCritical, this, &Template::onError);
    connect(module, &FetcherModule::warning, this, &Template::onWarning);
    connect(module, &FetcherModule::verbose, this, &Template::onVerbose);
    connect(module, &FetcherModule::debugMessage, this, &Template::onDebug);
    connect(module, &FetcherModule::statusChanged, this, &Template::onFetcherStatusChanged);

    TempFileFetcherShell *shell = module->shell();
    shell->debug = debugMode;
    shell->replaceNulls = !nullStrings;
    shell->async = asyncMode;
    shell->writeAheadLog = asyncMode;
    shell->server = connection.address;
    shell->user = connection.username;
    // The shell hands passwords to the fetcher on its standard input, never on its command
    // line; a password inside an ODBC connection string travels the same way.
    shell->password = connection.password;
    shell->outputType = databaseType;
    shell->output = databaseType == CV::DatabaseAccess::ODBC
                        ? CV::DatabaseAccess::takePassword(databaseName, &shell->outputPassword)
                        : databaseName;
    shell->interactive = 0;
    shell->protocolMajor = connection.majorVersion;
    shell->protocolMinor = connection.minorVersion;
    return module;
}

void Template::parseSources(const QDomElement &sources)
{
    log(tr("Begin parsing sources.."), Log::Verbose, sources.lineNumber(),
        sources.columnNumber());
    setTaskField(sourcesTask, CV::TaskFieldStatus, tasks->startedText);
    runSequential = sources.attribute(QStringLiteral("runsequential"), QStringLiteral("true"))
                        .toLower()
                    == QLatin1String("true");
    if (!runSequential) {
        log(tr("Fetching sources in parallel, this may cause database locking errors."),
            Log::Verbose, sources.lineNumber(), sources.columnNumber());
    }

    // Groups by server id in the order the ids first appear.
    QStringList serverIds;
    QHash<QString, QList<QDomElement>> groups;
    for (QDomElement child = sources.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName().toLower();
        if (tag == QLatin1String("source")) {
            QString id, server, address, username, password;
            parseSource(child, id, server, address, username, password);
            if (!groups.contains(server))
                serverIds << server;
            groups[server].append(child);
        } else if (tag != QLatin1String("query")) {
            log(tr("Skipping unknown element %1.").arg(child.tagName()), Log::Error,
                child.lineNumber(), child.columnNumber());
        }
    }

    QList<FetcherModule *> created;
    if (!running) {
        sendMessage(tr("Canceled during data source parsing."), Log::Info, QSourceLocation());
        setTaskField(sourcesTask, CV::TaskFieldStatus, tasks->canceledText);
    } else {
        for (const QString &serverId : qAsConst(serverIds)) {
            const QList<QDomElement> &group = groups[serverId];
            QStringList names;
            for (const QDomElement &source : group) {
                if (source.hasAttribute(QStringLiteral("id")))
                    names << source.attribute(QStringLiteral("id"));
            }
            const int line = group.first().lineNumber();

            Connection connection;
            const auto server = servers.constFind(serverId);
            if (server != servers.constEnd()) {
                const Login login = logins.value(server->login);
                connection.address = server->address;
                connection.username = login.username;
                connection.password = login.password;
                connection.majorVersion = server->majorVersion;
                connection.minorVersion = server->minorVersion;
            } else if (fallbackConnection(&connection)) {
                // A server id that no server defines was reported by parseSource already.
                if (serverId.isEmpty()) {
                    log(tr("No server attribute found for source(s) %1, using server %2.")
                            .arg(names.join(QStringLiteral(", ")), connection.address),
                        Log::Error, line, -1);
                }
            } else {
                // Without a server the fetcher could only fail: its sources are not fetched.
                log(tr("No server specified for source(s) %1 and no currently connected "
                       "systems found.")
                        .arg(names.join(QStringLiteral(", "))),
                    Log::Error, line, -1);
                for (const QDomElement &source : group)
                    failSourceTask(source);
                continue;
            }

            FetcherModule *module = createFetcherModule(connection);
            connect(module, &FetcherModule::finished, this,
                    &Template::checkIfAllFetchersFinished);
            if (runSequential)
                connect(module, &FetcherModule::finished, this, &Template::startNextFetcher);
            for (const QDomElement &source : group) {
                const QPersistentModelIndex task = getAssociatedTask(source).second;
                module->addSource(substituteElement(source), task);
                // The table the fetcher writes is named by the substituted id.
                const QString table = substituteVariables(source.attribute(QStringLiteral("id")));
                sourceTables << table;
                runSources.append({ module, table, task });
            }
            fetchers.append(module);
            created.append(module);
            runFetchers.append(module);
            sendMessage(tr("New data fetcher created for server %2 with source(s): %3.")
                            .arg(serverId.isEmpty() ? connection.address : serverId,
                                 names.join(QStringLiteral(", "))),
                        Log::Verbose, QSourceLocation());
        }
        // Done only once the fetchers have ended; without any there is nothing to wait for.
        if (created.isEmpty())
            setTaskField(sourcesTask, CV::TaskFieldStatus, tasks->doneText);
    }

    if (created.isEmpty()) {
        setTaskField(sourcesTask, CV::TaskFieldProgress,
                     QVariant::fromValue(CV::ProgressStatus{ 0, 1, 1 }));
        return;
    }
    closeDatabase();
    launchRunFetchers();
}

void Template::startInlineSource(const QDomElement &source)
{
    const int line = source.lineNumber();
    const int column = source.columnNumber();
    QString id, serverId, address, username, password;
    parseSource(source, id, serverId, address, username, password);

    Connection connection;
    const auto server = servers.constFind(serverId);
    if (server != servers.constEnd()) {
        connection.address = address;
        connection.username = username;
        connection.password = password;
        connection.majorVersion = server->majorVersion;
        connection.minorVersion = server->minorVersion;
    } else if (fallbackConnection(&connection)) {
        if (serverId.isEmpty()) {
            log(tr("No server id %1 found, using server %2 for source %3.")
                    .arg(serverId, connection.address, id),
                Log::Error, line, column);
        }
    } else if (serverId.isEmpty()) {
        loadFailed(tr("No server specified for inline source and no currently connected "
                      "systems found."),
                   line, column);
        return;
    } else {
        // parseSource has reported the unknown server; a fetcher without one could only fail.
        failSourceTask(source);
        return;
    }

    inlineFetcher = createFetcherModule(connection);
    inlineFetcher->addSource(substituteElement(source), getAssociatedTask(source).second);
    if (!inlineSourceTables.contains(id))
        inlineSourceTables << id;

    closeDatabase();
    TempFileFetcherShell *shell = inlineFetcher->shell();
    shell->launch();
    log(tr("Created new inline data fetcher with pid: %1 for source %2.")
            .arg(QString::number(shell->pid()), id),
        Log::Verbose, line, column);
    while (shell->status() != FetchStatusCanceled && shell->status() != FetchStatusAborted
           && shell->status() != FetchStatusFinished) {
        processPendingEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    log(tr("Inline data fetcher has finished."), Log::Verbose, line, column);
    if (running) {
        const bool aborted = shell->status() == FetchStatusAborted;
        if (aborted)
            noteFetchFailure(inlineFetcher);
        noteFailedSource(id, getAssociatedTask(source).second, aborted);
    }
    delete inlineFetcher;
    inlineFetcher = nullptr;
    openDatabase();
}

} // namespace CVReportView
