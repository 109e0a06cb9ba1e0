// Message buffers: writers, readers, hostile counts, the frame readers and writer, the pool.
#include "cvtest_child.h"

#include "cv_init.h"
#include "cv_malloc.h"
#include "cv_msg.h"
#include "cv_ringbuf.h"

#include <QtTest>

#include <fcntl.h>
#include <string.h>

namespace {

QByteArray payload(const cv_msg_t *msg)
{
    return QByteArray(reinterpret_cast<const char *>(msg->data), msg->len);
}

cv_msg_t *messageWith(const QByteArray &bytes)
{
    cv_msg_t *msg = cv_msg_new(7);
    cv_msg_put_bytes(msg, bytes.constData(), (unsigned)bytes.size());
    return msg;
}

QByteArray frame(u32 type, const QByteArray &body, int announced = -1)
{
    const u32 len = announced < 0 ? (u32)body.size() : (u32)announced;
    QByteArray f;
    f.append(char(type >> 24)).append(char(type >> 16)).append(char(type >> 8)).append(char(type));
    f.append(char(len >> 8)).append(char(len));
    return f + body;
}

QByteArray be32(u32 v)
{
    return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v);
}

} // namespace

class tst_cv_msg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(cv_init(0)); }
    void newAndReset();
    void writersBigEndian();
    void fullPayload_data();
    void fullPayload();
    void stringThatDoesNotFit();
    void nullAndEmptyString();
    void readPastEnd();
    void getStrCut_data();
    void getStrCut();
    void hostileStringCounts_data();
    void hostileStringCounts();
    void wholeStringOfAnyLength();
    void variadicGet();
    void dupCopiesReadPosition();
    void frames_data();
    void frames();
    void brokenFrame();
    void readInto();
    void slimmed();
    void writeToDescriptor();
    void allocationFailure();
    void destroyNull();
    void pool();
};

void tst_cv_msg::newAndReset()
{
    cv_msg_t *msg = cv_msg_new(0x20001);
    QCOMPARE(msg->memid, u32(CV_MEMID_MSG));
    QCOMPARE(msg->type, u32(0x20001));
    QVERIFY(cv_msg_is_empty(msg));
    QCOMPARE(cv_msg_free_bytes(msg), 32768u);
    cv_msg_put_u8(msg, 1);
    cv_msg_reset(msg, 3);
    QCOMPARE(msg->type, u32(3));
    QVERIFY(cv_msg_is_empty(msg));
    cv_msg_destroy(msg);
}

void tst_cv_msg::writersBigEndian()
{
    cv_msg_t *msg = cv_msg_new(1);
    QVERIFY(cv_msg_put_u8(msg, 0x01));
    QVERIFY(cv_msg_put_u16(msg, 0x0203));
    QVERIFY(cv_msg_put_u32(msg, 0x04050607));
    QVERIFY(cv_msg_put_u64(msg, 0x08090a0b0c0d0e0full));
    QCOMPARE(payload(msg), QByteArray::fromHex("0102030405060708090a0b0c0d0e0f"));
    u8 a;
    u16 b;
    u32 c;
    u64 d;
    QVERIFY(cv_msg_get_u8(msg, &a) && cv_msg_get_u16(msg, &b) && cv_msg_get_u32(msg, &c)
            && cv_msg_get_u64(msg, &d));
    QCOMPARE(a, u8(1));
    QCOMPARE(b, u16(0x0203));
    QCOMPARE(c, u32(0x04050607));
    QCOMPARE(d, u64(0x08090a0b0c0d0e0full));
    cv_msg_destroy(msg);
}

void tst_cv_msg::fullPayload_data()
{
    QTest::addColumn<int>("prefill");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("fits");
    QTest::newRow("u8 into the last byte") << 32767 << 1 << true;
    QTest::newRow("u8 into a full message") << 32768 << 1 << false;
    QTest::newRow("u16 into 1 byte") << 32767 << 2 << false;
    QTest::newRow("u32 into the last 4 bytes") << 32764 << 4 << true;
    QTest::newRow("u32 into 3 bytes") << 32765 << 4 << false;
    QTest::newRow("u64 into the last 8 bytes") << 32760 << 8 << true;
    QTest::newRow("u64 into 7 bytes") << 32761 << 8 << false;
}

