// The client side of the encrypted socket against a peer written for the tests: the handshake
// whole and in pieces, its failures, the random source, the fingerprint and the keystream of
// partial sends.
#include "cvdbtest_peer.h"

#include "verndal_greeting.h"
#include "verndal_random.h"
#include "verndal_socket.h"

#include "cv_init.h"

#include <QCryptographicHash>
#include <QtTest>

#include <sys/socket.h>
#include <unistd.h>

typedef QList<int> Pieces;

class tst_verndal_socket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void handshake_data();
    void handshake();
    void failedHandshake_data();
    void failedHandshake();
    void readinessFlagsAreRespected();
    void shortRandomReadFailsTheHandshake();
    void fingerprintOfTheServerKey();
    void encryptedBothWays();
    void partialSendAdvancesByWhatWasSent();
    void failedSendKeepsTheKeystream();
    void destroyWipesKeyMaterial();
};

void tst_verndal_socket::initTestCase()
{
    QVERIFY(cv_init(0));
    QVERIFY(verndal_random_open());
}

void tst_verndal_socket::handshake_data()
{
    QTest::addColumn<Pieces>("greeting");
    QTest::addColumn<Pieces>("key");
    QTest::addColumn<Pieces>("streamKey");
    QTest::newRow("each message whole") << Pieces() << Pieces() << Pieces();
    QTest::newRow("greeting 2 + 2") << Pieces { 2, 2 } << Pieces() << Pieces();
    QTest::newRow("greeting 1 + 1 + 1 + 1") << Pieces { 1, 1, 1, 1 } << Pieces() << Pieces();
    QTest::newRow("public key 1 + 127 + 128") << Pieces() << Pieces { 1, 127, 128 } << Pieces();
    QTest::newRow("stream key 32 + 32") << Pieces() << Pieces() << Pieces { 32, 32 };
    QTest::newRow("stream key 1 + 63") << Pieces() << Pieces() << Pieces { 1, 63 };
    QTest::newRow("everything split") << Pieces { 3, 1 } << Pieces { 200, 56 } << Pieces { 63, 1 };
}

void tst_verndal_socket::handshake()
{
    QFETCH(Pieces, greeting);
    QFETCH(Pieces, key);
    QFETCH(Pieces, streamKey);
    TestPeer peer;
    QVERIFY(peer.open());
    verndal_socket_t sock = {};
    QVERIFY(verndal_socket_client_init(&sock, peer.client()));
    QCOMPARE(peer.handshake(&sock, greeting, key, streamKey), 1);
    QCOMPARE(sock.state, int(VERNDAL_STATE_ESTABLISHED));
    // The RSA step carried the client's key: the peer's private key recovers it.
    QCOMPARE(peer.clientKeySeen, QByteArray(reinterpret_cast<char *>(sock.own_key), 64));
    QVERIFY(!verndal_socket_want_read(&sock) && !verndal_socket_want_write(&sock));
    QCOMPARE(verndal_socket_client_negotiate(true, true, &sock), 1);
    verndal_socket_destroy(&sock);
}

void tst_verndal_socket::failedHandshake_data()
{
    QTest::addColumn<QByteArray>("serverSends");
    QTest::addColumn<bool>("closeAfter");
    QTest::addColumn<int>("modulusBits");
    const QByteArray greeting(reinterpret_cast<const char *>(verndal_greeting), 4);
    QTest::newRow("wrong greeting") << QByteArray("XXXX") << false << 1024;
    QTest::newRow("wrong last greeting byte") << greeting.left(3) + 'x' << false << 1024;
    QTest::newRow("closed before the greeting") << QByteArray() << true << 1024;
    QTest::newRow("closed within the greeting") << greeting.left(2) << true << 1024;
    QTest::newRow("closed within the public key") << greeting + QByteArray(100, 'k') << true << 1024;
    QTest::newRow("modulus smaller than the stream key") << greeting << false << 256;
}

