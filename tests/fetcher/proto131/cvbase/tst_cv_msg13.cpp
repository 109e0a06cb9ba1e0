// The 13.x field-list reader: a field the message cannot supply leaves the caller's variable as
// it was.
#include "cv_init.h"
#include "cv_msg.h"

#include <QtTest>

#include <string.h>

class tst_cv_msg13 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void shortNumberLeavesDestination_data();
    void shortNumberLeavesDestination();
    void wholeFieldsAreRead();
    void shortBytesLeaveDestination();
    void string_data();
    void string();
};

namespace {

// Wraps the payload bytes in a new message for the reader. Each test frees it with cv_msg_destroy.
cv_msg_t *messageOf(const QByteArray &payload)
{
    cv_msg_t *msg = cv_msg_new(1);
    cv_msg_put_bytes(msg, payload.constData(), (unsigned)payload.size());
    return msg;
}

// Big-endian word. For example, 0x04050607 gives the bytes 04 05 06 07, and each char cast keeps
// only the low 8 bits of its shift.
QByteArray be32(u32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

} // namespace

void tst_cv_msg13::initTestCase()
{
    QVERIFY(cv_init(0));
}

void tst_cv_msg13::cleanupTestCase()
{
    cv_exit();
}

void tst_cv_msg13::shortNumberLeavesDestination_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("bytes");
    // Each row supplies one byte fewer than the width needs: 1 for u8, 2 for u16, 4 for u32 and
    // s32, and 8 for u64.
    QTest::newRow("u8 from 0 bytes") << int(CV_MSG_U8) << 0;
    QTest::newRow("u16 from 1 byte") << int(CV_MSG_U16) << 1;
    QTest::newRow("u32 from 3 bytes") << int(CV_MSG_U32) << 3;
    QTest::newRow("s32 from 3 bytes") << int(CV_MSG_S32) << 3;
    QTest::newRow("u64 from 7 bytes") << int(CV_MSG_U64) << 7;
}

void tst_cv_msg13::shortNumberLeavesDestination()
{
    QFETCH(int, code);
    QFETCH(int, bytes);
    cv_msg_t *msg = messageOf(QByteArray(bytes, '\x11'));
    // A sentinel that differs from the 0x11 fill, so a partial write into any of its bytes would
    // show.
    u64 value = 0xA5A5A5A5A5A5A5A5ull;
    QVERIFY(!cv_msg_get(msg, code, &value, CV_MSG_END));
    QCOMPARE(value, 0xA5A5A5A5A5A5A5A5ull);
    cv_msg_destroy(msg);
}

void tst_cv_msg13::wholeFieldsAreRead()
{
    // Layout: 01, then 02 03 read big-endian as 0x0203, then 04050607, then a length of 3 covering
    // "ab" and its NUL.
    cv_msg_t *msg = messageOf(QByteArray("\x01\x02\x03", 3) + be32(0x04050607) + be32(3)
                              + QByteArray("ab\0", 3));
    u8 a = 0;
    u16 b = 0;
    u32 c = 0;
    char text[8];
    QVERIFY(cv_msg_get(msg, CV_MSG_U8, &a, CV_MSG_U16, &b, CV_MSG_U32, &c, CV_MSG_STRING,
                       (unsigned)sizeof text, text, CV_MSG_END));
    QCOMPARE(a, u8(1));
    QCOMPARE(b, u16(0x0203));
    QCOMPARE(c, u32(0x04050607));
    QCOMPARE(text, "ab");
    cv_msg_destroy(msg);
}

void tst_cv_msg13::shortBytesLeaveDestination()
{
    cv_msg_t *msg = messageOf("abc");
    char dst[4] = {'w', 'x', 'y', 'z'};
    // Four bytes are asked for but three are present, so the call fails and leaves all of dst as
    // it was.
    QVERIFY(!cv_msg_get(msg, CV_MSG_BYTES, 4u, dst, CV_MSG_END));
    QCOMPARE(QByteArray(dst, 4), QByteArray("wxyz"));
    cv_msg_destroy(msg);
}

void tst_cv_msg13::string_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("result");
    // The destination of size 8 starts as "XXXXXXXX"; its last byte is always made NUL first.
    QTest::addColumn<QByteArray>("destination");
    // The rows expect the text to be copied when the bytes it needs for the destination, the
    // lesser of the length and 7, are present, even though the call still fails. Here 7 of 10 are
    // there; in the next row 5 are not, and in the row after, 3 of 5 are not.
    QTest::newRow("length 20, 10 bytes present")
        << be32(20) + QByteArray("0123456789") << false << QByteArray("0123456\0", 8);
    QTest::newRow("length 20, 5 bytes present")
        << be32(20) + QByteArray("01234") << false << QByteArray("XXXXXXX\0", 8);
    QTest::newRow("length 5, 3 bytes present")
        << be32(5) + QByteArray("abc") << false << QByteArray("XXXXXXX\0", 8);
    QTest::newRow("length 20, all present")
        << be32(20) + QByteArray(20, 'q') << true << QByteArray("qqqqqqq\0", 8);
    // A length of 4 copies "abc\0", and a NUL is written after it at index 4, so bytes 5 and 6
    // keep their X.
    QTest::newRow("length 4, all present")
        << be32(4) + QByteArray("abc\0", 4) << true << QByteArray("abc\0\0XX\0", 8);
    // A length word of 0 succeeds and only empties the string at dst[0].
    QTest::newRow("null string") << be32(0) << true << QByteArray("\0XXXXXX\0", 8);
    QTest::newRow("length cut at 2 bytes") << QByteArray("\0\0", 2) << false
                                           << QByteArray("XXXXXXX\0", 8);
}

void tst_cv_msg13::string()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, result);
    QFETCH(QByteArray, destination);
    cv_msg_t *msg = messageOf(payload);
    char dst[8];
    // The X fill makes every byte the reader leaves untouched visible in the comparison.
    memset(dst, 'X', sizeof dst);
    QCOMPARE(cv_msg_get(msg, CV_MSG_STRING, (unsigned)sizeof dst, dst, CV_MSG_END), result);
    QCOMPARE(QByteArray(dst, 8), destination);
    cv_msg_destroy(msg);
}

QTEST_APPLESS_MAIN(tst_cv_msg13)
#include "tst_cv_msg13.moc"
