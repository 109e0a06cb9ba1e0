#include "connectiontest.h"

#include "cvdb_api_msg.h"

#include "cv_msg.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <sys/resource.h>

namespace ConnectionTest {

Socks5Proxy::~Socks5Proxy()
{
    stop();
}

bool Socks5Proxy::start(const QString &address, quint16 port, const QString &user,
                        const QString &password)
{
    stop();
    const QString program = QStandardPaths::findExecutable(QStringLiteral("microsocks"));
    if (program.isEmpty()) {
        m_error = QStringLiteral("microsocks is not installed");
        return false;
    }
    QStringList arguments { QStringLiteral("-i"), address, QStringLiteral("-p"),
                            QString::number(port) };
    if (!user.isEmpty())
        arguments << QStringLiteral("-u") << user << QStringLiteral("-P") << password;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(program, arguments, QIODevice::ReadOnly);
    if (!m_process->waitForStarted(waitLimitMs)) {
        m_error = m_process->errorString();
        return false;
    }
    // It says nothing when it is ready: wait until it takes a connection.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < waitLimitMs && m_process->state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress(address), port);
        if (probe.waitForConnected(500)) {
            probe.abort();
            return true;
        }
        m_process->waitForFinished(50);
    }
    m_error = QStringLiteral("microsocks on %1:%2 did not come up").arg(address).arg(port);
    return false;
}

void Socks5Proxy::stop()
{
    if (!m_process)
        return;
    m_process->terminate();
    if (!m_process->waitForFinished(waitLimitMs))
        m_process->kill();
    m_process->waitForFinished(waitLimitMs);
    m_process.reset();
}

ScriptedSocks5Peer::ScriptedSocks5Peer(const Script &script)
    : m_script(script)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedSocks5Peer::onNewConnection);
}

bool ScriptedSocks5Peer::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

QByteArray ScriptedSocks5Peer::reply(quint8 code, quint8 addressType)
{
    QByteArray bytes;
    bytes.append('\x05').append(char(code)).append('\0').append(char(addressType));
    switch (addressType) {
    case 1:
        bytes.append(QByteArray("\x7f\x00\x00\x01", 4));
        break;
    case 3:
        bytes.append('\x09').append("localhost");
        break;
    case 4:
        bytes.append(QByteArray(15, '\0')).append('\x01');
        break;
    }
    return bytes.append(QByteArray("\x04\x38", 2));
}

void ScriptedSocks5Peer::onNewConnection()
{
    QTcpSocket *client = m_server.nextPendingConnection();
    if (m_client) {
        client->abort();
        client->deleteLater();
        return;
    }
    m_client = client;
    m_client->setParent(this);
    connect(m_client, &QTcpSocket::readyRead, this, &ScriptedSocks5Peer::onClientData);
    connect(m_client, &QTcpSocket::disconnected, this, [this] { m_clientClosed = true; });
}

void ScriptedSocks5Peer::sendInPieces(const QByteArray &data)
{
    if (m_script.pieceSize <= 0 || data.size() <= m_script.pieceSize) {
        m_client->write(data);
        m_client->flush();
        m_sending = false;
        // What the target said meanwhile follows the reply.
        if (!m_held.isEmpty())
            m_client->write(m_held);
        m_held.clear();
        return;
    }
    m_sending = true;
    m_client->write(data.left(m_script.pieceSize));
    m_client->flush();
    const QByteArray rest = data.mid(m_script.pieceSize);
    // Far enough apart to arrive as separate reads.
    QTimer::singleShot(50, this, [this, rest] {
        if (m_client)
            sendInPieces(rest);
    });
}

