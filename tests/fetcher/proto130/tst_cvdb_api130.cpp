// The client library over the 13.0 allocator: its blocks count under the usage ids of the 13.0
// build (replies 77, the handle 78, notice texts 8).
#include "cv_init.h"
#include "cv_malloc130.h"
#include "cv_msg.h"
#include "cvdb_api_commands.h"
#include "cvdb_api_handle.h"
#include "cvdb_api_msg.h"

#include <QtTest>

// Each test reads the live block count of one allocator usage id through liveOf, makes one object,
// and checks that the count rose by one. Where the object is freed inside the test, it also checks
// that the count falls back. Every comparison is relative to the count taken just before, so
// blocks held by earlier code do not matter. frame wraps a payload in a message of the given type,
// and be32 writes 32-bit numbers for those payloads. cv_init runs once before all tests and
// cv_exit once after them.
class tst_cvdb_api130 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void handleCountsUnderItsId();
    void replyCountsUnderItsId();
    void noticeTextCountsAsString();
};

namespace {

u64 liveOf(cv_malloc_id_t id)
{
    u64 live = 0;
    // The null pointers skip the other two outputs; only the live count is read.
    cv_malloc_id_usage(id, nullptr, &live, nullptr);
    return live;
}

cv_msg_t *frame(u32 type, const QByteArray &payload)
{
    cv_msg_t *msg = cv_msg_new(type);
    cv_msg_put_bytes(msg, payload.constData(), unsigned(payload.size()));
    return msg;
}

QByteArray be32(u32 v)
{
    // The most significant byte comes first, so be32(7) gives the bytes 00 00 00 07.
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

} // namespace

void tst_cvdb_api130::initTestCase()
{
    QVERIFY(cv_init(0));
}

void tst_cvdb_api130::cleanupTestCase()
{
    cv_exit();
}

void tst_cvdb_api130::handleCountsUnderItsId()
{
    const u64 before = liveOf(CV_MALLOC_ID_CVDB_HANDLE);
    cvdb_api_handle_t *handle = cvdb_api_handle_new();
    QVERIFY(handle);
    QCOMPARE(liveOf(CV_MALLOC_ID_CVDB_HANDLE), before + 1);
    cvdb_api_handle_destroy(handle);
    QCOMPARE(liveOf(CV_MALLOC_ID_CVDB_HANDLE), before);
}

void tst_cvdb_api130::replyCountsUnderItsId()
{
    const u64 before = liveOf(CV_MALLOC_ID_CVDB_MSG);
    // The payload is the words 7 and 9, and the cid read back is 9, so the cid is taken from the
    // second word.
    cvdb_api_msg_t *reply = cvdb_api_msg_new(frame(0x20003, be32(7) + be32(9)), nullptr, nullptr);
    QVERIFY(reply);
    QCOMPARE(cvdb_api_msg_cid(reply), 9u);
    QCOMPARE(liveOf(CV_MALLOC_ID_CVDB_MSG), before + 1);
    cvdb_api_msg_destroy(reply);
    QCOMPARE(liveOf(CV_MALLOC_ID_CVDB_MSG), before);
}

void tst_cvdb_api130::noticeTextCountsAsString()
{
    cvdb_api_msg_t *reply =
        cvdb_api_msg_new(frame(0x20009, be32(8) + QByteArray("restart", 8)), nullptr, nullptr);
    QVERIFY(reply);
    // The baseline is taken after the reply is built, so only the returned reason string is
    // counted.
    const u64 before = liveOf(CV_MALLOC_ID_STRING);
    char *reason = cvdb_api_restarting_handle(reply);
    QVERIFY(reason);
    QCOMPARE(reason, "restart");
    QCOMPARE(liveOf(CV_MALLOC_ID_STRING), before + 1);
    // The reason string belongs to the caller and is given back through cv_free before the reply
    // is destroyed.
    cv_free(reason);
    cvdb_api_msg_destroy(reply);
}

QTEST_APPLESS_MAIN(tst_cvdb_api130)
#include "tst_cvdb_api130.moc"
