// The client handle: command ids, queued frames, the write and read pumps over the encrypted
// socket, and the decoding of every reply kind.
#include "cvdbtest_peer.h"
#include "cvdbtest_wire.h"

#include "cvdb_api_handle.h"

#include "cv_init.h"
#include "cv_malloc.h"
#include "verndal_random.h"

#include <QtTest>

#include <unistd.h>

namespace {

// A handle on an established socket to a test peer.
struct Connected
{
    TestPeer peer;
    verndal_socket_t sock = {};
    cvdb_api_handle_t *handle = nullptr;

    bool open()
    {
        if (!peer.open() || !verndal_socket_client_init(&sock, peer.client())
            || peer.handshake(&sock) != 1)
            return false;
        handle = cvdb_api_handle_new();
        cvdb_api_handle_set_socket(handle, &sock);
        return handle != nullptr;
    }
    ~Connected()
    {
        cvdb_api_handle_destroy(handle);
        verndal_socket_destroy(&sock);
    }
};

} // namespace

class tst_cvdb_api_handle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commandIds();
    void userName();
    void queueFrame();
    void fullOutputQueuesNothing();
    void decode_data();
    void decode();
    void longReason();
    void nullReply();
    void writeAndReadThroughTheSocket();
    void framesThatAreNoReplyAreSkipped();
    void peerClosed();
    void handleFailsWithoutMemory();
};

void tst_cvdb_api_handle::initTestCase()
{
    QVERIFY(cv_init(0));
    QVERIFY(verndal_random_open());
}

void tst_cvdb_api_handle::commandIds()
{
    cvdb_api_handle_t *handle = cvdb_api_handle_new();
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = cvdb_api_cmd_new(handle, 0x10104, 77, &cid);
    QCOMPARE(cid, 1u);
    QCOMPARE(payloadOf(msg), Wire().u32(77).u32(1).data());
    QCOMPARE(msg->type, 0x10104u);
    cv_msg_destroy(msg);
    handle->next_cid = 0xFFFFFFFF;
    cv_msg_destroy(cvdb_api_cmd_new(handle, 1, 0, &cid));
    QCOMPARE(cid, 0xFFFFFFFFu);
    cv_msg_destroy(cvdb_api_cmd_new(handle, 1, 0, &cid));
    QCOMPARE(cid, 1u);
    QVERIFY(!cvdb_api_cmd_new(nullptr, 1, 0, &cid));
    cvdb_api_handle_destroy(handle);
}

void tst_cvdb_api_handle::userName()
{
    cvdb_api_handle_t *handle = cvdb_api_handle_new();
    cvdb_api_handle_set_user(handle, QByteArray(40, 'u').constData());
    QCOMPARE(QByteArray(cvdb_api_handle_user(handle)), QByteArray(31, 'u'));
    cvdb_api_handle_set_user(handle, nullptr);
    QCOMPARE(QByteArray(cvdb_api_handle_user(handle)), QByteArray(31, 'u'));
    QVERIFY(!cvdb_api_handle_user(nullptr));
    cvdb_api_handle_destroy(handle);
}

void tst_cvdb_api_handle::queueFrame()
{
    cvdb_api_handle_t *handle = cvdb_api_handle_new();
    QVERIFY(!cvdb_api_handle_write_pending(handle));
    cv_msg_t *msg = msgWith(0x1A207, "abc");
    QVERIFY(cvdb_api_handle_queue(handle, msg));
    cv_msg_destroy(msg);
    QVERIFY(cvdb_api_handle_write_pending(handle));
    QByteArray queued(9, '\0');
    cv_ringbuf_read(handle->output, queued.data(), 9);
    QCOMPARE(queued, frameBytes(0x1A207, "abc"));
    cvdb_api_handle_destroy(handle);
}

void tst_cvdb_api_handle::fullOutputQueuesNothing()
{
    cvdb_api_handle_t *handle = cvdb_api_handle_new();
    cv_msg_t *big = msgWith(1, QByteArray(32768, 'b'));
    unsigned frames = 0;
    while (cvdb_api_handle_queue(handle, big))
        ++frames;
    QCOMPARE(frames, (0x4B00000u) / (32768 + 6));
    const unsigned used = cv_ringbuf_used(handle->output);
    cv_msg_destroy(big);
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = cvdb_api_cmd_new(handle, 0x1A207, 1, &cid);
    cv_msg_put_bytes(msg, QByteArray(cv_ringbuf_free_space(handle->output), 'x').constData(),
                     cv_ringbuf_free_space(handle->output) - 8);
    QCOMPARE(cvdb_api_cmd_send(handle, msg, cid), 0u);
    QCOMPARE(cv_ringbuf_used(handle->output), used);
    cvdb_api_handle_destroy(handle);
}

