#ifndef SYSTEMHANDLER_H
#define SYSTEMHANDLER_H

#include "cvdbserver.h"
#include "systemstore.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

namespace CVReportView {

// The program's connections, at most one per system address. A connection stays from
// systemConnect until a disconnect it was asked for has completed. A connection that failed
// or ended (status Disconnected) stays too, until systemReconnect starts it again or a new
// systemConnect for its address replaces it with a fresh one; a connect for an address whose
// connection is alive is ignored. Connections are children of the registry.
//
// Listeners that want more than the relayed signals connect to the connection itself when
// systemAdded names it.
class SystemHandler : public QObject
{
    Q_OBJECT

public:
    explicit SystemHandler(QObject *parent = nullptr);

    QHash<QString, CVDBServer *> servers() const { return m_servers; }
    CVDBServer *server(const QString &address) const { return m_servers.value(address); }

    void disconnectAll();
    // Sets the flag of the connections held now.
    void setDebugMode(bool debugMode);

public slots:
    void systemConnect(const QString &address, const QString &username, const QString &password,
                       bool useProxy, bool useCompression = false,
                       const QString &name = QString());
    void systemConnect(const CVReportView::SystemStore::System &system,
                       bool useCompression = false);
    // A URL of System::toUrl or CVDBServer::url.
    void systemConnect(const QUrl &url, bool useCompression = false);
    void systemReconnect(const QString &address);
    void systemDisconnect(const QString &address);
    // Removes a connection whose status is Disconnected.
    void systemRemove(const QString &address);

signals:
    void systemAdded(const QString &address);
    // Never emitted.
    void systemRemoved(const QString &address);
    void systemRestartInProgress(const QString &system, const QString &reason);
    void configurationReloadInProgress(const QString &system, const QString &reason);
    void systemCriticalError(const QString &system, cvdb_api_msg_cid_t cid, const QString &text);
    void fileListReceived(const QUrl &directoryUrl, const QList<CVDBServerFile> &files);

private:
    // Forgets the address's connection and deletes it once control is back in the event loop.
    void discard(const QString &address);

    QHash<QString, CVDBServer *> m_servers;
};

} // namespace CVReportView

#endif
