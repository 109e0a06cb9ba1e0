// Tallyscope's CVSocket against cvdb-testserver on 127.0.0.30 (127.0.0.31 for the handshake
// scenarios; nothing listens on 127.0.0.32): direct and through a real SOCKS5 proxy
// (microsocks), with a scripted SOCKS5 peer for the replies a real proxy does not give.
#include "connectiontest.h"
#include "testserverprocess.h"

#include "cvsocket.h"

#include "cv_init.h"
#include "verndal_random.h"

#include <QtTest>


using namespace ConnectionTest;

namespace {

const char serverAddress[] = "127.0.0.30";
const char scenarioAddress[] = "127.0.0.31";
const char silentAddress[] = "127.0.0.32";
const quint16 proxyPort = 1080;
const quint16 scriptedPeerPort = 1081;
const quint16 passwordProxyPort = 1082;

} // namespace

class tst_CVSocket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void literalAddressSkipsLookup();
    void unencryptedConnectionReportsReadiness();
    void handshakeScenarios_data();
    void handshakeScenarios();
    void lookupFailure();
    void lookupAnswer_data();
    void lookupAnswer();
    void literalIPv6AddressIsRefused();
    void refusedConnection();
    void throughRealProxy();
    void proxyFailures_data();
    void proxyFailures();
    void proxyReplyCodes_data();
    void proxyReplyCodes();
    void proxyRefusesMethod();
    void proxyReplyForms_data();
    void proxyReplyForms();
    void socketThatCannotBeCreated();

private:
    TestServerProcess m_server { QString::fromLatin1(serverAddress) };
    Socks5Proxy m_proxy;
};

void tst_CVSocket::initTestCase()
{
    QVERIFY(cv_init(0));
    QVERIFY(verndal_random_open());
    QVERIFY2(m_server.start({ QStringLiteral("--seed=30") }), qPrintable(m_server.errorString()));
    QVERIFY2(m_proxy.start(QString::fromLatin1(serverAddress), proxyPort),
             qPrintable(m_proxy.errorString()));
}

void tst_CVSocket::cleanupTestCase()
{
    m_proxy.stop();
    QVERIFY2(m_server.stop(), qPrintable(m_server.errorString()));
}

void tst_CVSocket::literalAddressSkipsLookup()
{
    SocketAttempt attempt;
    QVERIFY(attempt.run(QString::fromLatin1(serverAddress)));

    QCOMPARE(attempt.recorder.states, (QList<CVSocket::State> { CVSocket::Connecting,
                                                                CVSocket::CryptoHandshake,
                                                                CVSocket::Connected }));
    QCOMPARE(attempt.recorder.texts,
             (QStringList { QStringLiteral("Connecting to 127.0.0.30..."),
                            QStringLiteral("Performing crypto handshake..."),
                            QStringLiteral("Connected") }));
    QVERIFY(attempt.socket.cryptoSocket());
}

void tst_CVSocket::unencryptedConnectionReportsReadiness()
{
    SocketAttempt attempt;
    QSignalSpy readable(&attempt.socket, SIGNAL(readNotify()));
    QVERIFY(attempt.run(QString::fromLatin1(serverAddress), false));
    // The server speaks first (its greeting), which is what makes the socket readable.
    QTRY_VERIFY_WITH_TIMEOUT(!readable.isEmpty(), waitLimitMs);

    QCOMPARE(attempt.recorder.states,
             (QList<CVSocket::State> { CVSocket::Connecting, CVSocket::Connected }));
    QVERIFY(!attempt.socket.cryptoSocket());
}

void tst_CVSocket::handshakeScenarios_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("lastText");

    QTest::newRow("split-key") << "split-key" << "Connected";
    QTest::newRow("split-stream-key") << "split-stream-key" << "Connected";
    QTest::newRow("bad-greeting") << "bad-greeting" << "Crypto negotiation failed";
    QTest::newRow("short-key") << "short-key" << "Crypto negotiation failed";
}