void ScriptedSocks5Peer::onClientData()
{
    if (m_step == 2) {
        if (m_upstream)
            m_upstream->write(m_client->readAll());
        return;
    }
    m_clientInput += m_client->readAll();
    if (m_step == 0) {
        if (m_clientInput.size() < 3)
            return;
        m_clientInput.remove(0, 3);
        m_step = 1;
        sendInPieces(m_script.methodReply);
    }
    if (m_step == 1) {
        if (m_clientInput.size() < 4)
            return;
        const int total = m_clientInput.at(3) == 4 ? 22 : 10;
        if (m_clientInput.size() < total)
            return;
        m_request = m_clientInput.left(total);
        m_clientInput.remove(0, total);
        m_step = 2;
        if (!m_script.relay) {
            sendConnectReply();
            return;
        }
        QHostAddress target;
        if (m_request.at(3) == 4) {
            target.setAddress(reinterpret_cast<const quint8 *>(m_request.constData() + 4));
        } else {
            target.setAddress(qFromBigEndian<quint32>(m_request.constData() + 4));
        }
        const quint16 port = qFromBigEndian<quint16>(m_request.constData() + total - 2);
        m_upstream = new QTcpSocket(this);
        connect(m_upstream, &QTcpSocket::connected, this, &ScriptedSocks5Peer::onUpstreamConnected);
        connect(m_upstream, &QTcpSocket::readyRead, this, &ScriptedSocks5Peer::onUpstreamData);
        m_upstream->connectToHost(target, port);
    }
}

void ScriptedSocks5Peer::sendConnectReply()
{
    sendInPieces(m_script.connectReply);
    if (m_script.closeAfterReply)
        m_client->disconnectFromHost();
}

void ScriptedSocks5Peer::onUpstreamConnected()
{
    if (!m_script.coalesce)
        sendConnectReply();
}

void ScriptedSocks5Peer::onUpstreamData()
{
    if (m_script.closeAfterReply) {
        m_upstream->readAll();
        return;
    }
    QByteArray data = m_upstream->readAll();
    if (m_script.coalesce && !m_script.connectReply.isEmpty()) {
        data.prepend(m_script.connectReply);
        m_script.connectReply.clear();
    }
    if (m_sending) {
        m_held += data;
        return;
    }
    if (m_client) {
        m_client->write(data);
        m_client->flush();
    }
}

StateRecorder::StateRecorder(CVSocket *socket)
    : m_socket(socket)
{
    connect(socket, SIGNAL(stateChanged(CVSocket::State)), this, SLOT(record(CVSocket::State)));
}

void StateRecorder::record(CVSocket::State state)
{
    states << state;
    texts << m_socket->stateString();
}

bool StateRecorder::ended() const
{
    return last() == CVSocket::Connected || last() == CVSocket::Error;
}

bool StateRecorder::waitUntilEnded() const
{
    return QTest::qWaitFor([this] { return ended(); }, waitLimitMs);
}

#if !CVDB_CONNECTION_130
SocketAttempt::SocketAttempt(const QString &proxyHost, quint16 proxyPort)
{
    socket.setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, proxyHost, proxyPort));
}
#endif

bool SocketAttempt::run(const QString &host, bool encrypt)
{
    socket.connectToHost(host, 42000, encrypt);
    return recorder.waitUntilEnded();
}

bool SocketAttempt::runWithLookupAnswer(const QString &name, const QStringList &addresses)
{
    socket.connectToHost(name, 42000, true);
    QList<QHostAddress> list;
    for (const QString &address : addresses)
        list << QHostAddress(address);
    QHostInfo answer;
    answer.setAddresses(list);
    // The real answer (a failure for these names) comes later and must change nothing.
    return QMetaObject::invokeMethod(&socket, "dnsReady", Q_ARG(QHostInfo, answer))
        && recorder.waitUntilEnded();
}

bool withoutDescriptors(const std::function<void()> &call)
{
    rlimit saved;
    if (getrlimit(RLIMIT_NOFILE, &saved) != 0)
        return false;
    rlimit none = saved;
    none.rlim_cur = 0;
    if (setrlimit(RLIMIT_NOFILE, &none) != 0)
        return false;
    call();
    return setrlimit(RLIMIT_NOFILE, &saved) == 0;
}

cvdb_api_msg_t *makeReply(quint32 wireType, quint32 session, quint32 cid,
                          const QByteArray &payload)
{
    cv_msg_t *frame = cv_msg_new(wireType);
    cv_msg_put_u32(frame, session);
    if (wireType != CVDB_MSG_REPLY_BCAST_COMMIT)
        cv_msg_put_u32(frame, cid);
    if (!payload.isEmpty())
        cv_msg_put_bytes(frame, payload.constData(), unsigned(payload.size()));
    return cvdb_api_msg_new(frame, nullptr, nullptr);
}

QStringList frameLogLines(const QString &fileName, const QString &message)
{
    QFile file(fileName);
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.split(QLatin1Char(' ')).mid(1, 3).contains(message))
            lines << line;
    }
    return lines;
}

} // namespace ConnectionTest