void tst_cvdb_api_handle::decode_data()
{
    QTest::addColumn<quint32>("wireType");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("kind");
    QTest::addColumn<quint32>("session");
    QTest::addColumn<quint32>("cid");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<int>("restAt");
    const QByteArray why = Wire().str("why");
    QTest::newRow("0x20001 auth") << 0x20001u << QByteArray("\x01", 1) << 0 << 0u << 0u << QByteArray() << 0;
    QTest::newRow("0x20002 broadcast commit") << 0x20002u << Wire().u32(5).u32(6).data() << 1 << 5u << 0u << QByteArray() << 4;
    QTest::newRow("0x20003 ok") << 0x20003u << Wire().u32(5).u32(6).data() << 2 << 5u << 6u << QByteArray() << 8;
    QTest::newRow("0x20004 error") << 0x20004u << Wire().u32(5).u32(6).bytes(why).data() << 3 << 5u << 6u << QByteArray("why") << 16;
    QTest::newRow("0x20005 critical") << 0x20005u << Wire().u32(5).u32(6).bytes(why).data() << 4 << 5u << 6u << QByteArray("why") << 16;
    QTest::newRow("0x20006 second error") << 0x20006u << Wire().u32(5).u32(6).bytes(why).data() << 5 << 5u << 6u << QByteArray("why") << 16;
    QTest::newRow("0x21000 data") << 0x21000u << Wire().u32(5).u32(6).u8(9).data() << 6 << 5u << 6u << QByteArray() << 8;
    QTest::newRow("0x20007 system information") << 0x20007u << Wire().u32(0x4080).data() << 7 << 0u << 0u << QByteArray() << 0;
    QTest::newRow("0x20008 session destroyed") << 0x20008u << Wire().u32(5).bytes(why).data() << 8 << 5u << 0u << QByteArray("why") << 12;
    QTest::newRow("0x20009 restarting") << 0x20009u << why << 9 << 0u << 0u << QByteArray() << 0;
    QTest::newRow("0x20010 reloading") << 0x20010u << why << 10 << 0u << 0u << QByteArray() << 0;
    QTest::newRow("0x20012 session detached") << 0x20012u << Wire().u32(5).bytes(why).data() << 11 << 5u << 0u << QByteArray("why") << 12;
    QTest::newRow("0x20011 is no reply") << 0x20011u << Wire().u32(5).data() << -1 << 0u << 0u << QByteArray() << 0;
    QTest::newRow("0x2000a is no reply") << 0x2000au << Wire().u32(5).data() << -1 << 0u << 0u << QByteArray() << 0;
    QTest::newRow("ok without its cid") << 0x20003u << Wire().u32(5).u16(6).data() << -1 << 0u << 0u << QByteArray() << 0;
    QTest::newRow("commit without its session") << 0x20002u << QByteArray("\0\0", 2) << -1 << 0u << 0u << QByteArray() << 0;
    QTest::newRow("error without its reason") << 0x20004u << Wire().u32(5).u32(6).data() << 3 << 5u << 6u << QByteArray() << 8;
    QTest::newRow("error, reason cut short") << 0x20004u << Wire().u32(5).u32(6).u32(10).bytes("abc").data() << 3 << 5u << 6u << QByteArray() << 15;
}