void tst_cv_msg::fullPayload()
{
    QFETCH(int, prefill);
    QFETCH(int, width);
    QFETCH(bool, fits);
    cv_msg_t *msg = cv_msg_new(1);
    QVERIFY(cv_msg_put_bytes(msg, QByteArray(prefill, 'p').constData(), (unsigned)prefill));
    bool ok = false;
    switch (width) {
    case 1: ok = cv_msg_put_u8(msg, 0xff); break;
    case 2: ok = cv_msg_put_u16(msg, 0xffff); break;
    case 4: ok = cv_msg_put_u32(msg, 0xffffffff); break;
    case 8: ok = cv_msg_put_u64(msg, ~0ull); break;
    }
    QCOMPARE(ok, fits);
    QCOMPARE((int)msg->len, fits ? prefill + width : prefill);
    cv_msg_get_bytes(msg, nullptr, (unsigned)prefill);
    u64 v = 1;
    switch (width) {
    case 1: { u8 x; ok = cv_msg_get_u8(msg, &x); v = x; break; }
    case 2: { u16 x; ok = cv_msg_get_u16(msg, &x); v = x; break; }
    case 4: { u32 x; ok = cv_msg_get_u32(msg, &x); v = x; break; }
    case 8: ok = cv_msg_get_u64(msg, &v); break;
    }
    QCOMPARE(ok, fits);
    QCOMPARE(v == 0, !fits);
    cv_msg_destroy(msg);
}

void tst_cv_msg::stringThatDoesNotFit()
{
    cv_msg_t *msg = cv_msg_new(1);
    cv_msg_put_bytes(msg, QByteArray(32768 - 14, 'p').constData(), 32768 - 14);
    // 4 + 10 characters + NUL needs 15 bytes; 14 are free.
    QCOMPARE(cv_msg_put_str(msg, "0123456789"), nullptr);
    QCOMPARE((int)msg->len, 32768 - 14);
    char *at = cv_msg_put_str(msg, "012345678");
    QVERIFY(at);
    QCOMPARE(at, "012345678");
    QCOMPARE((int)msg->len, 32768);
    cv_msg_destroy(msg);
}

void tst_cv_msg::nullAndEmptyString()
{
    cv_msg_t *msg = cv_msg_new(1);
    QCOMPARE(cv_msg_put_str(msg, nullptr), nullptr);
    QCOMPARE((int)msg->len, 4);
    cv_msg_put_str(msg, "");
    QCOMPARE(payload(msg), QByteArray::fromHex("000000000000000100"));
    char buf[8] = "garbage";
    QVERIFY(cv_msg_get_str(msg, buf, sizeof buf));
    QCOMPARE(buf, "");
    memcpy(buf, "garbage", 8);
    QVERIFY(cv_msg_get_str(msg, buf, sizeof buf));
    QCOMPARE(buf, "");
    cv_msg_destroy(msg);
}

void tst_cv_msg::readPastEnd()
{
    cv_msg_t *msg = messageWith(QByteArray::fromHex("0a0b0c"));
    u32 big = 5;
    QVERIFY(!cv_msg_get_u32(msg, &big));
    QCOMPARE(big, u32(0));
    QCOMPARE((int)msg->read_pos, 0);
    u16 small = 0;
    QVERIFY(cv_msg_get_u16(msg, &small));
    QCOMPARE(small, u16(0x0a0b));
    u8 bytes[4] = {1, 2, 3, 4};
    QVERIFY(!cv_msg_get_bytes(msg, bytes, 4));
    QCOMPARE(QByteArray((const char *)bytes, 4), QByteArray(4, '\0'));
    QVERIFY(cv_msg_get_u8(msg, nullptr));
    QCOMPARE(cv_msg_unread_bytes(msg), 0u);
    QVERIFY(!cv_msg_get_u8(nullptr, bytes));
    cv_msg_destroy(msg);
}

void tst_cv_msg::getStrCut_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("readPos");
    const QByteArray forty(40, 'a');
    QTest::newRow("40 characters into 32 bytes")
        << be32(41) + forty + '\0' << 32 << true << QByteArray(31, 'a') << 45;
    QTest::newRow("40 characters into 41 bytes")
        << be32(41) + forty + '\0' << 41 << true << forty << 45;
    QTest::newRow("40 characters, rest missing")
        << be32(41) + QByteArray(35, 'a') << 32 << false << QByteArray(31, 'a') << 35;
    QTest::newRow("count one past the payload")
        << be32(6) + QByteArray("abcd") + '\0' << 32 << false << QByteArray() << 4;
    QTest::newRow("no NUL on the wire") << be32(3) + QByteArray("abc") + "zz" << 32 << true
                                        << QByteArray("abc") << 7;
    QTest::newRow("buffer of 1 byte") << be32(4) + QByteArray("abc") + '\0' << 1 << true
                                      << QByteArray() << 8;
}