void tst_verndal_socket::failedHandshake()
{
    QFETCH(QByteArray, serverSends);
    QFETCH(bool, closeAfter);
    QFETCH(int, modulusBits);
    TestPeer peer(3, unsigned(modulusBits));
    QVERIFY(peer.open());
    verndal_socket_t sock = {};
    QVERIFY(verndal_socket_client_init(&sock, peer.client()));
    peer.writeRaw(serverSends);
    if (modulusBits != 1024) {
        QCOMPARE(verndal_socket_client_negotiate(true, true, &sock), 0);
        peer.readRaw(4);
        // A small modulus arrives as a full-width 128-byte number with leading zeros.
        peer.writeRaw(peer.publicKey());
    }
    if (closeAfter)
        peer.closeServer();
    int result = 0;
    for (int round = 0; round < 4 && result == 0; ++round)
        result = verndal_socket_client_negotiate(true, true, &sock);
    QCOMPARE(result, -1);
    QCOMPARE(sock.state, int(VERNDAL_STATE_FAILED));
    // Failed for good, and its owner is asked to call once more rather than wait.
    QCOMPARE(verndal_socket_client_negotiate(false, false, &sock), -1);
    QVERIFY(verndal_socket_want_write(&sock));
    verndal_socket_destroy(&sock);
}

void tst_verndal_socket::readinessFlagsAreRespected()
{
    TestPeer peer;
    QVERIFY(peer.open());
    verndal_socket_t sock = {};
    QVERIFY(verndal_socket_client_init(&sock, peer.client()));
    QVERIFY(verndal_socket_want_read(&sock));
    peer.writeRaw(QByteArray(reinterpret_cast<const char *>(verndal_greeting), 4));
    QCOMPARE(verndal_socket_client_negotiate(false, true, &sock), 0);
    QCOMPARE(sock.state, int(VERNDAL_STATE_GREETING));
    QCOMPARE(verndal_socket_client_negotiate(true, false, &sock), 0);
    QCOMPARE(sock.state, int(VERNDAL_STATE_ANSWER));
    QVERIFY(verndal_socket_want_write(&sock));
    QCOMPARE(peer.readAvailable(), QByteArray());
    QCOMPARE(verndal_socket_client_negotiate(false, true, &sock), 0);
    QCOMPARE(sock.state, int(VERNDAL_STATE_PUBKEY));
    QCOMPARE(peer.readAvailable(), QByteArray(reinterpret_cast<const char *>(verndal_greeting_answer), 4));
    // Nothing to read yet: try again later.
    QCOMPARE(verndal_socket_client_negotiate(true, true, &sock), 0);
    QCOMPARE(sock.state, int(VERNDAL_STATE_PUBKEY));
    verndal_socket_destroy(&sock);
}

void tst_verndal_socket::shortRandomReadFailsTheHandshake()
{
    int fds[2];
    QVERIFY(pipe(fds) == 0);
    QCOMPARE(write(fds[1], "only ten b", 10), ssize_t(10));
    close(fds[1]);
    verndal_random_use_fd(fds[0]);
    verndal_socket_t sock = {};
    const bool ok = verndal_socket_client_init(&sock, -1);
    verndal_random_close();
    QVERIFY(verndal_random_open());
    QVERIFY(!ok);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(sock.own_key), 64), QByteArray(64, '\0'));
    QCOMPARE(verndal_socket_client_negotiate(true, true, &sock), -1);
    verndal_socket_destroy(&sock);
}

void tst_verndal_socket::fingerprintOfTheServerKey()
{
    TestPeer peer(5);
    QVERIFY(peer.open());
    verndal_socket_t sock = {};
    QVERIFY(verndal_socket_client_init(&sock, peer.client()));
    u8 fp[VERNDAL_FINGERPRINT_SIZE];
    QVERIFY(!verndal_socket_server_key_fingerprint(&sock, fp));
    QCOMPARE(peer.handshake(&sock), 1);
    QVERIFY(verndal_socket_server_key_fingerprint(&sock, fp));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(fp), 32),
             QCryptographicHash::hash(peer.publicKey(), QCryptographicHash::Sha256));
    verndal_socket_destroy(&sock);
}

