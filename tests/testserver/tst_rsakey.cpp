#include "crypto/rsakey.h"
#include "rawclient.h"

#include <QCryptographicHash>
#include <QtTest>

using CVTestServer::RsaKey;

class tst_RsaKey : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameSeedSameKey();
    void publicKeyLayout();
    void fingerprintHashesPublicKey();
    void decryptsClientKey_data();
    void decryptsClientKey();
    void rejectsBlock_data();
    void rejectsBlock();

private:
    RsaKey m_key;
};

void tst_RsaKey::initTestCase()
{
    m_key.generate(42);
}

void tst_RsaKey::sameSeedSameKey()
{
    RsaKey again;
    again.generate(42);
    QCOMPARE(again.publicKey(), m_key.publicKey());
    RsaKey other;
    other.generate(43);
    QVERIFY(other.publicKey() != m_key.publicKey());
    RsaKey random1;
    RsaKey random2;
    random1.generateRandom();
    random2.generateRandom();
    QVERIFY(random1.publicKey() != random2.publicKey());
}

void tst_RsaKey::publicKeyLayout()
{
    const QByteArray key = m_key.publicKey();
    QCOMPARE(key.size(), 256);
    // e = 65537 in 128 big-endian bytes, then a modulus of exactly 1024 bits.
    QCOMPARE(key.left(128), QByteArray(125, '\0') + QByteArray::fromHex("010001"));
    QVERIFY(quint8(key.at(128)) & 0x80);
    QVERIFY(quint8(key.at(255)) & 0x01);
}

void tst_RsaKey::fingerprintHashesPublicKey()
{
    const QByteArray expected =
            QCryptographicHash::hash(m_key.publicKey(), QCryptographicHash::Sha256).toHex();
    QCOMPARE(m_key.fingerprint(), expected);
    QCOMPARE(m_key.fingerprint().size(), 64);
}

void tst_RsaKey::decryptsClientKey_data()
{
    QTest::addColumn<QByteArray>("clientKey");

    QTest::newRow("all bits set") << QByteArray(64, '\xff');
    QTest::newRow("leading zero bytes") << QByteArray(10, '\0') + QByteArray(54, '\x77');
    QTest::newRow("one") << QByteArray(63, '\0') + QByteArray(1, '\x01');
    QTest::newRow("zero") << QByteArray(64, '\0');
    QByteArray random(64, '\0');
    for (char &c : random)
        c = char(QRandomGenerator::global()->bounded(256));
    QTest::newRow("random") << random;
}

void tst_RsaKey::decryptsClientKey()
{
    QFETCH(QByteArray, clientKey);

    const QByteArray block = Raw::rsaEncrypt(m_key.publicKey(), clientKey);
    QByteArray decrypted;
    QVERIFY(m_key.decryptStreamKey(block, &decrypted));
    QCOMPARE(decrypted.toHex(), clientKey.toHex());
}

void tst_RsaKey::rejectsBlock_data()
{
    QTest::addColumn<QByteArray>("block");

    QTest::newRow("N itself") << m_key.publicKey().mid(128);
    QTest::newRow("all bits set") << QByteArray(128, '\xff');
    QTest::newRow("127 bytes") << QByteArray(127, '\x01');
    // 2^512 needs 65 bytes: more than a stream key.
    const QByteArray tooLong = QByteArray(1, '\x01') + QByteArray(64, '\0');
    QTest::newRow("plain number of 513 bits") << Raw::rsaEncrypt(m_key.publicKey(), tooLong);
}

void tst_RsaKey::rejectsBlock()
{
    QFETCH(QByteArray, block);

    QByteArray decrypted("untouched");
    QVERIFY(!m_key.decryptStreamKey(block, &decrypted));
    QCOMPARE(decrypted, QByteArray("untouched"));
}

QTEST_APPLESS_MAIN(tst_RsaKey)
#include "tst_rsakey.moc"
