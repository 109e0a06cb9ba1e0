#ifndef CVTESTSERVER_CONNECTION_H
#define CVTESTSERVER_CONNECTION_H

#include "crypto/rc4.h"
#include "wire/framecutter.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>

class QTcpSocket;

namespace CVTestServer {

class ReplyStream;
class Request;
class ServerHandshake;
class TestServer;
struct Session;

// One client: runs the key exchange, cuts and decrypts the frames it sends, hands each to the
// dispatcher and sends the encrypted replies, misbehaving as the server's scenario says.
class Connection : public QObject
{
    Q_OBJECT

public:
    // Takes over the socket.
    Connection(QTcpSocket *socket, int number, TestServer &server, QObject *parent = nullptr);
    ~Connection() override;

    int number() const { return m_number; }
    bool isLoggedIn() const { return m_loggedIn; }
    QByteArray user() const { return m_user; }
    void logIn(const QByteArray &user);

    void sendFrame(quint32 type, const QByteArray &payload);
    // Notes the text in the frame log once the frame sent last has left for the socket.
    void noteWhenSent(const QString &text);
    // Ends the connection once everything queued has been sent; what arrives until then is
    // ignored.
    void closeWhenSent();
    // True once per connection: for the first data reply that the scenario would spoil.
    bool takeCorruption();
    // Called when a transaction has been begun on one of this connection's sessions.
    void transactionBegun(Session &session);
    // Answers the request from the stream as the socket drains (see Request::stream); the
    // frames that arrive meanwhile wait, so replies keep the order of their commands.
    void startStream(const Request &request, std::unique_ptr<ReplyStream> stream,
                     int replyLimit);

signals:
    void closed(Connection *connection);

private slots:
    void onReadyRead();
    void onDisconnected();
    void onSendTimer();
    void onBytesWritten();

private:
    struct StreamedAnswer;

    void handshakeInput(const QByteArray &bytes);
    void frameInput(QByteArray bytes);
    // Dispatches the whole frames received, until a streamed answer holds them back.
    void processFrames();
    // Produces while the bytes not yet sent stay below the high-water mark; true when the
    // streamed answer is complete (or gone).
    bool pumpStream();
    qint64 backlog() const;
    void sendFrameNow(quint32 type, const QByteArray &payload);
    // Queues bytes for the socket: due delayMs from now, pauseMs after the bytes queued before
    // them, and never before those.
    void queue(const QByteArray &bytes, int delayMs, int pauseMs = 0);
    void queueInPieces(const QByteArray &bytes, const QList<int> &sizes);
    void note(const QString &text);

    struct Outgoing {
        QByteArray bytes;
        qint64 due;
        QString note;
    };

    QTcpSocket *m_socket;
    int m_number;
    TestServer &m_server;
    std::unique_ptr<ServerHandshake> m_handshake;
    QByteArray m_handshakeInput;
    bool m_established = false;
    Rc4 m_send;
    Rc4 m_receive;
    FrameCutter m_cutter;
    int m_framesReceived = 0;
    bool m_loggedIn = false;
    QByteArray m_user;
    bool m_repliedAfterLogIn = false;
    bool m_truncatedData = false;
    bool m_corruptionDone = false;
    bool m_muted = false;
    bool m_noticesSent = false;
    bool m_closing = false;
    // The streamed answer under way is the last before the connection closes.
    bool m_closeWhenAnswered = false;
    QList<Outgoing> m_outgoing;
    qint64 m_outgoingBytes = 0;
    std::unique_ptr<StreamedAnswer> m_stream;
    qint64 m_lastDue = 0;
    QElapsedTimer m_clock;
    QTimer m_sendTimer;
};

} // namespace CVTestServer

#endif
