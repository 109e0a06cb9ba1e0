// The RSA step: big-endian conversions, encryption checked against values computed apart from
// GMP and by decryption with the private exponent, and the conditions that must hold.
#include "cvdbtest_peer.h"
#include "cvdbtest_wire.h"
#include "../cvbase/cvtest_child.h"

#include "verndal_rsa.h"

#include "cv_init.h"

#include <QtTest>

namespace {

void setNumber(mpz_t n, const char *hex)
{
    mpz_set_str(n, hex, 16);
}

} // namespace

class tst_verndal_rsa : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(cv_init(0)); }
    void conversionRoundTrip_data();
    void conversionRoundTrip();
    void storeDropsHighBits();
    void encryptKnownAnswer();
    void encryptAgreesWithPrivateKey_data();
    void encryptAgreesWithPrivateKey();
    void keyNotSmallerThanModulus();
    void blockLongerThanKeyIsFatal();
};

void tst_verndal_rsa::conversionRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("one byte") << QByteArray::fromHex("a5");
    QTest::newRow("leading zeros") << QByteArray::fromHex("0000000102");
    QTest::newRow("128 bytes") << QByteArray(128, char(0xfe));
}

void tst_verndal_rsa::conversionRoundTrip()
{
    QFETCH(QByteArray, bytes);
    mpz_t n;
    mpz_init(n);
    verndal_io_loadmpz(n, reinterpret_cast<const u8 *>(bytes.constData()), unsigned(bytes.size() * 8));
    QByteArray back(bytes.size(), 'x');
    verndal_io_storempz(reinterpret_cast<u8 *>(back.data()), n, unsigned(bytes.size() * 8));
    QCOMPARE(back.toHex(), bytes.toHex());
    mpz_clear(n);
}

void tst_verndal_rsa::storeDropsHighBits()
{
    mpz_t n;
    mpz_init(n);
    setNumber(n, "123456");
    u8 out[2];
    verndal_io_storempz(out, n, 16);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(out), 2).toHex(), QByteArray("3456"));
    mpz_clear(n);
}

void tst_verndal_rsa::encryptKnownAnswer()
{
    // Computed with an unrelated big-number implementation: (0x0102...40)^65537 mod N.
    verndal_rsa_key_t key;
    verndal_rsa_key_init(&key);
    mpz_set_ui(key.e, 65537);
    setNumber(key.N, QByteArray("c5a3" + QByteArray("5a35a3").repeated(42)).constData());
    QCOMPARE(mpz_sizeinbase(key.N, 2), size_t(1024));
    u8 m[64];
    for (int i = 0; i < 64; ++i)
        m[i] = u8(i + 1);
    u8 out[128];
    QVERIFY(verndal_rsa_encrypt_block(out, m, 64, &key));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(out), 128).toHex(),
             QByteArray("63d9c82f8ce4a65845bbf5c2be655042f983b11497d409561ebef5ea68ecb152"
                        "77424e9aeac755a5ed9ebe1a448baa7923ac6087eb351a8412adbfc0d3895895"
                        "6742e5523d895f2f80807dbc4a4f17fdf94207e1d6803da5da6c9b3f3c2ec769"
                        "1aa5f45973f3c4248d72720564993b03621759d1ff3017969299190575ba1a0e"));
    verndal_rsa_key_clear(&key);
}

void tst_verndal_rsa::encryptAgreesWithPrivateKey_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("key 1") << 1u;
    QTest::newRow("key 2") << 2u;
    QTest::newRow("key 99") << 99u;
}

void tst_verndal_rsa::encryptAgreesWithPrivateKey()
{
    QFETCH(unsigned, seed);
    TestPeer peer(seed);
    const QByteArray pub = peer.publicKey();
    verndal_rsa_key_t key;
    verndal_rsa_key_init(&key);
    verndal_io_loadmpz(key.e, reinterpret_cast<const u8 *>(pub.constData()), 1024);
    verndal_io_loadmpz(key.N, reinterpret_cast<const u8 *>(pub.constData()) + 128, 1024);
    QByteArray m(64, '\0');
    for (int i = 0; i < 64; ++i)
        m[i] = char(quint8(seed * 13 + i * 29));
    u8 out[128];
    QVERIFY(verndal_rsa_encrypt_block(out, reinterpret_cast<const u8 *>(m.constData()), 64, &key));
    QCOMPARE(peer.decryptBlock(QByteArray(reinterpret_cast<char *>(out), 128)).right(64).toHex(),
             m.toHex());
    verndal_rsa_key_clear(&key);
}

void tst_verndal_rsa::keyNotSmallerThanModulus()
{
    verndal_rsa_key_t key;
    verndal_rsa_key_init(&key);
    mpz_set_ui(key.e, 3);
    mpz_set_ui(key.N, 1000);
    const u8 m[2] = { 0x03, 0xe8 }; // 1000
    u8 out[128] = { 7 };
    QVERIFY(!verndal_rsa_encrypt_block(out, m, 2, &key));
    QCOMPARE(out[0], u8(7));
    mpz_set_ui(key.N, 0);
    QVERIFY(!verndal_rsa_encrypt_block(out, m, 2, &key));
    verndal_rsa_key_clear(&key);
}

void tst_verndal_rsa::blockLongerThanKeyIsFatal()
{
    const CvChildResult result = cvRunInChild([] {
        cv_log_set_test_sink(logToStderr, nullptr);
        verndal_rsa_key_t key;
        verndal_rsa_key_init(&key);
        mpz_set_ui(key.N, 5);
        u8 data[129] = {};
        u8 out[128];
        verndal_rsa_encrypt_block(out, data, sizeof data, &key);
    });
    QVERIFY(result.abortedBySignal());
    QVERIFY2(result.errLines().first().contains(
                     QRegularExpression("^\\[\\w+:\\w+\\] CV-BUG at \\S*verndal_rsa\\.cpp:\\d+/"
                                        "verndal_rsa_encrypt_block\\(\\): len <= "
                                        "key->keylen/8  $")),
             qPrintable(result.errLines().first()));
}

QTEST_APPLESS_MAIN(tst_verndal_rsa)
#include "tst_verndal_rsa.moc"
