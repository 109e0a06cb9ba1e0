#ifndef CVTESTSERVER_TESTSERVER_H
#define CVTESTSERVER_TESTSERVER_H

#include "crypto/rsakey.h"
#include "model/statsvalues.h"
#include "model/serverstate.h"
#include "protocol/commandtable.h"
#include "server/framelog.h"
#include "server/serverconfig.h"

#include <QList>
#include <QObject>

#include <memory>

class QTcpServer;
class QTemporaryDir;

namespace CVTestServer {

class Connection;
class Dialect;
class FileStore;

// The server as a whole: the listening socket, its connections and what they share (key,
// protocol version, state, file store, frame log).
class TestServer : public QObject
{
    Q_OBJECT

public:
    // Makes the RSA key (from the seed when the configuration has one).
    explicit TestServer(const ServerConfig &config, QObject *parent = nullptr);
    ~TestServer() override;

    // Opens the file store and the frame log.
    bool prepare(QString *error);
    bool listen(QString *error);

    const ServerConfig &config() const { return m_config; }
    const Dialect &dialect() const { return *m_dialect; }
    const CommandTable &commands() const { return m_commands; }
    const RsaKey &key() const { return m_key; }
    ServerState &state() { return m_state; }
    FileStore &store() { return *m_store; }
    FrameLog &frameLog() { return m_frameLog; }
    const TestModel::Model &model() const { return m_model; }
    // The fail-path scenario names this object.
    bool failsByScenario(int object) const { return m_failingObjects.contains(object); }

    bool checkCredentials(const QByteArray &user, const QByteArray &password) const;
    // Sends a notice to every logged-in connection but one.
    void broadcast(quint32 type, const QByteArray &payload, const Connection *except);

private slots:
    void onNewConnection();
    void onConnectionClosed(Connection *connection);

private:
    ServerConfig m_config;
    const Dialect *m_dialect;
    CommandTable m_commands;
    RsaKey m_key;
    ServerState m_state;
    TestModel::Model m_model;
    QVector<int> m_failingObjects;
    std::unique_ptr<QTemporaryDir> m_temporaryStore;
    std::unique_ptr<FileStore> m_store;
    FrameLog m_frameLog;
    QTcpServer *m_listener;
    QList<Connection *> m_connections;
    int m_connectionsAccepted = 0;
};

} // namespace CVTestServer

#endif
