#include "server/connection.h"

#include "crypto/rsakey.h"
#include "crypto/serverhandshake.h"
#include "model/serverstate.h"
#include "protocol/datareplywriter.h"
#include "protocol/dialect.h"
#include "protocol/dispatcher.h"
#include "protocol/replystream.h"
#include "protocol/request.h"
#include "server/framelog.h"
#include "server/testserver.h"
#include "wire/messagecodes.h"
#include "wire/wirewriter.h"

#include <QRandomGenerator>
#include <QTcpSocket>

namespace CVTestServer {

namespace {

QByteArray randomBytes(int n)
{
    QByteArray bytes(n, '\0');
    for (char &byte : bytes)
        byte = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

// A frame type that no protocol version uses, for the unknown-reply scenario.
const quint32 unknownReplyType = 0x20011;

// A streamed answer stops producing while this many bytes wait for the socket.
const qint64 streamHighWater = 1 << 20;

} // namespace

struct Connection::StreamedAnswer
{
    StreamedAnswer(const Request &request, std::unique_ptr<ReplyStream> producer, int limit)
        : request(request), writer(this->request, limit), producer(std::move(producer))
    {
    }

    Request request;
    DataReplyWriter writer;
    std::unique_ptr<ReplyStream> producer;
};

Connection::Connection(QTcpSocket *socket, int number, TestServer &server, QObject *parent)
    : QObject(parent), m_socket(socket), m_number(number), m_server(server)
{
    m_socket->setParent(this);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_clock.start();
    m_sendTimer.setSingleShot(true);
    connect(&m_sendTimer, &QTimer::timeout, this, &Connection::onSendTimer);
    connect(m_socket, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &Connection::onDisconnected);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &Connection::onBytesWritten);