void tst_CVSocket::handshakeScenarios()
{
    QFETCH(QString, scenario);
    QFETCH(QString, lastText);

    TestServerProcess server(QString::fromLatin1(scenarioAddress));
    QVERIFY2(server.start({ QStringLiteral("--scenario=") + scenario }),
             qPrintable(server.errorString()));
    SocketAttempt attempt;
    QVERIFY(attempt.run(QString::fromLatin1(scenarioAddress)));

    QCOMPARE(attempt.recorder.texts.last(), lastText);
    QCOMPARE(attempt.recorder.states.at(1), CVSocket::CryptoHandshake);
    QVERIFY2(server.stop(), qPrintable(server.errorString()));
}

void tst_CVSocket::lookupFailure()
{
    const QString name = QStringLiteral("cvtest-nowhere.invalid");
    const QString expected = QHostInfo::fromName(name).errorString();
    SocketAttempt attempt;
    QVERIFY(attempt.run(name));

    QCOMPARE(attempt.recorder.states,
             (QList<CVSocket::State> { CVSocket::LookingUpHost, CVSocket::Error }));
    QCOMPARE(attempt.recorder.texts,
             (QStringList { QStringLiteral("Looking up host: cvtest-nowhere.invalid..."), expected }));
}

void tst_CVSocket::lookupAnswer_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QList<CVSocket::State>>("states");
    QTest::addColumn<QString>("lastText");

    const QString noIPv4 = QStringLiteral("Host cvtest-answer.invalid has no IPv4 address");
    QTest::newRow("IPv6 before IPv4")
            << QStringList { QStringLiteral("::1"), QString::fromLatin1(serverAddress) }
            << QList<CVSocket::State> { CVSocket::LookingUpHost, CVSocket::Connecting,
                                        CVSocket::CryptoHandshake, CVSocket::Connected }
            << "Connected";
    QTest::newRow("IPv6 only")
            << QStringList { QStringLiteral("::1") }
            << QList<CVSocket::State> { CVSocket::LookingUpHost, CVSocket::Error } << noIPv4;
    QTest::newRow("no address")
            << QStringList()
            << QList<CVSocket::State> { CVSocket::LookingUpHost, CVSocket::Error } << noIPv4;
}

void tst_CVSocket::lookupAnswer()
{
    QFETCH(QStringList, addresses);
    QFETCH(QList<CVSocket::State>, states);
    QFETCH(QString, lastText);

    SocketAttempt attempt;
    QVERIFY(attempt.runWithLookupAnswer(QStringLiteral("cvtest-answer.invalid"), addresses));

    QCOMPARE(attempt.recorder.states, states);
    QCOMPARE(attempt.recorder.texts.last(), lastText);
}

void tst_CVSocket::literalIPv6AddressIsRefused()
{
    SocketAttempt attempt;
    QVERIFY(attempt.run(QStringLiteral("::1")));

    QCOMPARE(attempt.recorder.states, QList<CVSocket::State> { CVSocket::Error });
    QCOMPARE(attempt.socket.stateString(), QStringLiteral("Host ::1 has no IPv4 address"));
}

void tst_CVSocket::refusedConnection()
{
    SocketAttempt attempt;
    QVERIFY(attempt.run(QString::fromLatin1(silentAddress)));

    QCOMPARE(attempt.recorder.states,
             (QList<CVSocket::State> { CVSocket::Connecting, CVSocket::Error }));
    QCOMPARE(attempt.socket.stateString(),
             QStringLiteral("Failed to connect to host (%1)")
                     .arg(attempt.socket.systemErrorString(ECONNREFUSED)));
}