void tst_cv_msg::getStrCut()
{
    QFETCH(QByteArray, wire);
    QFETCH(int, size);
    QFETCH(bool, result);
    QFETCH(QByteArray, text);
    QFETCH(int, readPos);
    cv_msg_t *msg = messageWith(wire);
    QByteArray buf(size, 'x');
    QCOMPARE(cv_msg_get_str(msg, buf.data(), (unsigned)size), result);
    QCOMPARE(QByteArray(buf.constData()), text);
    QCOMPARE((int)msg->read_pos, readPos);
    cv_msg_destroy(msg);
}

void tst_cv_msg::hostileStringCounts_data()
{
    QTest::addColumn<u32>("count");
    QTest::newRow("length 0xffffffff") << 0xffffffffu;
    QTest::newRow("length 0xfffffffe") << 0xfffffffeu;
    QTest::newRow("length 0x80000000") << 0x80000000u;
    QTest::newRow("length 0x7fffffff") << 0x7fffffffu;
    QTest::newRow("length 32769") << 32769u;
    QTest::newRow("one past the payload") << 6u;
}

void tst_cv_msg::hostileStringCounts()
{
    QFETCH(u32, count);
    cv_msg_t *msg = messageWith(be32(count) + QByteArray("hello"));
    const char *text = "x";
    u32 len = 9;
    QVERIFY(!cv_msg_get_str_ref(msg, &text, &len));
    QCOMPARE(text, nullptr);
    QCOMPARE(len, 0u);
    QCOMPARE((int)msg->read_pos, 0);
    char *copy = nullptr;
    QVERIFY(!cv_msg_get_str_dup(msg, "tst-str", &copy, &len));
    QCOMPARE(copy, nullptr);
    QCOMPARE((int)msg->read_pos, 0);
    char buf[16];
    QVERIFY(!cv_msg_get_str(msg, buf, sizeof buf));
    QCOMPARE(buf, "");
    char big[64];
    QVERIFY(!cv_msg_get(msg, CV_MSG_STRING, (unsigned)sizeof big, big, CV_MSG_END));
    cv_msg_destroy(msg);
}

void tst_cv_msg::wholeStringOfAnyLength()
{
    cv_msg_t *msg = cv_msg_new(1);
    const QByteArray longText(30000, 'w');
    cv_msg_put_str(msg, longText.constData());
    cv_msg_put_str(msg, nullptr);
    cv_msg_put_str(msg, "");
    const char *text;
    u32 len;
    QVERIFY(cv_msg_get_str_ref(msg, &text, &len));
    QCOMPARE(QByteArray(text, (int)len), longText);
    QVERIFY(cv_msg_get_str_ref(msg, &text, &len));
    QCOMPARE(text, nullptr);
    QVERIFY(cv_msg_get_str_ref(msg, &text, &len));
    QCOMPARE(text, "");
    msg->read_pos = 0;
    char *copy = nullptr;
    QVERIFY(cv_msg_get_str_dup(msg, "tst-str", &copy, &len));
    QCOMPARE(QByteArray(copy), longText);
    cv_free(copy);
    cv_msg_destroy(msg);
}

void tst_cv_msg::variadicGet()
{
    cv_msg_t *msg = cv_msg_new(1);
    cv_msg_put_u8(msg, 0xfe);
    cv_msg_put_u16(msg, 0xfffe);
    cv_msg_put_u32(msg, 7);
    cv_msg_put_u64(msg, 1ull << 40);
    cv_msg_put_str(msg, "name");
    cv_msg_put_bytes(msg, "raw", 3);
    s8 a;
    s16 b;
    u32 c;
    s64 d;
    char name[8];
    char raw[3];
    QVERIFY(cv_msg_get(msg, CV_MSG_S8, &a, CV_MSG_S16, &b, 99, CV_MSG_U32, &c, CV_MSG_S64, &d,
                       CV_MSG_STRING, 8u, name, CV_MSG_BYTES, 3u, raw, CV_MSG_END));
    QCOMPARE(a, s8(-2));
    QCOMPARE(b, s16(-2));
    QCOMPARE(c, u32(7));
    QCOMPARE(d, s64(1) << 40);
    QCOMPARE(name, "name");
    QCOMPARE(QByteArray(raw, 3), QByteArray("raw"));
    u32 more = 5, untouched = 9;
    QVERIFY(!cv_msg_get(msg, CV_MSG_U32, &more, CV_MSG_U32, &untouched, CV_MSG_END));
    QCOMPARE(more, u32(0));
    QCOMPARE(untouched, u32(9));
    cv_msg_destroy(msg);
}

