#include "server/testserver.h"

#include "model/filestore.h"
#include "protocol/dialect.h"
#include "server/connection.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace CVTestServer {

namespace {

// Compares without stopping at the first difference, so the time taken tells nothing.
bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const int n = qMin(a.size(), b.size());
    for (int k = 0; k < n; ++k)
        difference |= static_cast<unsigned char>(a.at(k) ^ b.at(k));
    return difference == 0;
}

} // namespace

TestServer::TestServer(const ServerConfig &config, QObject *parent)
    : QObject(parent), m_config(config), m_dialect(Dialect::find(config.protocol)),
      m_model(config.seeded ? config.seed : 0, config.modelScale),
      m_listener(new QTcpServer(this))
{
    Q_ASSERT(m_dialect);
    for (const QString &path : config.scenario.failPaths)
        m_failingObjects.append(m_model.tree().find(path.toUtf8()));
    m_dialect->addCommands(m_commands);
    if (config.seeded)
        m_key.generate(config.seed);
    else
        m_key.generateRandom();
    connect(m_listener, &QTcpServer::newConnection, this, &TestServer::onNewConnection);
}

TestServer::~TestServer()
{
    m_listener->close();
    // Connections go before the store and the log they use.
    const QList<Connection *> connections = m_connections;
    m_connections.clear();
    for (Connection *connection : connections) {
        connection->disconnect(this);
        delete connection;
    }
}

bool TestServer::prepare(QString *error)
{
    QString root = m_config.storePath;
    if (root.isEmpty()) {
        m_temporaryStore = std::make_unique<QTemporaryDir>();
        if (!m_temporaryStore->isValid()) {
            *error = QStringLiteral("cannot create a temporary store: %1")
                    .arg(m_temporaryStore->errorString());
            return false;
        }
        root = m_temporaryStore->path();
    }
    m_store = std::make_unique<FileStore>(root);
    if (!m_store->prepare(error))
        return false;
    return m_config.frameLogPath.isEmpty() || m_frameLog.open(m_config.frameLogPath, error);
}

bool TestServer::listen(QString *error)
{
    if (!m_listener->listen(m_config.address, ServerConfig::port)) {
        *error = QStringLiteral("cannot listen on %1 port %2: %3")
                .arg(m_config.address.toString())
                .arg(ServerConfig::port)
                .arg(m_listener->errorString());
        return false;
    }
    return true;
}

bool TestServer::checkCredentials(const QByteArray &user, const QByteArray &password) const
{
    const bool userMatches = sameSecret(user, m_config.user);
    const bool passwordMatches = sameSecret(password, m_config.password);
    return userMatches && passwordMatches;
}

void TestServer::broadcast(quint32 type, const QByteArray &payload, const Connection *except)
{
    for (Connection *connection : qAsConst(m_connections)) {
        if (connection != except && connection->isLoggedIn())
            connection->sendFrame(type, payload);
    }
}

void TestServer::onNewConnection()
{
    while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
        auto *connection = new Connection(socket, ++m_connectionsAccepted, *this, this);
        connect(connection, &Connection::closed, this, &TestServer::onConnectionClosed);
        m_connections.append(connection);
    }
}

void TestServer::onConnectionClosed(Connection *connection)
{
    m_state.dropConnection(connection->number());
    m_connections.removeOne(connection);
    connection->deleteLater();
}

} // namespace CVTestServer
