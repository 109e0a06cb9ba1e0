#include "crypto/rc4.h"

#include <QtTest>

using CVTestServer::Rc4;

class tst_Rc4 : public QObject
{
    Q_OBJECT

private slots:
    void keystream_data();
    void keystream();
    void knownCiphertext_data();
    void knownCiphertext();
    void piecesMatchOneRun();
};

void tst_Rc4::keystream_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("expected");

    // RFC 6229, section 2.
    const QByteArray key40 = QByteArray::fromHex("0102030405");
    QTest::newRow("40-bit key, offset 0") << key40 << 0
            << QByteArray::fromHex("b2396305f03dc027ccc3524a0a1118a8");
    QTest::newRow("40-bit key, offset 16") << key40 << 16
            << QByteArray::fromHex("6982944f18fc82d589c403a47a0d0919");
    QTest::newRow("40-bit key, offset 240") << key40 << 240
            << QByteArray::fromHex("28cb1132c96ce286421dcaadb8b69eae");
    QTest::newRow("40-bit key, offset 4096") << key40 << 4096
            << QByteArray::fromHex("ff25b58995996707e51fbdf08b34d875");
    const QByteArray key256 = QByteArray::fromHex(
            "0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20");
    QTest::newRow("256-bit key, offset 0") << key256 << 0
            << QByteArray::fromHex("eaa6bd25880bf93d3f5d1e4ca2611d91");
    QTest::newRow("256-bit key, offset 4080") << key256 << 4080
            << QByteArray::fromHex("a13a7c79c7e119b5ab0296ab28c300b9");
}

void tst_Rc4::keystream()
{
    QFETCH(QByteArray, key);
    QFETCH(int, offset);
    QFETCH(QByteArray, expected);

    Rc4 cipher(key);
    const QByteArray stream = cipher.apply(QByteArray(offset + expected.size(), '\0'));
    QCOMPARE(stream.mid(offset).toHex(), expected.toHex());
}

void tst_Rc4::knownCiphertext_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("Key") << QByteArray("Key") << QByteArray("Plaintext")
                         << QByteArray::fromHex("bbf316e8d940af0ad3");
    QTest::newRow("Secret") << QByteArray("Secret") << QByteArray("Attack at dawn")
                            << QByteArray::fromHex("45a01f645fc35b383552544b9bf5");
}

void tst_Rc4::knownCiphertext()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, expected);

    Rc4 encrypt(key);
    const QByteArray cipherText = encrypt.apply(plain);
    QCOMPARE(cipherText.toHex(), expected.toHex());
    Rc4 decrypt(key);
    QCOMPARE(decrypt.apply(cipherText), plain);
}

// A connection's stream goes on across frames: encrypting in pieces must equal one run.
void tst_Rc4::piecesMatchOneRun()
{
    const QByteArray key(64, '\x5a');
    const QByteArray plain = QByteArray("frame one") + QByteArray(700, 'x') + "frame two";
    Rc4 whole(key);
    Rc4 pieces(key);
    const QByteArray expected = whole.apply(plain);
    QByteArray result;
    for (int offset = 0; offset < plain.size(); offset += 97)
        result += pieces.apply(plain.mid(offset, 97));
    QCOMPARE(result, expected);
}

QTEST_APPLESS_MAIN(tst_Rc4)
#include "tst_rc4.moc"
