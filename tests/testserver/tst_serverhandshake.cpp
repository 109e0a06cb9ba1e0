#include "crypto/rsakey.h"
#include "crypto/serverhandshake.h"
#include "rawclient.h"
#include "verndal_greeting.h"

#include <QtTest>

using CVTestServer::RsaKey;
using CVTestServer::ServerHandshake;

class tst_ServerHandshake : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void greetingIsTheSharedConstant();
    void establishesBothStreams_data();
    void establishesBothStreams();
    void wrongAnswerFails();
    void undecryptableKeyFails();

private:
    RsaKey m_key;
    const QByteArray m_serverKey = QByteArray(64, '\x3c');
    const QByteArray m_answer =
            QByteArray(reinterpret_cast<const char *>(verndal_greeting_answer), 4);
};

void tst_ServerHandshake::initTestCase()
{
    m_key.generate(1);
}

void tst_ServerHandshake::greetingIsTheSharedConstant()
{
    QCOMPARE(ServerHandshake::greeting(),
             QByteArray(reinterpret_cast<const char *>(verndal_greeting), 4));
    QVERIFY(ServerHandshake::greeting() != m_answer);
}

void tst_ServerHandshake::establishesBothStreams_data()
{
    QTest::addColumn<int>("pieceSize");

    QTest::newRow("whole messages") << 1000;
    QTest::newRow("one byte at a time") << 1;
    QTest::newRow("pieces of 3") << 3;
}

// The client's bytes may arrive in any pieces; what follows the client key stays for the frames.
void tst_ServerHandshake::establishesBothStreams()
{
    QFETCH(int, pieceSize);

    const QByteArray clientKey = QByteArray(32, '\x11') + QByteArray(32, '\x99');
    const QByteArray early("first frame bytes");
    const QByteArray sent = m_answer + Raw::rsaEncrypt(m_key.publicKey(), clientKey) + early;

    ServerHandshake handshake(m_key, m_serverKey);
    QByteArray input;
    QList<ServerHandshake::Step> steps;
    for (int offset = 0; offset < sent.size(); offset += pieceSize) {
        input += sent.mid(offset, pieceSize);
        while (!handshake.isEstablished()) {
            const ServerHandshake::Step step = handshake.feed(&input);
            if (step == ServerHandshake::NeedMore)
                break;
            steps.append(step);
            QVERIFY(step != ServerHandshake::Failed);
        }
    }
    QCOMPARE(steps, (QList<ServerHandshake::Step> { ServerHandshake::SendPublicKey,
                                                     ServerHandshake::SendStreamKey }));
    QCOMPARE(input, early);

    // What the client decrypts with its own key: the server key, then the server's frames.
    Raw::Rc4Stream clientReceive;
    clientReceive.key(clientKey);
    QByteArray streamKey = handshake.encryptedStreamKey();
    clientReceive.crypt(&streamKey);
    QCOMPARE(streamKey, m_serverKey);
    QByteArray reply("reply");
    handshake.sendCipher().apply(reply.data(), reply.size());
    clientReceive.crypt(&reply);
    QCOMPARE(reply, QByteArray("reply"));

    // What the client encrypts with the server key, the server decrypts.
    Raw::Rc4Stream clientSend;
    clientSend.key(m_serverKey);
    QByteArray command("command");
    clientSend.crypt(&command);
    handshake.receiveCipher().apply(command.data(), command.size());
    QCOMPARE(command, QByteArray("command"));
}

void tst_ServerHandshake::wrongAnswerFails()
{
    ServerHandshake handshake(m_key, m_serverKey);
    QByteArray input = ServerHandshake::greeting();
    QCOMPARE(handshake.feed(&input), ServerHandshake::Failed);
    QVERIFY(!handshake.failure().isEmpty());
    QVERIFY(!handshake.isEstablished());
}

void tst_ServerHandshake::undecryptableKeyFails()
{
    ServerHandshake handshake(m_key, m_serverKey);
    QByteArray input = m_answer + QByteArray(128, '\xff');
    QCOMPARE(handshake.feed(&input), ServerHandshake::SendPublicKey);
    QCOMPARE(handshake.feed(&input), ServerHandshake::Failed);
    QVERIFY(!handshake.isEstablished());
}

QTEST_APPLESS_MAIN(tst_ServerHandshake)
#include "tst_serverhandshake.moc"
