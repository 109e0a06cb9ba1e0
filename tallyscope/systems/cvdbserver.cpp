#include "cvdbserver.h"
#include "cvdbserver_p.h"

#include "cvdbclient.h"
#include "cvdbsession.h"
#include "knownsystemkeys.h"
#include "log.h"
#include "systemslog_p.h"
#include "systemstore.h"

#include "cvdb_api_version.h"

namespace CVReportView {

namespace {

const int statusTypeId = qRegisterMetaType<CVDBServer::ServerStatus>("CVDBServer::ServerStatus");
const int fileTypeId = qRegisterMetaType<CVDBServerFile>("CVDBServerFile");
const int listTypeId = qRegisterMetaType<QList<CVDBServerFile>>("QList<CVDBServerFile>");

} // namespace

CVDBServer::CVDBServer(QObject *parent)
    : QObject(parent)
    , m_client(new CVDB::Client(this))
    , m_session(new CVDB::Session(CVDB::Session::FileServKind, m_client, this))
{
    Q_UNUSED(statusTypeId);
    Q_UNUSED(fileTypeId);
    Q_UNUSED(listTypeId);
    m_client->setIgnoreVersionMismatch(true);
    connect(m_session, SIGNAL(criticalError(cvdb_api_msg_cid_t,QString)),
            this, SLOT(onCriticalError(cvdb_api_msg_cid_t,QString)));
    connect(m_session, SIGNAL(error(cvdb_api_msg_cid_t,QString)),
            this, SLOT(onError(cvdb_api_msg_cid_t,QString)));
    connect(m_session, SIGNAL(transactionBegun()), this, SLOT(onTransactionBegun()));
    connect(m_session, SIGNAL(dataCommited(QString)), this, SLOT(onDataCommited(QString)));
    connect(m_client, SIGNAL(connectionStatus(QString,int)),
            this, SLOT(onConnectionStatus(QString,int)));
    // Queued: a client that loses its connection reports disconnected() first.
    connect(m_client, SIGNAL(connectionError(QString)), this, SLOT(onConnectionError(QString)),
            Qt::QueuedConnection);
    connect(m_client, SIGNAL(systemInformation(QString,QString)),
            this, SLOT(onSystemInformation(QString,QString)));
    connect(m_client, SIGNAL(disconnected()), this, SLOT(onClientDisconnected()));
    connect(m_client, SIGNAL(systemRestartInProgress(QString)),
            this, SLOT(onSystemRestartInProgress(QString)));
    connect(m_client, SIGNAL(configurationReloadInProgress(QString)),
            this, SLOT(onConfigurationReloadInProgress(QString)));
    connect(m_client, SIGNAL(permissionsChanged(quint64,quint64)),
            this, SLOT(onPermissionsChanged(quint64,quint64)));
    connect(m_client, SIGNAL(connected()), this, SLOT(onClientConnected()));
}

CVDBServer::~CVDBServer()
{
    m_client->disconnect(this);
    m_session->disconnect(this);
    // The session first: it closes its server session while the client can still send.
    delete m_session;
    delete m_client;
}

void CVDBServer::connectToServer(const QString &address, const QString &username,
                                 const QString &password, bool useCompression, bool useProxy)
{
    m_useCompression = useCompression;
    m_useProxy = useProxy;
    // The client first, so that the status change already names the address.
    connectClient(address, username, password);
    setStatus(Connecting);
}

void CVDBServer::connectClient(const QString &address, const QString &username,
                               const QString &password)
{
    m_expectedKey = KnownSystemKeys::fingerprint(address, &m_keysProblem);
    // Keys that cannot be read cannot be checked: no server's key has the fingerprint of 32
    // zero bytes, so the client ends the attempt before it sends the log-in.
    m_client->setExpectedServerKey(m_keysProblem.isEmpty()
                                           ? QByteArray::fromHex(m_expectedKey.toLatin1())
                                           : QByteArray(32, '\0'));
    m_client->connectToServer(address, username, password, m_useCompression, m_useProxy);
}

void CVDBServer::reconnect()
{
    setStatus(Reconnecting);
    endClientConnection();
}

void CVDBServer::disconnectFromServer()
{
    m_callbacks.clear();
    setStatus(Disconnecting);
    endClientConnection();
}

void CVDBServer::endClientConnection()
{
    QPointer<CVDBServer> self(this);
    m_clientDisconnectSeen = false;
    m_client->disconnectFromServer();
    // A client that ended the connection by itself has nothing to end and says nothing.
    if (self && !m_clientDisconnectSeen)
        onClientDisconnected();
}

bool CVDBServer::isReady() const
{
    return m_session && m_client && m_client->isAuthenticated() && m_session->sessionId() != 0
           && m_session->isTransactionActive();
}

QString CVDBServer::address() const
{
    return m_client->host();
}

QString CVDBServer::username() const
{
    return m_client->user();
}

QString CVDBServer::password() const
{
    return m_client->password();
}

QString CVDBServer::systemId() const
{
    return m_client->systemId();
}

QString CVDBServer::systemVersion() const
{
    return m_client->systemVersion();
}

quint64 CVDBServer::permissions() const
{
    return m_client->secondPermissionWord();
}

int CVDBServer::protocolVersionWord() const
{
    return int(m_client->serverProtocolVersion());
}

QUrl CVDBServer::url() const
{
    return SystemStore::connectionUrl(address(), username(), password(), m_useProxy, m_name,
                                      false);
}

QString CVDBServer::statusText(ServerStatus status)
{
    switch (status) {
    case Disconnected:
        return tr("disconnected");
    case Connecting:
        return tr("connecting");
    case Connected:
        return tr("connected");
    case Reconnecting:
        return tr("reconnecting");
    case Disconnecting:
        return tr("disconnecting");
    }
    return QStringLiteral("unknown status");
}

void CVDBServer::setStatus(ServerStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged(address(), status, statusText(status));
}

void CVDBServer::registerCallback(uint cid, QObject *receiver, const QString &slot)
{
    if (cid == 0) {
        systemsLogError(
                QStringLiteral("CVDBServer: Attempting to register callback for invalid CID."));
        return;
    }
    if (m_callbacks.contains(cid)) {
        systemsLogError(QStringLiteral("CVDBServer: Command %1 already has a registred handler.")
                         .arg(cid));
        return;
    }
    if (!receiver || slot.isEmpty())
        return;
    systemsLogDebug(QStringLiteral("CVDBServer: Registering command %1 to slot %2 on object %3")
                     .arg(QString::number(cid), slot, Log::describeObject(receiver)));
    Callback callback;
    callback.receiver = receiver;
    callback.slot = slot;
    m_callbacks.insert(cid, callback);
}

void CVDBServer::unregisterCallback(uint cid)
{
    systemsLogDebug(QStringLiteral("CVDBServer: Unregistering callback for cid: %1").arg(cid));
    if (m_callbacks.remove(cid) == 0)
        systemsLogDebug(QStringLiteral("CVDBServer: Failed to unregister cid: %1").arg(cid));
}

void CVDBServer::deliverCallback(uint cid, const char *signal, QUrl url, QByteArray *buffer)
{
    const Callback callback = m_callbacks.value(cid);
    unregisterCallback(cid);
    if (!callback.receiver)
        return;
    const QByteArray slot = callback.slot.toLatin1();
    if (!connect(this, signal, callback.receiver, slot.constData()))
        return;
    QPointer<CVDBServer> self(this);
    if (buffer)
        emit callDownloadHandler(cid, url, buffer);
    else
        emit callUploadHandler(cid, url);
    if (self && callback.receiver)
        disconnect(this, signal, callback.receiver, slot.constData());
}

void CVDBServer::onTransactionBegun()
{
    emit transactionBegun(address());
}

void CVDBServer::onDataCommited(const QString &text)
{
    emit dataCommited(address(), text);
}

void CVDBServer::onClientDisconnected()
{
    m_clientDisconnectSeen = true;
    // The session has dropped every command: none of them will finish or call back.
    dropAllTransfers();
    m_callbacks.clear();
    switch (m_status) {
    case Disconnecting:
        setStatus(Disconnected);
        emit readyToRemove(address());
        break;
    case Reconnecting:
        connectClient(m_client->host(), m_client->user(), m_client->password());
        break;
    default:
        break;
    }
}

void CVDBServer::onError(cvdb_api_msg_cid_t cid, const QString &text)
{
    unregisterCallback(cid);
    dropTransfer(cid, text);
    emit error(address(), cid, text);
}

void CVDBServer::onCriticalError(cvdb_api_msg_cid_t cid, const QString &text)
{
    unregisterCallback(cid);
    dropTransfer(cid, text);
    setStatus(Disconnected);
    emit criticalError(address(), cid, text);
}

void CVDBServer::onConnectionStatus(const QString &text, int percent)
{
    Q_UNUSED(text);
    if (percent != 100)
        return;
    unsigned major = 0;
    unsigned minor = 0;
    unsigned patch = 0;
    cvdb_api_version_decode(m_client->serverProtocolVersion() & 0xffff, &major, &minor, &patch);
    m_serverMajor = int(major);
    m_serverMinor = int(minor);
    setStatus(Connected);
}

void CVDBServer::onConnectionError(const QString &text)
{
    setStatus(Disconnected);
    if (!m_keysProblem.isEmpty()) {
        emit criticalError(address(), 0, KnownSystemKeys::unusableText(address(), m_keysProblem));
        return;
    }
    const QString offered = QString::fromLatin1(m_client->serverKeyFingerprint().toHex());
    const bool keyRefused = !m_expectedKey.isEmpty() && !offered.isEmpty()
                            && offered != m_expectedKey;
    emit criticalError(address(), 0,
                       keyRefused ? KnownSystemKeys::mismatchText(address(), m_expectedKey,
                                                                  offered)
                                  : text);
}

void CVDBServer::onSystemInformation(const QString &systemId, const QString &version)
{
    emit systemInformation(address(), systemId, version);
}

void CVDBServer::onSystemRestartInProgress(const QString &reason)
{
    emit systemRestartInProgress(address(), reason);
}

void CVDBServer::onConfigurationReloadInProgress(const QString &reason)
{
    emit configurationReloadInProgress(address(), reason);
}

void CVDBServer::onClientConnected()
{
    if (!m_expectedKey.isEmpty())
        return;
    const QString key = QString::fromLatin1(m_client->serverKeyFingerprint().toHex());
    if (KnownSystemKeys::remember(address(), key) == KnownSystemKeys::Differs)
        systemsLogError(QStringLiteral("CVDBServer: Logged in to system %1 with key %2, but %3 "
                                       "holds %4 for it.")
                                .arg(address(), key, KnownSystemKeys::filePath(),
                                     KnownSystemKeys::fingerprint(address())));
}

void CVDBServer::onPermissionsChanged(quint64 first, quint64 second)
{
    Q_UNUSED(second);
    m_permissionWord1 = first;
}

} // namespace CVReportView
