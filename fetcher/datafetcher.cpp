#include "datafetcher.h"

#include "cvdbsession.h"
#include "databaseaccess.h"
#include "datasource.h"
#include "tasktracker.h"

#include <QDomDocument>
#include <QFile>

namespace CVDataFetcher {

namespace {

bool isTerminal(FetchStatus status)
{
    return status == FetchStatusCanceled || status == FetchStatusAborted
           || status == FetchStatusFinished;
}

} // namespace

DataFetcher::DataFetcher(const FetcherProfile &profile, CV::IPCSerializer *serializer,
                         QObject *parent)
    : QObject(parent), profile(profile)
{
    createClient();

    phaseTimer.setSingleShot(true);
    phaseTimer.setInterval(defaultConnectLimitMs);
    connect(&phaseTimer, &QTimer::timeout, this, &DataFetcher::onPhaseTimeout);
    idleTimer.setSingleShot(true);
    idleTimer.setInterval(defaultIdleLimitMs);
    connect(&idleTimer, &QTimer::timeout, this, &DataFetcher::onIdleTimeout);

    createSession();

    taskTracker = new TaskTracker(serializer, this);
    createFieldMapper();
}

DataFetcher::~DataFetcher()
{
    // The sources use the session and the mapper while they go.
    qDeleteAll(sources);
    sources.clear();
}

void DataFetcher::createSession()
{
    delete session;
    session = new CVDB::Session(CVDB::Session::StatisticsKind, client, this);
    connect(session, &CVDB::Session::error, this, &DataFetcher::onError);
    connect(session, &CVDB::Session::criticalError, this, &DataFetcher::onCriticalError);
    connect(session, &CVDB::Session::transactionBegun, this, &DataFetcher::requestFields);
}

void DataFetcher::noServerGiven()
{
    abortRun(tr("No server address/hostname supplied."));
}

void DataFetcher::onSessionDestroyedByServer(cvdb_api_session_t id, const QString &reason)
{
    if (!session || id == 0 || id != session->sessionId())
        return;
    abortRun(tr("The server destroyed session %1: %2").arg(id).arg(reason));
}

void DataFetcher::abortRun(const QString &message)
{
    setStatus(FetchStatusAborted);
    emit errorCritical(message, -1);
}

void DataFetcher::setTimeLimits(int connectMs, int idleMs)
{
    phaseTimer.setInterval(connectMs);
    idleTimer.setInterval(idleMs);
}

void DataFetcher::setStatus(FetchStatus newStatus)
{
    if (newStatus == status)
        return;
    if (isTerminal(status) && !(newStatus == FetchStatusAborted && status != FetchStatusAborted))
        return;
    status = newStatus;
    if (isTerminal(status)) {
        phaseTimer.stop();
        idleTimer.stop();
    }
    // An aborted run is over: nothing of it may go on reading replies or sending commands.
    if (status == FetchStatusAborted)
        dropConnection();
    emit statusChanged(status);
}

bool DataFetcher::allSourcesFinished() const
{
    for (const DataSource *source : sources) {
        if (!source->isFinished())
            return false;
    }
    return true;
}

void DataFetcher::onCVDBConnectionStatus(const QString &status, int completion)
{
    taskTracker->verbose(tr("CVDB status: %1 Completion: %2").arg(status).arg(completion), -1);
    // Each phase of the connection gets the whole limit.
    if (!phaseTimer.isActive())
        return;
    if (completion >= 75)
        phaseText = tr("The log-in");
    else if (completion >= 50)
        phaseText = tr("The handshake");
    else
        phaseText = tr("Connecting to the server");
    phaseTimer.start();
}

void DataFetcher::onConnected()
{
    phaseTimer.stop();
    idleTimer.start();
}

void DataFetcher::onServerActivity()
{
    if (idleTimer.isActive())
        idleTimer.start();
}

void DataFetcher::onPhaseTimeout()
{
    if (isTerminal(status))
        return;
    idleTimer.stop();
    dropConnection();
    abortRun(tr("CVDB connection error: %1 did not end within %2 s.")
                 .arg(phaseText)
                 .arg(phaseTimer.interval() / 1000.0));
}

void DataFetcher::onIdleTimeout()
{
    if (isTerminal(status))
        return;
    dropConnection();
    abortRun(tr("CVDB connection error: the server sent nothing for %1 s while the run "
                "waited for it.")
                 .arg(idleTimer.interval() / 1000.0));
}

void DataFetcher::reportServerKey()
{
    taskTracker->verbose(QStringLiteral("Server key: ")
                                 + QString::fromLatin1(seenServerKey().toHex()),
                         -1);
}

void DataFetcher::onCVDBConnectionError(const QString &message)
{
    phaseTimer.stop();
    idleTimer.stop();
    const QByteArray seenKey = seenServerKey();
    if (!serverKey.isEmpty() && !seenKey.isEmpty() && seenKey != serverKey)
        reportServerKey();
    // The attempt without an address was made so that its own failure is reported too.
    if (serverMissing)
        noServerGiven();
    taskTracker->error(tr("CVDB connection error: %1").arg(message), -1);
    setStatus(FetchStatusAborted);
}

void DataFetcher::onSystemInformation(const QString &systemid, const QString &distversion)
{
    taskTracker->verbose(tr("System: %1 Version %2").arg(systemid, distversion), -1);
}

void DataFetcher::onDisconnected()
{
    taskTracker->verbose(tr("Disconnected"), -1);
}

void DataFetcher::onSystemRestartInProgress(const QString &reason)
{
    taskTracker->warning(tr("System restart, reason: %1").arg(reason), -1);
}

void DataFetcher::onConfigurationReloadInProgress(const QString &reason)
{
    taskTracker->warning(tr("Configuration reload, reason: %1").arg(reason), -1);
}

void DataFetcher::onError(cvdb_api_msg_cid_t msg, const QString &string)
{
    taskTracker->error(tr("Server command %1 failed: %2").arg(msg).arg(string), -1);
    // Without a source nothing could finish the run: the failure was in the log-in, session
    // or field phase, and the run cannot go on.
    if (sources.isEmpty())
        setStatus(FetchStatusAborted);
    else
        onLoadingFinished();
}

void DataFetcher::onCriticalError(cvdb_api_msg_cid_t msg, const QString &string)
{
    setStatus(FetchStatusAborted);
    emit errorCritical(tr("Server command %1 failed critically: %2.").arg(msg).arg(string), -1);
    if (session) {
        session->deleteLater();
        session = nullptr;
    }
}

void DataFetcher::requestFields()
{
    if (fieldsRequested || isTerminal(status))
        return;
    if (debug)
        taskTracker->debug(tr("Requesting field definitions from server."));
    if (!session || !session->isTransactionActive()) {
        abortRun(tr("Internal error, data fetching started before session was ready."));
        return;
    }
    fieldsRequested = true;
    setStatus(FetchStatusRequestingFields);
    fetchFields();
}

void DataFetcher::onFieldsReceived()
{
    if (sourcesLoaded || isTerminal(status))
        return;
    if (debug)
        taskTracker->debug(tr("Received field defintions from server."));
    emit fieldsReceived();
    loadSources();
}

void DataFetcher::loadSources()
{
    if (sourcesLoaded || isTerminal(status))
        return;
    sourcesLoaded = true;
    taskTracker->setEnabled(tasksEnabled);

    QFile file(inputFile);
    if (!file.open(QIODevice::ReadOnly)) {
        abortRun(tr("Unable to open XML file (%1).").arg(inputFile));
        return;
    }
    QDomDocument document;
    if (!document.setContent(&file)) {
        abortRun(tr("Unable to parse XML file (%1).").arg(inputFile));
        return;
    }
    if (!session || !session->isTransactionActive()) {
        abortRun(tr("Session not ready, aborting fetch."));
        return;
    }

    QList<QDomElement> definitions;
    for (QDomNode top = document.firstChild(); !top.isNull(); top = top.nextSibling()) {
        const QDomElement list = top.toElement();
        if (list.isNull() || list.tagName().toLower() != QLatin1String("sources"))
            continue;
        for (QDomNode node = list.firstChild(); !node.isNull(); node = node.nextSibling()) {
            const QDomElement element = node.toElement();
            if (element.isNull())
                continue;
            if (element.tagName().toLower() == QLatin1String("source")) {
                definitions.append(element);
                taskTracker->registerTask(element.attribute(QStringLiteral("task"),
                                                            QStringLiteral("-1")).toInt());
            } else {
                taskTracker->error(tr("Unexpected element in input XML file: %1 at line %2")
                                       .arg(element.tagName())
                                       .arg(element.lineNumber()),
                                   -1);
            }
        }
    }
    if (definitions.isEmpty()) {
        abortRun(tr("No sources defined."));
        return;
    }
    if (!profile.createSource) {
        abortRun(tr("This fetcher cannot fetch data sources."));
        return;
    }

    setStatus(FetchStatusFetchingSources);
    SourceSetup setup;
    setup.session = session;
    setup.fieldMapper = fieldMapper;
    setup.database = database;
    setup.taskTracker = taskTracker;
    setup.debugEnabled = debug;
    setup.replaceNulls = replaceNulls;
    setup.missingSourceTypes = profile.missingSourceTypes;
    creatingSources = true;
    for (const QDomElement &definition : qAsConst(definitions)) {
        DataSource *source = profile.createSource(setup, this);
        connect(source, &DataSource::loadingFinished, this, &DataFetcher::onLoadingFinished);
        sources.append(source);
        source->parseDefinition(definition);
    }
    creatingSources = false;
    onLoadingFinished();
}

void DataFetcher::onLoadingFinished()
{
    if (creatingSources || isTerminal(status) || !allSourcesFinished())
        return;
    if (debug)
        taskTracker->debug(tr("All sources retrieved, closing database."));
    if (database)
        database->close();
    setStatus(FetchStatusFinished);
}

} // namespace CVDataFetcher