void tst_verndal_socket::encryptedBothWays()
{
    TestPeer peer;
    QVERIFY(peer.open());
    verndal_socket_t sock = {};
    QVERIFY(verndal_socket_client_init(&sock, peer.client()));
    QCOMPARE(peer.handshake(&sock), 1);
    QByteArray out = "from the client";
    QCOMPARE(verndal_socket_send(out.data(), size_t(out.size()), &sock), ssize_t(out.size()));
    QCOMPARE(peer.receiveDecrypted(15), QByteArray("from the client"));
    QVERIFY(peer.sendEncrypted("from the server"));
    char in[64] = {};
    QCOMPARE(verndal_socket_recv(in, sizeof in, &sock), ssize_t(15));
    QCOMPARE(QByteArray(in), QByteArray("from the server"));
    verndal_socket_destroy(&sock);
}

void tst_verndal_socket::partialSendAdvancesByWhatWasSent()
{
    TestPeer peer;
    QVERIFY(peer.open());
    verndal_socket_t sock = {};
    QVERIFY(verndal_socket_client_init(&sock, peer.client()));
    QCOMPARE(peer.handshake(&sock), 1);
    int small = 4096;
    setsockopt(peer.client(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    QByteArray plain(1 << 20, '\0');
    for (int i = 0; i < plain.size(); ++i)
        plain[i] = char(i * 7 + (i >> 8));
    QByteArray buffer = plain;
    const ssize_t k = verndal_socket_send(buffer.data(), size_t(buffer.size()), &sock);
    QVERIFY2(k > 0 && k < plain.size(), qPrintable(QString::number(k)));
    // The unsent rest is plain text again, ready to be sent later.
    QCOMPARE(buffer.mid(int(k)), plain.mid(int(k)));
    QByteArray received = peer.receiveDecrypted(int(k));
    QCOMPARE(received.size(), int(k));
    int at = int(k);
    while (at < plain.size()) {
        QByteArray rest = plain.mid(at);
        const ssize_t n = verndal_socket_send(rest.data(), size_t(rest.size()), &sock);
        if (n > 0)
            at += int(n);
        received += peer.receiveDecrypted(int(qMax<ssize_t>(n, 0)));
    }
    QCOMPARE(received, plain);
    verndal_socket_destroy(&sock);
}

void tst_verndal_socket::failedSendKeepsTheKeystream()
{
    TestPeer peer;
    QVERIFY(peer.open());
    verndal_socket_t sock = {};
    QVERIFY(verndal_socket_client_init(&sock, peer.client()));
    QCOMPARE(peer.handshake(&sock), 1);
    const verndal_rc4_state_t before = sock.send_cipher;
    int fd = sock.fd;
    sock.fd = -1;
    QByteArray data = "never sent";
    QCOMPARE(verndal_socket_send(data.data(), size_t(data.size()), &sock), ssize_t(-1));
    QCOMPARE(data, QByteArray("never sent"));
    QVERIFY(memcmp(&before, &sock.send_cipher, sizeof before) == 0);
    sock.fd = fd;
    QCOMPARE(verndal_socket_send(data.data(), size_t(data.size()), &sock), ssize_t(10));
    QCOMPARE(peer.receiveDecrypted(10), QByteArray("never sent"));
    verndal_socket_destroy(&sock);
}

void tst_verndal_socket::destroyWipesKeyMaterial()
{
    TestPeer peer;
    QVERIFY(peer.open());
    verndal_socket_t sock = {};
    QVERIFY(verndal_socket_client_init(&sock, peer.client()));
    QCOMPARE(peer.handshake(&sock), 1);
    verndal_socket_destroy(&sock);
    const QByteArray zeros(int(sizeof sock), '\0');
    QCOMPARE(QByteArray(reinterpret_cast<char *>(&sock), int(sizeof sock)), zeros);
}

QTEST_APPLESS_MAIN(tst_verndal_socket)
#include "tst_verndal_socket.moc"
