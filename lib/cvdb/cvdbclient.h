#ifndef CVDBCLIENT_H
#define CVDBCLIENT_H

#include "cvsocket.h"

#include "cvdb_api_commands.h"
#include "cvdb_api_msg.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

typedef struct cvdb_api_handle cvdb_api_handle_t;

namespace CVDB {

// One logged-in connection to a server on port 42000: the socket, the protocol handle, the
// log-in and the protocol-version check. Replies of commands come out as cvdbReply (for
// CVDB::Session); server notices as signals of their own. Everything happens on the owning
// thread's event loop; the client never reconnects by itself.
//
// A failure before or at log-in leaves the client active with its notifiers off: the owner
// calls disconnectFromServer(), which always ends in disconnected(). Failures while reading or
// writing disconnect by themselves.
class Client : public QObject
{
    Q_OBJECT

public:
    // This build's protocol version word; each program compiles in its own (Tallyscope 14.1.2,
    // each fetcher the word of its protocol).
    static const quint32 CLIENT_PROTOCOL_VERSION;

    // Percent of connectionStatus for a socket state.
    static int connectionProgress(CVSocket::State state);

    explicit Client(QObject *parent = nullptr);
    ~Client() override;

#if CVDB_CONNECTION_130
    // Connects with encryption and logs in. Does nothing while active.
    void connectToServer(const QString &host, const QString &user, const QString &password);
#else
    // Connects with encryption and logs in. The fourth argument is not used. With useProxy
    // the SOCKS5 proxy of the settings Proxy/Host and Proxy/Port (default 1080) is used when
    // Proxy/Host is not empty. Does nothing while active.
    void connectToServer(const QString &host, const QString &user, const QString &password,
                         bool reserved, bool useProxy);
#endif
    void disconnectFromServer();
    // Sends queued output now; call after queueing a command on handle().
    void flush();

    // For building commands; replaced at every disconnection.
    cvdb_api_handle_t *handle() const { return m_handle; }
    bool isAuthenticated() const { return m_authenticated; }
#if !CVDB_CONNECTION_130
    void setIgnoreVersionMismatch(bool ignore) { m_ignoreVersionMismatch = ignore; }
#endif

    QString host() const { return m_host; }
    QString user() const { return m_user; }
    QString password() const { return m_password; }
    QString systemId() const { return m_systemId; }
    QString systemVersion() const { return m_systemVersion; }
    quint32 serverProtocolVersion() const { return m_serverProtocolVersion; }
    quint64 secondPermissionWord() const { return m_authInfo.permissions2; }

    // SHA-256 of the server's public key (32 bytes) of the last handshake, empty before one.
    QByteArray serverKeyFingerprint() const { return m_serverKey; }
    // A pinned key: when not empty, a server whose fingerprint differs ends the connection
    // attempt with connectionError before the log-in is sent. Empty turns the check off.
    void setExpectedServerKey(const QByteArray &fingerprint) { m_expectedServerKey = fingerprint; }

signals:
    void connectionStatus(const QString &text, int percent);
    void connectionError(const QString &text);
    void connected();
    void disconnected();
    void systemInformation(const QString &systemId, const QString &version);
    // The reply is freed as soon as the emission returns: connect directly, keep no pointer.
    void cvdbReply(cvdb_api_msg_t *reply);
    void wrote();
    void permissionsChanged(quint64 first, quint64 second);
    void systemRestartInProgress(const QString &reason);
    void configurationReloadInProgress(const QString &reason);
    void sessionDestroyed(cvdb_api_session_t session, const QString &reason);
    void sessionDetached(cvdb_api_session_t session, const QString &reason);

public slots:
    void onReadNotify();
    void onSocketStateChanged(CVSocket::State state);
    void onWriteNotify();

private:
    // Each program's build makes its handles in its own way.
    cvdb_api_handle_t *newHandle();

    void newSocket();
    // Replaces the handle by a new one. The old one loses its socket and is destroyed once
    // control is back in the event loop.
    void retireHandle();
    void releaseRetiredHandles();
    // What connecting takes before and after the revision's own part: false when the client
    // is active already or has no handle (reported).
    bool prepareConnection(const QString &host, const QString &user, const QString &password);
    void startConnection();
    // Whether a server of another protocol version is served all the same (never in the 13.0
    // fetcher).
    bool ignoresVersionMismatch() const;
    void sendAuthentication();
    bool acceptSystemInformation(cvdb_api_msg_t *reply);
    void handleAuthentication(cvdb_api_msg_t *reply);
    QString ioFailureText(const QString &lead, int state, int error) const;

    QString m_host;
    QString m_user;
    QString m_password;
    CVSocket *m_socket = nullptr;
    cvdb_api_handle_t *m_handle = nullptr;
    QList<cvdb_api_handle_t *> m_retiredHandles;
    bool m_active = false;
    // The log-in has been sent and not answered; its reply is known by its kind.
    bool m_authenticationPending = false;
    QString m_systemId;
    QString m_systemVersion;
    bool m_authenticated = false;
    cvdb_api_auth_info_t m_authInfo = {};
#if !CVDB_CONNECTION_130
    bool m_ignoreVersionMismatch = false;
#endif
    quint32 m_serverProtocolVersion = 0;
    QByteArray m_serverKey;
    QByteArray m_expectedServerKey;
};

} // namespace CVDB

#endif