    note(QStringLiteral("connect %1").arg(m_socket->peerAddress().toString()));
    m_handshake = std::make_unique<ServerHandshake>(server.key(),
                                                    randomBytes(RsaKey::StreamKeyBytes));
    const Scenario &scenario = server.config().scenario;
    if (scenario.silent) {
        m_closing = true; // what arrives is ignored; the socket stays open
        return;
    }
    QByteArray greeting = ServerHandshake::greeting();
    if (scenario.badGreeting) {
        for (char &byte : greeting)
            byte = char(~byte);
    }
    if (scenario.splitGreeting)
        queueInPieces(greeting, { 2, 2 });
    else
        queue(greeting, 0);
}

bool Connection::takeCorruption()
{
    if (m_corruptionDone)
        return false;
    m_corruptionDone = true;
    return true;
}

Connection::~Connection()
{
    // A socket closing on its way out must not call back into a half-destroyed connection.
    m_socket->disconnect(this);
}

void Connection::note(const QString &text)
{
    m_server.frameLog().note(m_number, text);
}

void Connection::logIn(const QByteArray &user)
{
    m_loggedIn = true;
    m_user = user;
}

void Connection::onReadyRead()
{
    const QByteArray bytes = m_socket->readAll();
    if (m_closing)
        return;
    if (m_established)
        frameInput(bytes);
    else
        handshakeInput(bytes);
}

void Connection::handshakeInput(const QByteArray &bytes)
{
    const Scenario &scenario = m_server.config().scenario;
    if (scenario.greetingOnly)
        return;
    m_handshakeInput.append(bytes);
    for (;;) {
        switch (m_handshake->feed(&m_handshakeInput)) {
        case ServerHandshake::NeedMore:
            return;
        case ServerHandshake::Failed:
            note(QStringLiteral("handshake failed: %1").arg(m_handshake->failure()));
            closeWhenSent();
            return;
        case ServerHandshake::SendPublicKey: {
            const QByteArray key = m_handshake->publicKey();
            if (scenario.shortKey) {
                queue(key.left(key.size() / 2), 0);
                note(QStringLiteral("short key sent (scenario)"));
                closeWhenSent();
                return;
            }
            if (scenario.splitKey)
                queueInPieces(key, { 1, 127, 128 });
            else
                queue(key, 0);
            break;
        }
        case ServerHandshake::SendStreamKey: {
            const QByteArray streamKey = m_handshake->encryptedStreamKey();
            if (scenario.splitStreamKey)
                queueInPieces(streamKey, { 32, 32 });
            else
                queue(streamKey, 0);
            m_send = m_handshake->sendCipher();
            m_receive = m_handshake->receiveCipher();
            m_handshake.reset();
            m_established = true;
            const QByteArray early = m_handshakeInput;
            m_handshakeInput.clear();
            if (!early.isEmpty())
                frameInput(early);
            return;
        }
        }
    }
}

void Connection::frameInput(QByteArray bytes)
{
    m_receive.apply(bytes.data(), bytes.size());
    m_cutter.append(bytes);
    processFrames();
}

void Connection::processFrames()
{
    const int closeAfter = m_server.config().scenario.closeAfterFrames;
    Frame frame;
    while (!m_closing && !m_stream) {
        const FrameCutter::Result result = m_cutter.next(&frame);
        if (result == FrameCutter::NeedMore)
            return;
        if (result == FrameCutter::Broken) {
            note(QStringLiteral("broken frame 0x%1 length %2")
                         .arg(m_cutter.brokenType(), 0, 16)
                         .arg(m_cutter.brokenLength()));
            closeWhenSent();
            return;
        }
        ++m_framesReceived;
        m_server.frameLog().frame(m_number, frame);
        const Scenario &scenario = m_server.config().scenario;
        if (m_muted
            || (scenario.muteAfterFrames && m_framesReceived >= scenario.muteAfterFrames)) {
            note(QStringLiteral("not answering frame %1 (scenario)").arg(m_framesReceived));
            continue;
        }
        if (scenario.garbage && m_framesReceived == 1) {
            // Encrypted like a frame, but its length field runs far past what follows.
            QByteArray noise(64, '\x7f');
            m_send.apply(noise.data(), noise.size());
            queue(noise, 0);
            note(QStringLiteral("garbage sent (scenario)"));
            m_muted = true;
            continue;
        }
        if (m_framesReceived == closeAfter) {
            note(QStringLiteral("closing at frame %1 (scenario)").arg(m_framesReceived));
            closeWhenSent();
            return;
        }
        dispatchFrame(m_server, *this, frame);
        if (m_framesReceived == scenario.closeAfterAnswerFrames) {
            note(QStringLiteral("closing after frame %1 (scenario)").arg(m_framesReceived));
            if (m_stream)
                m_closeWhenAnswered = true;
            else
                closeWhenSent();
            return;
        }
    }
}

void Connection::sendFrame(quint32 type, const QByteArray &payload)
{
    if (m_closing)
        return;
    const Scenario &scenario = m_server.config().scenario;
    if (m_loggedIn && !m_repliedAfterLogIn) {
        m_repliedAfterLogIn = true;
        if (scenario.malformedReply) {
            const int length = MaxPayload + 1;
            QByteArray broken = Frame::header(Code::Data, quint16(length))
                    + QByteArray(length, '\0');
            m_send.apply(broken.data(), broken.size());
            queue(broken, scenario.delayMs);
        }
        if (scenario.unknownReply)
            sendFrameNow(unknownReplyType, QByteArray(4, '\0'));
    }
    if (m_loggedIn && scenario.truncatedReply && !m_truncatedData && type == Code::Data) {
        m_truncatedData = true;
        const int body = payload.size() - CommandHeaderSize;
        sendFrameNow(type, payload.left(CommandHeaderSize + qMax(0, body) / 2));
        return;
    }
    sendFrameNow(type, payload);
}

void Connection::sendFrameNow(quint32 type, const QByteArray &payload)
{
    QByteArray bytes = Frame { type, payload }.encode();
    m_send.apply(bytes.data(), bytes.size());
    queue(bytes, m_server.config().scenario.delayMs);
}

void Connection::transactionBegun(Session &session)
{
    const Scenario &scenario = m_server.config().scenario;
    if (m_noticesSent)
        return;
    m_noticesSent = true;
    if (scenario.noticeRestart)
        sendFrame(Code::SystemRestarting, WireWriter().string("Scheduled restart").data());
    if (scenario.noticeReload)
        sendFrame(Code::ConfigurationReloading,
                  WireWriter().string("Configuration changed").data());
    if (scenario.sessionDetached) {
        session.inTransaction = false;
        sendFrame(Code::SessionDetached,
                  WireWriter().u32(session.id).string("Session detached").data());
    }
    if (scenario.sessionDestroyed) {
        const quint32 id = session.id;
        m_server.state().destroySession(id, m_number);
        sendFrame(Code::SessionDestroyed, WireWriter().u32(id).string("Session destroyed").data());
    }
}

void Connection::startStream(const Request &request, std::unique_ptr<ReplyStream> stream,
                             int replyLimit)
{
    Q_ASSERT(!m_stream);
    m_stream = std::make_unique<StreamedAnswer>(request, std::move(stream), replyLimit);
    pumpStream();
}

bool Connection::pumpStream()
{
    while (m_stream && !m_closing && backlog() < streamHighWater) {
        if (m_stream->producer->produce(m_stream->writer)) {
            m_stream->writer.finish();
            m_stream->request.ok();
            m_stream.reset();
        }
    }
    return !m_stream;
}

qint64 Connection::backlog() const
{
    return m_outgoingBytes + m_socket->bytesToWrite();
}

void Connection::onBytesWritten()
{
    if (!m_stream || !pumpStream())
        return;
    if (m_closeWhenAnswered)
        closeWhenSent();
    else
        processFrames();
}

void Connection::queue(const QByteArray &bytes, int delayMs, int pauseMs)
{
    m_lastDue = qMax(m_clock.elapsed() + delayMs, m_lastDue + pauseMs);
    m_outgoing.append(Outgoing { bytes, m_lastDue, QString() });
    m_outgoingBytes += bytes.size();
    onSendTimer();
}

void Connection::queueInPieces(const QByteArray &bytes, const QList<int> &sizes)
{
    int offset = 0;
    for (int size : sizes) {
        queue(bytes.mid(offset, size), 0, offset == 0 ? 0 : Scenario::splitPauseMs);
        offset += size;
    }
}

void Connection::onSendTimer()
{
    const qint64 now = m_clock.elapsed();
    while (!m_outgoing.isEmpty() && m_outgoing.first().due <= now) {
        const Outgoing outgoing = m_outgoing.takeFirst();
        m_outgoingBytes -= outgoing.bytes.size();
        m_socket->write(outgoing.bytes);
        if (!outgoing.note.isEmpty())
            note(outgoing.note);
    }
    if (!m_outgoing.isEmpty()) {
        m_sendTimer.start(int(m_outgoing.first().due - now));
        return;
    }
    if (m_closing)
        m_socket->disconnectFromHost();
}

void Connection::noteWhenSent(const QString &text)
{
    if (m_outgoing.isEmpty())
        note(text);
    else
        m_outgoing.last().note = text;
}

void Connection::closeWhenSent()
{
    if (m_closing)
        return;
    m_closing = true;
    onSendTimer();
}

void Connection::onDisconnected()
{
    note(QStringLiteral("closed"));
    m_closing = true;
    m_sendTimer.stop();
    m_outgoing.clear();
    m_outgoingBytes = 0;
    m_stream.reset();
    emit closed(this);
}

} // namespace CVTestServer