void tst_CVSocket::throughRealProxy()
{
    SocketAttempt attempt(QString::fromLatin1(serverAddress), proxyPort);
    QVERIFY(attempt.run(QString::fromLatin1(serverAddress)));

    QCOMPARE(attempt.recorder.states,
             (QList<CVSocket::State> { CVSocket::Connecting, CVSocket::ProxyConnecting,
                                       CVSocket::ProxyRequesting, CVSocket::CryptoHandshake,
                                       CVSocket::Connected }));
    QCOMPARE(attempt.recorder.texts.mid(0, 3),
             (QStringList { QStringLiteral("Connecting to 127.0.0.30..."),
                            QStringLiteral("Establishing proxy connection..."),
                            QStringLiteral("Requesting connection from proxy...") }));
}

void tst_CVSocket::proxyFailures_data()
{
    QTest::addColumn<QString>("proxyHost");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("text");

    const QString server = QString::fromLatin1(serverAddress);
    const QString silent = QString::fromLatin1(silentAddress);
    QTest::newRow("target refuses the proxy")
            << server << int(proxyPort) << silent << "Proxy error: Connection refused.";
    QTest::newRow("proxy wants a password")
            << server << int(passwordProxyPort) << server
            << "Failed to negotiate proxy authentication method";
    QTest::newRow("no proxy listening")
            << silent << int(proxyPort) << server
            << QStringLiteral("Failed to connect to proxy (%1)")
                       .arg(QString::fromLocal8Bit(strerror(ECONNREFUSED)));
    QTest::newRow("proxy host is a name")
            << "proxy.invalid" << int(proxyPort) << server
            << "Proxy address proxy.invalid is not an IPv4 address";
}

void tst_CVSocket::proxyFailures()
{
    QFETCH(QString, proxyHost);
    QFETCH(int, port);
    QFETCH(QString, target);
    QFETCH(QString, text);

    Socks5Proxy passwordProxy;
    if (port == passwordProxyPort) {
        QVERIFY2(passwordProxy.start(QString::fromLatin1(serverAddress), passwordProxyPort,
                                     QStringLiteral("someone"), QStringLiteral("secret")),
                 qPrintable(passwordProxy.errorString()));
    }
    SocketAttempt attempt(proxyHost, quint16(port));
    QVERIFY(attempt.run(target));

    QCOMPARE(attempt.recorder.last(), CVSocket::Error);
    QCOMPARE(attempt.socket.stateString(), text);
    QVERIFY(!attempt.recorder.states.contains(CVSocket::CryptoHandshake));
}

void tst_CVSocket::proxyReplyCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("code 1") << 1 << "Proxy error: General SOCKS server failure.";
    QTest::newRow("code 2") << 2 << "Proxy error: Connection not allowed by ruleset.";
    QTest::newRow("code 3") << 3 << "Proxy error: Network unreachable.";
    QTest::newRow("code 4") << 4 << "Proxy error: Host unreachable.";
    QTest::newRow("code 5") << 5 << "Proxy error: Connection refused.";
    QTest::newRow("code 6") << 6 << "Proxy error: TTL expired.";
    QTest::newRow("code 7") << 7 << "Proxy error: Command not supported.";
    QTest::newRow("code 8") << 8 << "Proxy error: Address type not supported.";
    QTest::newRow("code 0x09") << 0x09 << "Proxy error: 9";
    QTest::newRow("code 0x5a") << 0x5a << "Proxy error: 5a";
    QTest::newRow("code 0xff") << 0xff << "Proxy error: ff";
}

void tst_CVSocket::proxyReplyCodes()
{
    QFETCH(int, code);
    QFETCH(QString, text);

    ScriptedSocks5Peer::Script script;
    script.connectReply = ScriptedSocks5Peer::reply(quint8(code));
    ScriptedSocks5Peer peer(script);
    QVERIFY(peer.listen(QHostAddress(QString::fromLatin1(serverAddress)), scriptedPeerPort));
    SocketAttempt attempt(QString::fromLatin1(serverAddress), scriptedPeerPort);
    QVERIFY(attempt.run(QString::fromLatin1(serverAddress)));

    QCOMPARE(attempt.recorder.last(), CVSocket::Error);
    QCOMPARE(attempt.socket.stateString(), text);
}