void tst_cv_msg::dupCopiesReadPosition()
{
    cv_msg_t *msg = messageWith("abcdef");
    cv_msg_get_bytes(msg, nullptr, 2);
    cv_msg_t *copy = cv_msg_dup(msg);
    QCOMPARE(copy->type, msg->type);
    QCOMPARE(payload(copy), QByteArray("abcdef"));
    QCOMPARE((int)copy->read_pos, 2);
    cv_msg_destroy(copy);
    cv_msg_destroy(msg);
}

void tst_cv_msg::frames_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<bool>("complete");
    QTest::newRow("5 bytes") << QByteArray::fromHex("0002000100") << false;
    QTest::newRow("header and part of the payload") << frame(0x20001, "abcdef").left(9) << false;
    QTest::newRow("whole frame") << frame(0x20001, "abcdef") << true;
    QTest::newRow("empty payload") << frame(0x21000, "") << true;
    QTest::newRow("32768 bytes") << frame(0x21000, QByteArray(32768, 'z')) << true;
}

void tst_cv_msg::frames()
{
    QFETCH(QByteArray, stream);
    QFETCH(bool, complete);
    cv_ringbuf_t *rb = cv_ringbuf_new(0);
    cv_ringbuf_write(rb, stream.constData(), (unsigned)stream.size());
    QCOMPARE(cv_msg_available(rb), complete);
    cv_msg_t *msg = cv_msg_read_msg(rb);
    QCOMPARE(msg != nullptr, complete);
    if (complete) {
        QCOMPARE(frame(msg->type, payload(msg)), stream);
        QCOMPARE((int)msg->read_pos, 0);
        QCOMPARE(cv_ringbuf_used(rb), 0u);
    } else {
        QCOMPARE(cv_ringbuf_used(rb), (unsigned)stream.size());
    }
    cv_msg_destroy(msg);
    cv_ringbuf_destroy(rb);
}

void tst_cv_msg::brokenFrame()
{
    cv_ringbuf_t *rb = cv_ringbuf_new(0);
    const QByteArray broken = frame(1, QByteArray(32769, 'b'));
    cv_ringbuf_write(rb, broken.constData(), 100);
    bool isBroken = false;
    CvLogCapture log;
    QCOMPARE(_cv_msg_read_msg(rb, &isBroken), nullptr);
    QVERIFY(isBroken);
    QCOMPARE(log.lines, QStringList{"[General:Warning] Totally broken message - size = 32769"});
    QCOMPARE(cv_ringbuf_used(rb), 100u);
    cv_ringbuf_write(rb, broken.constData() + 100, (unsigned)broken.size() - 100);
    const QByteArray next = frame(2, "ok");
    cv_ringbuf_write(rb, next.constData(), (unsigned)next.size());
    QCOMPARE(_cv_msg_read_msg(rb, nullptr), nullptr);
    QCOMPARE(cv_ringbuf_used(rb), (unsigned)next.size());
    cv_msg_t *msg = cv_msg_read_msg(rb);
    QCOMPARE(payload(msg), QByteArray("ok"));
    cv_msg_destroy(msg);
    cv_ringbuf_destroy(rb);
}

void tst_cv_msg::readInto()
{
    cv_ringbuf_t *rb = cv_ringbuf_new(0);
    const QByteArray f = frame(9, "xyz");
    cv_ringbuf_write(rb, f.constData(), (unsigned)f.size());
    QScopedPointer<cv_msg_t> own(new cv_msg_t);
    own->memid = 0;
    own->read_pos = 2;
    QVERIFY(cv_msg_read_msg_into(rb, own.data()));
    QCOMPARE(own->memid, u32(CV_MEMID_MSG));
    QCOMPARE(own->type, u32(9));
    QCOMPARE(payload(own.data()), QByteArray("xyz"));
    QCOMPARE((int)own->read_pos, 0);
    QVERIFY(!cv_msg_read_msg_into(rb, own.data()));
    cv_ringbuf_destroy(rb);
}

