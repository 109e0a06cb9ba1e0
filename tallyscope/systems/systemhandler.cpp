#include "systemhandler.h"

#include "systemslog_p.h"

namespace CVReportView {

SystemHandler::SystemHandler(QObject *parent)
    : QObject(parent)
{
}

void SystemHandler::disconnectAll()
{
    // Connections leave the hash while the loop runs.
    const QHash<QString, CVDBServer *> snapshot = m_servers;
    for (CVDBServer *server : snapshot)
        server->disconnectFromServer();
}

void SystemHandler::setDebugMode(bool debugMode)
{
    for (CVDBServer *server : qAsConst(m_servers))
        server->setDebugMode(debugMode);
}

void SystemHandler::systemConnect(const QString &address, const QString &username,
                                  const QString &password, bool useProxy, bool useCompression,
                                  const QString &name)
{
    if (CVDBServer *held = server(address)) {
        if (held->status() != CVDBServer::Disconnected) {
            systemsLogDebug(QStringLiteral("System %1 is already in connected systems list.")
                                    .arg(address));
            return;
        }
        // A connection that failed or ended is not reused: its client may still hold the
        // failed attempt, and the caller may bring other credentials.
        discard(address);
    }
    CVDBServer *server = new CVDBServer(this);
    server->setName(name);
    connect(server, SIGNAL(configurationReloadInProgress(QString,QString)),
            this, SIGNAL(configurationReloadInProgress(QString,QString)));
    connect(server, SIGNAL(systemRestartInProgress(QString,QString)),
            this, SIGNAL(systemRestartInProgress(QString,QString)));
    connect(server, SIGNAL(criticalError(QString,cvdb_api_msg_cid_t,QString)),
            this, SIGNAL(systemCriticalError(QString,cvdb_api_msg_cid_t,QString)));
    connect(server, SIGNAL(readyToRemove(QString)), this, SLOT(systemRemove(QString)));
    connect(server, SIGNAL(fileListReceived(QUrl,QList<CVDBServerFile>)),
            this, SIGNAL(fileListReceived(QUrl,QList<CVDBServerFile>)));
    m_servers.insert(address, server);
    server->connectToServer(address, username, password, useCompression, useProxy);
    emit systemAdded(address);
}

void SystemHandler::systemConnect(const SystemStore::System &system, bool useCompression)
{
    systemConnect(system.address, system.username, system.password, system.useproxy,
                  useCompression, system.name);
}

void SystemHandler::systemConnect(const QUrl &url, bool useCompression)
{
    systemConnect(SystemStore::System::fromUrl(url), useCompression);
}

void SystemHandler::systemReconnect(const QString &address)
{
    if (CVDBServer *held = server(address))
        held->reconnect();
}

void SystemHandler::systemDisconnect(const QString &address)
{
    if (CVDBServer *held = server(address))
        held->disconnectFromServer();
}

void SystemHandler::discard(const QString &address)
{
    CVDBServer *held = m_servers.take(address);
    // Whatever it still reports (a queued error of its client) concerns no live connection.
    held->disconnect();
    // It may be the sender of the signal whose receiver asked for the new connection.
    held->deleteLater();
}

void SystemHandler::systemRemove(const QString &address)
{
    CVDBServer *held = server(address);
    if (!held || held->status() != CVDBServer::Disconnected)
        return;
    systemsLogDebug(QStringLiteral("Removing server %1 from connected systems list.")
                            .arg(address));
    m_servers.remove(address);
    // Its own disconnect call is still on the stack.
    held->deleteLater();
}

} // namespace CVReportView
