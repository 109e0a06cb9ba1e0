// Helpers of the connection tests (CVSocket, CVDB::Client, CVDB::Session, in both builds): a
// real SOCKS5 proxy (microsocks) run for a test, a scripted SOCKS5 peer for the replies a real
// proxy does not give, and small recorders.
#ifndef CONNECTIONTEST_H
#define CONNECTIONTEST_H

#include "cvsocket.h"

#include <QHostAddress>
#include <QObject>
#include <QProcess>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

typedef struct cvdb_api_msg cvdb_api_msg_t;

namespace ConnectionTest {

// Generous limits for the sanitizer build on a loaded machine; not speed checks.
const int waitLimitMs = 30000;

// microsocks listening on address:port, with a required user and password when given.
class Socks5Proxy
{
public:
    ~Socks5Proxy();
    bool start(const QString &address, quint16 port, const QString &user = QString(),
               const QString &password = QString());
    void stop();
    QString errorString() const { return m_error; }

private:
    std::unique_ptr<QProcess> m_process;
    QString m_error;
};

// A SOCKS5 peer that answers as it is told: the method reply, then the reply to the connect
// request, optionally in pieces. In relay mode it connects to the requested target first and
// then carries the bytes both ways; with coalesce it sends its reply in the same write as the
// target's first bytes.
class ScriptedSocks5Peer : public QObject
{
    Q_OBJECT

public:
    struct Script {
        QByteArray methodReply = QByteArray("\x05\x00", 2);
        QByteArray connectReply;
        int pieceSize = 0;
        bool relay = false;
        bool coalesce = false;
        bool closeAfterReply = false;
    };

    explicit ScriptedSocks5Peer(const Script &script);
    bool listen(const QHostAddress &address, quint16 port);
    // The connect request as received.
    QByteArray request() const { return m_request; }
    bool clientClosed() const { return m_clientClosed; }

    // A reply with the given code and bound address type (1 IPv4, 3 name, 4 IPv6).
    static QByteArray reply(quint8 code, quint8 addressType = 1);

private slots:
    void onNewConnection();
    void onClientData();
    void onUpstreamConnected();
    void onUpstreamData();

private:
    void sendInPieces(const QByteArray &data);
    void sendConnectReply();

    QTcpServer m_server;
    Script m_script;
    QPointer<QTcpSocket> m_client;
    QPointer<QTcpSocket> m_upstream;
    QByteArray m_clientInput;
    QByteArray m_request;
    QByteArray m_held;
    bool m_sending = false;
    int m_step = 0;
    bool m_clientClosed = false;
};

// Every state a socket goes through, with its text at that moment.
class StateRecorder : public QObject
{
    Q_OBJECT

public:
    explicit StateRecorder(CVSocket *socket);
    QList<CVSocket::State> states;
    QStringList texts;
    CVSocket::State last() const { return states.isEmpty() ? CVSocket::Idle : states.last(); }
    // Connected or Error.
    bool ended() const;
    // Runs the event loop until the attempt has ended; false when it did not in time.
    bool waitUntilEnded() const;

private slots:
    void record(CVSocket::State state);

private:
    CVSocket *m_socket;
};

// One connection attempt to port 42000, watched from the start.
struct SocketAttempt {
    SocketAttempt() = default;
#if !CVDB_CONNECTION_130
    SocketAttempt(const QString &proxyHost, quint16 proxyPort);
#endif
    // Starts the attempt and waits for its end.
    bool run(const QString &host, bool encrypt = true);
    // Starts an attempt on a name whose look-up answer is handed in at once.
    bool runWithLookupAnswer(const QString &name, const QStringList &addresses);

    CVSocket socket;
    StateRecorder recorder { &socket };
};

// Runs call with no file descriptor to spare: false when the limit could not be set.
bool withoutDescriptors(const std::function<void()> &call);

// A reply frame as the client library decodes it, for feeding a session without a server.
cvdb_api_msg_t *makeReply(quint32 wireType, quint32 session, quint32 cid,
                          const QByteArray &payload = QByteArray());

// The lines of a frame log that name the message (for example "SESSION_DESTROY").
QStringList frameLogLines(const QString &fileName, const QString &message);

} // namespace ConnectionTest

#endif
