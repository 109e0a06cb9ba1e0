// RC4 against the known-answer vectors of RFC 6229 and in pieces against whole.
#include "verndal_rc4.h"

#include <QtTest>

class tst_verndal_rc4 : public QObject
{
    Q_OBJECT

private slots:
    void knownAnswers_data();
    void knownAnswers();
    void piecesGiveTheSameStream();
    void wipe();
};

void tst_verndal_rc4::knownAnswers_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("stream");
    const QByteArray k40 = "0102030405";
    const QByteArray k128 = "0102030405060708090a0b0c0d0e0f10";
    const QByteArray k192 = "c109163908ebe51debb46227c6cc8b37641910833222772a";
    QTest::newRow("40-bit key, offset 0") << k40 << 0 << QByteArray("b2396305f03dc027ccc3524a0a1118a8");
    QTest::newRow("40-bit key, offset 16") << k40 << 16 << QByteArray("6982944f18fc82d589c403a47a0d0919");
    QTest::newRow("40-bit key, offset 240") << k40 << 240 << QByteArray("28cb1132c96ce286421dcaadb8b69eae");
    QTest::newRow("40-bit key, offset 4096") << k40 << 4096 << QByteArray("ff25b58995996707e51fbdf08b34d875");
    QTest::newRow("128-bit key, offset 0") << k128 << 0 << QByteArray("9ac7cc9a609d1ef7b2932899cde41b97");
    QTest::newRow("128-bit key, offset 256") << k128 << 256 << QByteArray("d39d566bc6bce3010768151549f3873f");
    QTest::newRow("128-bit key, offset 4080") << k128 << 4080 << QByteArray("ff38265c1642c1abe8d3c2fe5e572bf8");
    QTest::newRow("192-bit key, offset 0") << k192 << 0 << QByteArray("54b64e6b5a20b5e2ec84593dc7989da7");
    QTest::newRow("192-bit key, offset 4096") << k192 << 4096 << QByteArray("e4dd2e98d6960fae0b43545456743391");
}

void tst_verndal_rc4::knownAnswers()
{
    QFETCH(QByteArray, key);
    QFETCH(int, offset);
    QFETCH(QByteArray, stream);
    const QByteArray k = QByteArray::fromHex(key);
    verndal_rc4_state_t state;
    verndal_rc4_init(reinterpret_cast<const u8 *>(k.constData()), (unsigned)k.size(), &state);
    QByteArray zeros(offset + 16, '\0');
    verndal_cipher_crypt(reinterpret_cast<u8 *>(zeros.data()), (size_t)zeros.size(), &state);
    QCOMPARE(zeros.mid(offset).toHex(), stream);
}

void tst_verndal_rc4::piecesGiveTheSameStream()
{
    const u8 key[] = { 1, 2, 3, 4, 5 };
    verndal_rc4_state_t whole, pieces;
    verndal_rc4_init(key, sizeof key, &whole);
    verndal_rc4_init(key, sizeof key, &pieces);
    QByteArray a(1000, 'x'), b(1000, 'x');
    verndal_cipher_crypt(reinterpret_cast<u8 *>(a.data()), 1000, &whole);
    verndal_cipher_crypt(reinterpret_cast<u8 *>(b.data()), 1, &pieces);
    verndal_cipher_crypt(reinterpret_cast<u8 *>(b.data()) + 1, 600, &pieces);
    verndal_cipher_crypt(reinterpret_cast<u8 *>(b.data()) + 601, 399, &pieces);
    QCOMPARE(b, a);
}

void tst_verndal_rc4::wipe()
{
    const u8 key[] = { 9 };
    verndal_rc4_state_t state;
    verndal_rc4_init(key, 1, &state);
    verndal_rc4_wipe(&state);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(&state), sizeof state),
             QByteArray(int(sizeof state), '\0'));
}

QTEST_APPLESS_MAIN(tst_verndal_rc4)
#include "tst_verndal_rc4.moc"
