#include "cvdbclient.h"
#include "cvdbclient_p.h"

#include "cvdb_api_handle.h"
#include "cvdb_api_version.h"
#include "verndal_socket.h"

#include "cv_malloc.h"

#include <QPointer>
#include <QtDebug>

#include <memory>
#include <string.h>

namespace {

const quint16 serverPort = 42000;
const char productWord[] = "Corvane";
// Room for each system-information text: 39 characters and the NUL.
const unsigned systemTextSize = 40;

const int sessionTypeId = qRegisterMetaType<cvdb_api_session_t>("cvdb_api_session_t");

struct ReplyDeleter {
    void operator()(cvdb_api_msg_t *reply) const { cvdb_api_msg_destroy(reply); }
};
typedef std::unique_ptr<cvdb_api_msg_t, ReplyDeleter> ReplyPointer;

QString noticeText(char *text)
{
    const QString result = QString::fromUtf8(text);
    cv_free(text);
    return result;
}

} // namespace

namespace CVDB {

namespace Internal {

VersionCheck compareProtocolVersions(quint32 client, quint32 server)
{
    unsigned clientMajor, clientMinor, clientPatch;
    unsigned serverMajor, serverMinor, serverPatch;
    cvdb_api_version_decode(client, &clientMajor, &clientMinor, &clientPatch);
    cvdb_api_version_decode(server, &serverMajor, &serverMinor, &serverPatch);
    if (clientMajor == 0 && clientMinor == 0 && clientPatch == 0)
        return VersionCheck::ClientUnchecked;
    if (serverMajor == 0 && serverMinor == 0 && serverPatch == 0)
        return VersionCheck::ServerUnchecked;
    if (clientMajor != serverMajor || clientMinor != serverMinor)
        return VersionCheck::Incompatible;
    return VersionCheck::Compatible;
}

QString majorMinorText(quint32 word)
{
    unsigned major, minor, patch;
    cvdb_api_version_decode(word, &major, &minor, &patch);
    return QStringLiteral("%1.%2").arg(major).arg(minor);
}

} // namespace Internal

Client::Client(QObject *parent)
    : QObject(parent)
{
    Q_UNUSED(sessionTypeId);
    newSocket();
    m_handle = newHandle();
}

Client::~Client()
{
    releaseRetiredHandles();
    cvdb_api_handle_destroy(m_handle);
}

void Client::retireHandle()
{
    // Whoever is building a command on the old handle further up the stack may go on until
    // control is back in the event loop; nothing it queues there is ever sent.
    if (m_handle) {
        cvdb_api_handle_set_socket(m_handle, nullptr);
        if (m_retiredHandles.isEmpty())
            QMetaObject::invokeMethod(this, &Client::releaseRetiredHandles,
                                      Qt::QueuedConnection);
        m_retiredHandles.append(m_handle);
    }
    m_handle = newHandle();
}

void Client::releaseRetiredHandles()
{
    for (cvdb_api_handle_t *handle : qAsConst(m_retiredHandles))
        cvdb_api_handle_destroy(handle);
    m_retiredHandles.clear();
}

void Client::newSocket()
{
    m_socket = new CVSocket(this);
    connect(m_socket, SIGNAL(stateChanged(CVSocket::State)),
            this, SLOT(onSocketStateChanged(CVSocket::State)));
}

bool Client::prepareConnection(const QString &host, const QString &user,
                               const QString &password)
{
    if (m_active)
        return false;
    if (!m_handle) {
        emit connectionError(tr("The CVDB handle has not been initialized correctly."));
        return false;
    }
    m_host = host;
    m_user = user;
    m_password = password;
    m_serverKey.clear();
    return true;
}

void Client::startConnection()
{
    m_active = true;
    m_authInfo.extra = 0;
    m_socket->connectToHost(m_host, serverPort, true);
}

void Client::onSocketStateChanged(CVSocket::State state)
{
    switch (state) {
    case CVSocket::Connected: {
        u8 fingerprint[VERNDAL_FINGERPRINT_SIZE];
        if (verndal_socket_server_key_fingerprint(m_socket->cryptoSocket(), fingerprint))
            m_serverKey = QByteArray(reinterpret_cast<const char *>(fingerprint),
                                     sizeof fingerprint);
        if (!m_expectedServerKey.isEmpty() && m_serverKey != m_expectedServerKey) {
            m_socket->disableNotifiers();
            emit connectionError(tr("The server's key %1 is not the expected key %2")
                                         .arg(QString::fromLatin1(m_serverKey.toHex()),
                                              QString::fromLatin1(m_expectedServerKey.toHex())));
            return;
        }
        cvdb_api_handle_set_socket(m_handle, m_socket->cryptoSocket());
        CVSocket *socket = m_socket;
        sendAuthentication();
        if (m_socket != socket || !m_active)
            return;
        connect(m_socket, SIGNAL(readNotify()), this, SLOT(onReadNotify()));
        connect(m_socket, SIGNAL(writeNotify()), this, SLOT(onWriteNotify()));
        break;
    }
    case CVSocket::Error:
        emit connectionError(m_socket->stateString());
        break;
    default:
        emit connectionStatus(m_socket->stateString(), connectionProgress(state));
        break;
    }
}

void Client::sendAuthentication()
{
    QByteArray user = m_user.toUtf8();
    QByteArray password = m_password.toUtf8();
    const bool queued = cvdb_api_auth(m_handle, user.constData(), password.constData());
    explicit_bzero(password.data(), size_t(password.size()));
    if (!queued) {
        emit connectionError(tr("Failed to send authentication request to server"));
        return;
    }
    m_authenticationPending = true;
    emit connectionStatus(tr("Authenticating"), 75);
    flush();
}

void Client::flush()
{
    if (!m_active || !m_handle || !m_handle->socket || !cvdb_api_handle_write_pending(m_handle))
        return;
    m_socket->setWriteNotifyEnabled(true);
    onWriteNotify();
}

QString Client::ioFailureText(const QString &lead, int state, int error) const
{
    QString detail;
    switch (state) {
    case CVDB_API_IO_CLOSED:
        detail = tr("Connection closed");
        break;
    case CVDB_API_IO_ERROR:
        detail = m_socket->systemErrorString(error);
        break;
    default:
        detail = tr("Unknown error");
        break;
    }
    return lead + QStringLiteral(" (") + detail + QLatin1Char(')');
}

void Client::onWriteNotify()
{
    if (!m_active || !m_handle || !m_handle->socket)
        return;
    if (cvdb_api_handle_write(m_handle)) {
        if (!cvdb_api_handle_write_pending(m_handle))
            m_socket->setWriteNotifyEnabled(false);
        emit wrote();
        return;
    }
    const QString text = ioFailureText(tr("Disconnected from server"),
                                       cvdb_api_handle_state(m_handle),
                                       cvdb_api_handle_errno(m_handle));
    m_socket->disableNotifiers();
    emit connectionError(text);
    disconnectFromServer();
}

void Client::onReadNotify()
{
    // A pass reads the socket once and then handles every whole reply it holds, also those
    // behind a notice. It never reads again: a server that sends without pause must not keep
    // the event loop (and the signals and timers it serves) waiting; what it left unread
    // raises the next notification.
    if (!m_active || !m_handle || !m_handle->socket)
        return;
    cvdb_api_handle_read(m_handle);
    const int readState = cvdb_api_handle_state(m_handle);
    const int readErrno = cvdb_api_handle_errno(m_handle);
    // Slots may end the connection or delete this client.
    const QPointer<Client> self(this);
    cvdb_api_handle_t *const handle = m_handle;
    while (self && m_active && m_handle == handle) {
        ReplyPointer reply(cvdb_api_handle_buffered_msg(handle));
        if (!reply) {
            if (readState == CVDB_API_IO_OK)
                return;
            const QString text = ioFailureText(tr("Disconnected from system"), readState,
                                               readErrno);
            m_socket->disableNotifiers();
            emit connectionError(text);
            disconnectFromServer();
            return;
        }
        cvdb_api_msg_t *message = reply.get();
        switch (cvdb_api_msg_type(message)) {
        case CVDB_API_MSG_TYPE_SYSINFO:
            if (!acceptSystemInformation(message))
                return;
            break;
        case CVDB_API_MSG_TYPE_SESSION_DESTROYED:
            emit sessionDestroyed(cvdb_api_msg_session(message),
                                  QString::fromUtf8(cvdb_api_msg_reason(message)));
            break;
        case CVDB_API_MSG_TYPE_SESSION_DETACHED:
            emit sessionDetached(cvdb_api_msg_session(message),
                                 QString::fromUtf8(cvdb_api_msg_reason(message)));
            break;
        case CVDB_API_MSG_TYPE_RESTARTING:
            emit systemRestartInProgress(noticeText(cvdb_api_restarting_handle(message)));
            break;
        case CVDB_API_MSG_TYPE_RELOADING:
            emit configurationReloadInProgress(noticeText(cvdb_api_reloading_handle(message)));
            break;
        case CVDB_API_MSG_TYPE_AUTH:
            // Only the answer to our own log-in counts; a stray one is dropped.
            if (m_authenticationPending) {
                handleAuthentication(message);
                if (!m_authenticated)
                    return;
            }
            break;
        default:
            emit cvdbReply(message);
            break;
        }
    }
}

bool Client::acceptSystemInformation(cvdb_api_msg_t *reply)
{
    char version[systemTextSize] = {};
    char system[systemTextSize] = {};
    m_serverProtocolVersion = cvdb_api_sysinfo_handle(reply, version, system, systemTextSize);
    switch (Internal::compareProtocolVersions(CLIENT_PROTOCOL_VERSION, m_serverProtocolVersion)) {
    case Internal::VersionCheck::ClientUnchecked:
        qWarning("Client built without protocol version checking.");
        break;
    case Internal::VersionCheck::ServerUnchecked:
        qWarning("Server built without protocol version checking.");
        break;
    case Internal::VersionCheck::Incompatible:
        if (ignoresVersionMismatch())
            break;
        m_socket->disableNotifiers();
        emit connectionError(
                tr("This system is running an incompatible version of %3 DB protocol.\n"
                   "Client version is %1, server version is %2")
                        .arg(Internal::majorMinorText(CLIENT_PROTOCOL_VERSION),
                             Internal::majorMinorText(m_serverProtocolVersion),
                             QString::fromLatin1(productWord)));
        return false;
    case Internal::VersionCheck::Compatible:
        break;
    }
    m_systemVersion = QString::fromUtf8(version);
    m_systemId = QString::fromUtf8(system);
    emit systemInformation(m_systemId, m_systemVersion);
    return true;
}

void Client::handleAuthentication(cvdb_api_msg_t *reply)
{
    m_authenticationPending = false;
    if (!cvdb_api_auth_handle(reply, &m_authInfo)) {
        m_socket->disableNotifiers();
        emit connectionError(tr("Authentication Failed"));
        return;
    }
    // Set before the signals, so that an object made in a slot of connected() sees it.
    m_authenticated = true;
    emit connectionStatus(tr("Authenticated"), 100);
    emit connected();
    emit permissionsChanged(m_authInfo.permissions1, m_authInfo.permissions2);
}

void Client::disconnectFromServer()
{
    if (!m_active)
        return;
    m_active = false;
    // The old socket may be the sender that brought us here: it goes when control is back
    // in the event loop, and says nothing more to this client.
    m_socket->disconnect(this);
    m_socket->disableNotifiers();
    m_socket->deleteLater();
    newSocket();
    retireHandle();
    m_authInfo.extra = 0;
    m_authenticated = false;
    m_authenticationPending = false;
    emit disconnected();
}

} // namespace CVDB