void tst_cvdb_api_handle::decode()
{
    QFETCH(quint32, wireType);
    QFETCH(QByteArray, payload);
    QFETCH(int, kind);
    QFETCH(quint32, session);
    QFETCH(quint32, cid);
    QFETCH(QByteArray, reason);
    QFETCH(int, restAt);
    ReportLog log;
    cvdb_api_msg_t *reply = replyWith(wireType, payload, &log);
    if (kind < 0) {
        QVERIFY(!reply);
        return;
    }
    QVERIFY(reply);
    QCOMPARE(int(cvdb_api_msg_type(reply)), kind);
    QCOMPARE(cvdb_api_msg_session(reply), session);
    QCOMPARE(cvdb_api_msg_cid(reply), cid);
    QCOMPARE(QByteArray(cvdb_api_msg_reason(reply)), reason);
    QCOMPARE(int(cvdb_api_msg_payload(reply)->read_pos), restAt);
    const bool reasonBroken = QByteArray(QTest::currentDataTag()).contains("reason");
    QCOMPARE(log.reports.size(), reasonBroken ? 1 : 0);
    if (reasonBroken)
        QCOMPARE(log.reports.first(), QByteArray("cvdb_api_msg_new msg.c"));
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_handle::longReason()
{
    const QByteArray text(600, 'r');
    cvdb_api_msg_t *reply = replyWith(0x20004, Wire().u32(1).u32(2).str(text).u32(0xABCD));
    QCOMPARE(QByteArray(reply->reason), text.left(511));
    u32 after = 0;
    QVERIFY(cv_msg_get_u32(reply->msg, &after));
    QCOMPARE(after, 0xABCDu);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_handle::nullReply()
{
    QCOMPARE(cvdb_api_msg_type(nullptr), u32(CVDB_API_MSG_TYPE_CRITICAL));
    QCOMPARE(cvdb_api_msg_session(nullptr), 0u);
    QCOMPARE(cvdb_api_msg_cid(nullptr), 0u);
    QVERIFY(!cvdb_api_msg_payload(nullptr));
    QVERIFY(!cvdb_api_msg_new(nullptr, nullptr, nullptr));
    cvdb_api_msg_destroy(nullptr);
}

void tst_cvdb_api_handle::writeAndReadThroughTheSocket()
{
    Connected c;
    QVERIFY(c.open());
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = cvdb_api_cmd_new(c.handle, 0x10104, 3, &cid);
    QCOMPARE(cvdb_api_cmd_send(c.handle, msg, cid), 1u);
    QVERIFY(cvdb_api_handle_write(c.handle));
    QVERIFY(!cvdb_api_handle_write_pending(c.handle));
    QCOMPARE(c.peer.receiveDecrypted(14), frameBytes(0x10104, Wire().u32(3).u32(1)));
    QVERIFY(!cvdb_api_handle_read_msg(c.handle));
    // Two replies in one piece and a third split across two receives.
    const QByteArray third = frameBytes(0x21000, Wire().u32(3).u32(1).u32(1001));
    c.peer.sendEncrypted(frameBytes(0x20003, Wire().u32(3).u32(1))
                         + frameBytes(0x20004, Wire().u32(3).u32(1).str("no")) + third.left(5));
    cvdb_api_msg_t *ok = cvdb_api_handle_read_msg(c.handle);
    cvdb_api_msg_t *error = cvdb_api_handle_read_msg(c.handle);
    QVERIFY(ok && error);
    QCOMPARE(cvdb_api_msg_type(ok), u32(CVDB_API_MSG_TYPE_OK));
    QCOMPARE(QByteArray(cvdb_api_msg_reason(error)), QByteArray("no"));
    QVERIFY(!cvdb_api_handle_read_msg(c.handle));
    c.peer.sendEncrypted(third.mid(5));
    cvdb_api_msg_t *data = cvdb_api_msg_new(c.handle);
    QVERIFY(data);
    QCOMPARE(cvdb_api_msg_type(data), u32(CVDB_API_MSG_TYPE_DATA));
    QCOMPARE(cvdb_api_handle_state(c.handle), int(CVDB_API_IO_OK));
    cvdb_api_msg_destroy(ok);
    cvdb_api_msg_destroy(error);
    cvdb_api_msg_destroy(data);
}

void tst_cvdb_api_handle::framesThatAreNoReplyAreSkipped()
{
    Connected c;
    QVERIFY(c.open());
    ReportLog log;
    cvdb_api_handle_set_error_callback(c.handle, &ReportLog::callback, &log);
    // An unknown type, a header cut short and a broken length ahead of a real reply: the reply
    // must not wait for more input.
    QByteArray broken = Wire().u32(0x21000).u16(0x8001).bytes(QByteArray(0x8001, '\0'));
    c.peer.sendEncrypted(frameBytes(0x20011, QByteArray(4, '\0'))
                         + frameBytes(0x20003, Wire().u32(1)) + broken
                         + frameBytes(0x20004, Wire().u32(1).u32(2).u32(100)));
    cvdb_api_msg_t *reply = cvdb_api_handle_read_msg(c.handle);
    QVERIFY(reply);
    QCOMPARE(cvdb_api_msg_cid(reply), 2u);
    QVERIFY(!reply->error_callback);
    QCOMPARE(log.reports, QList<QByteArray> { "cvdb_api_msg_new msg.c" });
    cvdb_api_msg_destroy(reply);
    QVERIFY(!cvdb_api_handle_read_msg(c.handle));
}

void tst_cvdb_api_handle::peerClosed()
{
    Connected c;
    QVERIFY(c.open());
    c.peer.sendEncrypted(frameBytes(0x20003, Wire().u32(1).u32(2)));
    c.peer.closeServer();
    cvdb_api_msg_t *reply = cvdb_api_handle_read_msg(c.handle);
    QVERIFY(reply);
    cvdb_api_msg_destroy(reply);
    QVERIFY(!cvdb_api_handle_read_msg(c.handle));
    QCOMPARE(cvdb_api_handle_state(c.handle), int(CVDB_API_IO_CLOSED));
    cv_msg_t *msg = msgWith(1, "x");
    QVERIFY(cvdb_api_handle_queue(c.handle, msg));
    cv_msg_destroy(msg);
    QVERIFY(!cvdb_api_handle_write(c.handle));
    QVERIFY(cvdb_api_handle_state(c.handle) == CVDB_API_IO_ERROR);
    QCOMPARE(cvdb_api_handle_errno(c.handle), EPIPE);
}

void tst_cvdb_api_handle::handleFailsWithoutMemory()
{
    u64 before = 0, bytes = 0;
    cv_malloc_usage_of("cvdb_api_handle_t", &before, &bytes);
    for (unsigned n = 1; n <= 3; ++n) {
        cv_malloc_test_fail_nth(n);
        cvdb_api_handle_t *handle = cvdb_api_handle_new();
        const bool fired = cv_malloc_test_fail_fired();
        cv_malloc_test_fail_nth(0);
        QCOMPARE(handle == nullptr, fired);
        cvdb_api_handle_destroy(handle);
    }
    u64 after = 0;
    cv_malloc_usage_of("cvdb_api_handle_t", &after, &bytes);
    QCOMPARE(after, before);
}

QTEST_APPLESS_MAIN(tst_cvdb_api_handle)
#include "tst_cvdb_api_handle.moc"
