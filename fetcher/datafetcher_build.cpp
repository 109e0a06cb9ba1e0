// What the data fetcher does with the classes whose form differs per build, compiled by each
// build's folder: the client (the 13.0 build's has other members and connects with three
// arguments) and the field mapper (the 15.x builds' has the NAT field-list slot).
#include "datafetcher.h"

#include "cvdbclient.h"
#include "fieldmapper.h"

namespace CVDataFetcher {

void DataFetcher::createClient()
{
    client = new CVDB::Client(this);
    connect(client, &CVDB::Client::connectionStatus, this,
            &DataFetcher::onCVDBConnectionStatus);
    // Queued: an error raised while connecting, before the event loop runs, is handled
    // inside the loop, where the status it sets can end it.
    connect(client, &CVDB::Client::connectionError, this, &DataFetcher::onCVDBConnectionError,
            Qt::QueuedConnection);
    connect(client, &CVDB::Client::systemInformation, this,
            &DataFetcher::onSystemInformation);
    connect(client, &CVDB::Client::disconnected, this, &DataFetcher::onDisconnected);
    connect(client, &CVDB::Client::connected, this, &DataFetcher::reportServerKey);
    connect(client, &CVDB::Client::systemRestartInProgress, this,
            &DataFetcher::onSystemRestartInProgress);
    connect(client, &CVDB::Client::configurationReloadInProgress, this,
            &DataFetcher::onConfigurationReloadInProgress);
    connect(client, &CVDB::Client::connected, this, &DataFetcher::onConnected);
    connect(client, &CVDB::Client::cvdbReply, this, &DataFetcher::onServerActivity);
    connect(client, &CVDB::Client::systemRestartInProgress, this,
            &DataFetcher::onServerActivity);
    connect(client, &CVDB::Client::configurationReloadInProgress, this,
            &DataFetcher::onServerActivity);
    // Made before the session's own connection, so it sees the session's id before the
    // session forgets it.
    connect(client, &CVDB::Client::sessionDestroyed, this,
            &DataFetcher::onSessionDestroyedByServer);
}

QByteArray DataFetcher::seenServerKey() const
{
    return client->serverKeyFingerprint();
}

void DataFetcher::dropConnection()
{
    client->disconnectFromServer();
}

void DataFetcher::createFieldMapper()
{
    fieldMapper = new FieldMapper(profile.fieldRequests, this);
    connect(fieldMapper, &FieldMapper::completed, this, &DataFetcher::onFieldsReceived);
    connect(fieldMapper, &FieldMapper::unreadable, this, &DataFetcher::abortRun);
}

void DataFetcher::fetchFields()
{
    fieldMapper->fetchListValueTypes(session);
}

void DataFetcher::dumpFields(QXmlStreamWriter *writer) const
{
    fieldMapper->dumpFields(writer);
}

void DataFetcher::connectToServer(const QString &server, const QString &user,
                                  const QString &password)
{
    // Without an address the attempt is made all the same; its failure ends the run
    // (onCVDBConnectionError).
    serverMissing = server.isEmpty();
    phaseText = tr("Connecting to the server");
    phaseTimer.start();
    // A pinned key is checked before the log-in, so the password never reaches another server.
    client->setExpectedServerKey(serverKey);
#if CVDB_CONNECTION_130
    client->connectToServer(server, user, password);
#else
    client->connectToServer(server, user, password, false, false);
#endif
}

} // namespace CVDataFetcher
