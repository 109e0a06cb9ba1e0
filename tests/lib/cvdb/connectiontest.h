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

    explicit ScriptedSocks5Peer(QObject *parent = nullptr);
    bool listen(const QHostAddress &address, quint16 port);
    void setScript(const Script &script) { m_script = script; }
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

private slots:
    void record(CVSocket::State state);

private:
    CVSocket *m_socket;
};

// A reply frame as the client library decodes it, for feeding a session without a server.
cvdb_api_msg_t *makeReply(quint32 wireType, quint32 session, quint32 cid,
                          const QByteArray &payload = QByteArray());

// The lines of a frame log that name the message (for example "SESSION_DESTROY").
QStringList frameLogLines(const QString &fileName, const QString &message);

} // namespace ConnectionTest

#endif
