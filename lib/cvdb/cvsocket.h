#ifndef CVSOCKET_H
#define CVSOCKET_H

#include <QByteArray>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QObject>
#include <QString>

#include <memory>

// The 13.0 fetcher's connection classes (CVDB_CONNECTION_130 set to 1 for every unit that sees
// them): a socket without proxy, a client that connects with three arguments and never lets a
// protocol mismatch pass. Its revision units are in fetcher/proto130.
#ifndef CVDB_CONNECTION_130
#define CVDB_CONNECTION_130 0
#endif

class QSocketNotifier;
typedef struct verndal_socket verndal_socket_t;
struct sockaddr_storage;

// The transport under one connection attempt to a server: a non-blocking TCP socket, directly or
// through a SOCKS5 proxy (not in the 13.0 fetcher), up to the finished crypto handshake. Once
// connected it does no input or output of its own; it turns readiness into readNotify() and
// writeNotify(), and the protocol handle works on cryptoSocket(). Connected and Error are final:
// to connect again, delete the socket (deleteLater) and make a new one.
//
// Tallyscope's build connects over IPv4 only and opens its descriptor at construction; the
// fetcher's build opens it at connect time for the target's address family (IPv4 or IPv6).
class CVSocket : public QObject
{
    Q_OBJECT

public:
    enum State {
        Idle = 0,
        LookingUpHost = 1,
        Connecting = 2,
        CryptoHandshake = 3,
        Connected = 4,
#if CVDB_CONNECTION_130
        Error = 5
#else
        Error = 5,
        ProxyConnecting = 6,
        ProxyRequesting = 7
#endif
    };
    Q_ENUM(State)

    explicit CVSocket(QObject *parent = nullptr);
    ~CVSocket() override;

    // host is a name (looked up) or a literal address; encrypt runs the crypto handshake once
    // the TCP connection stands.
    void connectToHost(const QString &host, quint16 port, bool encrypt);
#if !CVDB_CONNECTION_130
    // Only the type, host name and port count; any type but NoProxy means SOCKS5 through a
    // proxy whose host name is a literal IPv4 address.
    void setProxy(const QNetworkProxy &proxy);
#endif

    State state() const { return m_state; }
    QString stateString() const;
    // Null until the TCP connection to the server stands.
    verndal_socket_t *cryptoSocket() const { return m_cryptoSocket.get(); }
    void setWriteNotifyEnabled(bool enabled);
    void disableNotifiers();
    // The system's text for err, or for the current errno when err is 0.
    QString systemErrorString(int err = 0) const;

signals:
    void stateChanged(CVSocket::State state);
    void readNotify();
    void writeNotify();

private slots:
    void dnsReady(const QHostInfo &info);
    void readAble();
    void writeAble();

private:
    struct CryptoSocketDeleter {
        void operator()(verndal_socket_t *socket) const;
    };

    // What each program's build does in its own way.
    void openInitialDescriptor();
    bool takeAddress(const QList<QHostAddress> &addresses);
    bool descriptorFor(int family);

    bool openDescriptor(int family);
    bool createSocket(int family);
    void setState(State state);
    // The text of the states every build has; "Idle" for any other.
    QString sharedStateString() const;
    void fail(const QString &text);
    enum ConnectStart {
        ConnectDone,     // the connection stands at once
        ConnectPending,  // in progress: its end shows on the notifiers
        ConnectFailed,   // failed; not yet reported
        ConnectReported  // the target or the descriptor was unusable; reported
    };
    // Opens the descriptor for target's family and starts the non-blocking connect.
    ConnectStart startConnect(const QHostAddress &target, quint16 targetPort);
    // After a non-blocking connect: false, with the failure reported, when it did not succeed.
    bool connectSucceeded(const QString &failureText);
    void finishHostConnect();
    void continueHandshake(bool readable, bool writable);
    // What each revision does in its own way (the 13.0 fetcher's has no proxy).
    void connectSocket();
#if !CVDB_CONNECTION_130
    void finishConnect();
    void finishProxyConnect();
    void readProxyMethodReply();
    void sendProxyConnectRequest();
    void readProxyConnectReply();
    bool receiveProxyReply(int total);
    static QString proxyReplyText(quint8 code);
#endif

    QString m_errorText;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    int m_descriptor = -1;
    QString m_hostName;
    quint16 m_port = 0;
    State m_state = Idle;
    bool m_encrypted = false;
    QHostAddress m_hostAddress;
    std::unique_ptr<verndal_socket_t, CryptoSocketDeleter> m_cryptoSocket;
#if !CVDB_CONNECTION_130
    QNetworkProxy m_proxy { QNetworkProxy::NoProxy };
    // The proxy's reply so far: read exactly, so that no byte of the server is taken.
    QByteArray m_proxyReply;
#endif
};

#endif