void tst_CVSocket::proxyRefusesMethod()
{
    ScriptedSocks5Peer::Script script;
    script.methodReply = QByteArray("\x05\xff", 2);
    ScriptedSocks5Peer peer(script);
    QVERIFY(peer.listen(QHostAddress(QString::fromLatin1(serverAddress)), scriptedPeerPort));
    SocketAttempt attempt(QString::fromLatin1(serverAddress), scriptedPeerPort);
    QVERIFY(attempt.run(QString::fromLatin1(serverAddress)));

    QCOMPARE(attempt.socket.stateString(),
             QStringLiteral("Failed to negotiate proxy authentication method"));
    // The socket lets go of its connection at once.
    QTRY_VERIFY_WITH_TIMEOUT(peer.clientClosed(), waitLimitMs);
}

void tst_CVSocket::proxyReplyForms_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("pieceSize");
    QTest::addColumn<bool>("coalesce");
    QTest::addColumn<QString>("lastText");

    QTest::newRow("IPv4 bound address")
            << ScriptedSocks5Peer::reply(0, 1) << 0 << false << "Connected";
    QTest::newRow("IPv6 bound address, 22 bytes")
            << ScriptedSocks5Peer::reply(0, 4) << 0 << false << "Connected";
    QTest::newRow("name bound address")
            << ScriptedSocks5Peer::reply(0, 3) << 0 << false << "Connected";
    QTest::newRow("replies one byte at a time")
            << ScriptedSocks5Peer::reply(0, 4) << 1 << false << "Connected";
    QTest::newRow("reply and server greeting in one segment")
            << ScriptedSocks5Peer::reply(0, 1) << 0 << true << "Connected";
    QTest::newRow("IPv6 reply and server greeting in one segment")
            << ScriptedSocks5Peer::reply(0, 4) << 0 << true << "Connected";
    QTest::newRow("unknown bound address type")
            << QByteArray("\x05\x00\x00\x09", 4) << 0 << false
            << "Proxy error: unknown address type 9";
    QTest::newRow("proxy closes within the reply")
            << QByteArray("\x05\x00\x00\x01\x7f", 5) << 0 << false << "Connection closed";
}

// The proxy passes the connection on to the real server; its reply must be taken whole and
// nothing more, so that the handshake reads the server's first bytes.
void tst_CVSocket::proxyReplyForms()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, pieceSize);
    QFETCH(bool, coalesce);
    QFETCH(QString, lastText);

    ScriptedSocks5Peer::Script script;
    script.connectReply = reply;
    script.pieceSize = pieceSize;
    script.relay = true;
    script.coalesce = coalesce;
    script.closeAfterReply = lastText == QLatin1String("Connection closed");
    ScriptedSocks5Peer peer(script);
    QVERIFY(peer.listen(QHostAddress(QString::fromLatin1(serverAddress)), scriptedPeerPort));
    SocketAttempt attempt(QString::fromLatin1(serverAddress), scriptedPeerPort);
    QVERIFY(attempt.run(QString::fromLatin1(serverAddress)));

    QCOMPARE(attempt.recorder.texts.last(), lastText);
    QCOMPARE(peer.request(), QByteArray("\x05\x01\x00\x01\x7f\x00\x00\x1e\xa4\x10", 10));
}

void tst_CVSocket::socketThatCannotBeCreated()
{
    std::unique_ptr<CVSocket> socket;
    QVERIFY(withoutDescriptors([&] { socket = std::make_unique<CVSocket>(); }));

    QCOMPARE(socket->state(), CVSocket::Error);
    QCOMPARE(socket->stateString(), QStringLiteral("Failed to create socket"));
    StateRecorder recorder(socket.get());
    socket->connectToHost(QString::fromLatin1(serverAddress), 42000, true);
    QVERIFY(recorder.states.isEmpty());
}

QTEST_GUILESS_MAIN(tst_CVSocket)
#include "tst_cvsocket.moc"