void tst_cv_msg::slimmed()
{
    cv_ringbuf_t *rb = cv_ringbuf_new(0);
    const QByteArray f = frame(4, "slim");
    cv_ringbuf_write(rb, f.constData(), (unsigned)f.size());
    u64 before = 0, after = 0;
    cv_malloc_usage_of("cv_msg_t", nullptr, &before);
    cv_msg_t *msg = cv_msg_read_msg_slimmed(rb);
    cv_malloc_usage_of("cv_msg_t", nullptr, &after);
    QCOMPARE(after - before, u64(offsetof(cv_msg_t, data) + 4 + CV_MALLOC_OVERHEAD));
    char text[5] = {};
    QVERIFY(cv_msg_get_bytes(msg, text, 4));
    QCOMPARE(text, "slim");
    cv_msg_destroy(msg);
    cv_ringbuf_destroy(rb);
}

void tst_cv_msg::writeToDescriptor()
{
    int fds[2];
    QCOMPARE(pipe(fds), 0);
    cv_msg_t *msg = messageWith("payload");
    msg->type = 0x10203;
    QVERIFY(cv_msg_write_fd(fds[1], msg));
    char buf[64];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    QCOMPARE(QByteArray(buf, (int)n), frame(0x10203, "payload"));
    close(fds[0]);
    close(fds[1]);
    QCOMPARE(_cv_msg_write_full(-1, "x", 1), ssize_t(-1));
    cv_msg_destroy(msg);
}

void tst_cv_msg::allocationFailure()
{
    cv_ringbuf_t *rb = cv_ringbuf_new(0);
    const QByteArray f = frame(9, "xyz");
    cv_ringbuf_write(rb, f.constData(), (unsigned)f.size());
    cv_malloc_test_fail_nth(1);
    QCOMPARE(cv_msg_read_msg(rb), nullptr);
    QCOMPARE(cv_ringbuf_used(rb), (unsigned)f.size());
    cv_msg_t *msg = messageWith("abc");
    cv_msg_get_u8(msg, nullptr);
    cv_malloc_test_fail_nth(1);
    QCOMPARE(cv_msg_dup(msg), nullptr);
    cv_msg_t *str = messageWith(be32(2) + QByteArray("a", 2));
    char *copy = nullptr;
    u32 len;
    cv_malloc_test_fail_nth(1);
    QVERIFY(!cv_msg_get_str_dup(str, "tst-str", &copy, &len));
    QCOMPARE((int)str->read_pos, 0);
    cv_malloc_test_fail_nth(0);
    cv_msg_destroy(str);
    cv_msg_destroy(msg);
    cv_ringbuf_destroy(rb);
}

void tst_cv_msg::destroyNull()
{
    cv_msg_destroy(nullptr);
}

void tst_cv_msg::pool()
{
    const CvChildResult r = cvRunInChild([] {
        cv_log_set_stderr_level(CV_LOG_ERROR);
        // The child inherits a library started without the pool.
        if (!cv_init(CV_INIT_MSG_POOL))
            _exit(10);
        QList<cv_msg_t *> taken;
        while (cv_msg_t *m = cv_msg_new(1))
            taken << m;
        if (taken.size() != CV_MSG_POOL_SIZE)
            _exit(11);
        cv_msg_destroy(taken.takeFirst());
        cv_msg_t *again = cv_msg_new(2);
        if (!again || again->memid != CV_MEMID_MSG)
            _exit(12);
        taken << again;
        for (cv_msg_t *m : taken)
            cv_msg_destroy(m);
        // A second destroy finds the message marked free.
        cv_msg_destroy(again);
        cv_msg_pool_exit();
        _exit(0);
    });
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.errLines();
    QVERIFY2(!lines.isEmpty(), r.err.constData());
    QVERIFY2(QRegularExpression("^\\[General:Error\\] MEMID mismatch: 12346 was not 12345 for CV_MEMID_MSG "
                                "check \\[cv_msg_destroy:cv_msg\\.cpp/\\d+\\] on 0x[0-9a-f]+$")
                 .match(lines.last())
                 .hasMatch(),
             r.err.constData());
}

QTEST_APPLESS_MAIN(tst_cv_msg)
#include "tst_cv_msg.moc"
