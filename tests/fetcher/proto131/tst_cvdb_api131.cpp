// The client library of the 13.1 build (cvdb131) where it differs from the base revision: a
// broadcast commit carries a reason text in place of a commit id, begin and commit replies carry
// no commit id, the second resource command; and what it shares with the base that a 13.1 server
// relies on: the log-in reply of two permission words and the session request's flag byte.
#include "cvdbtest_wire.h"

#include "cvdb_api_commands.h"
#include "cvdb_api_msg.h"

#include "cv_init.h"

#include <QtTest>

class tst_cvdb_api131 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void broadcastReason_data();
    void broadcastReason();
    void noCommitIds();
    void authReply_data();
    void authReply();
    void sessionNewFlagByte();
    void resourceCommand2();
};

void tst_cvdb_api131::initTestCase()
{
    QVERIFY(cv_init(0));
    QVERIFY(!cvdb_api_commit_ids);
}

void tst_cvdb_api131::broadcastReason_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<bool>("fault");

    QTest::newRow("reason \"New data\"") << Wire().u32(7).str("New data").data()
                                         << QByteArray("New data") << false;
    QTest::newRow("600 characters") << Wire().u32(7).str(QByteArray(600, 'r')).data()
                                    << QByteArray(511, 'r') << false;
    QTest::newRow("length 0") << Wire().u32(7).u32(0).data() << QByteArray() << false;
    // A notice without a reason is a form of its own, not a short one.
    QTest::newRow("no reason") << Wire().u32(7).data() << QByteArray() << false;
    QTest::newRow("reason cut short") << Wire().u32(7).u32(20).bytes("short").data()
                                      << QByteArray() << true;
}

// The session id as sent, command id 0, the reason; a whole reason is consumed whole.
void tst_cvdb_api131::broadcastReason()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, reason);
    QFETCH(bool, fault);

    cvdb_api_msg_t *notice = replyWith(0x20002, payload);
    QVERIFY(notice);
    QCOMPARE(cvdb_api_msg_has_fault(notice), fault);
    QCOMPARE(cvdb_api_msg_type(notice), u32(CVDB_API_MSG_TYPE_BCAST_COMMIT));
    QCOMPARE(cvdb_api_msg_session(notice), 7u);
    QCOMPARE(cvdb_api_msg_cid(notice), 0u);
    QCOMPARE(QByteArray(cvdb_api_msg_reason(notice)), reason);
    if (!reason.isEmpty())
        QCOMPARE(cvdb_api_msg_payload(notice)->read_pos, cvdb_api_msg_payload(notice)->len);
    cv_commitid_t commit;
    QVERIFY(!cvdb_api_bcast_commit_handle(notice, &commit));
    QCOMPARE(commit.seqno, u64(0));
    cvdb_api_msg_destroy(notice);
}

// A data reply of a begin or a commit is read for no commit id.
void tst_cvdb_api131::noCommitIds()
{
    cvdb_api_msg_t *data = dataReply(Wire().u64(5).u64(6).data());
    cv_commitid_t commit;
    commit.seqno = 99;
    QVERIFY(!cvdb_api_transaction_begin_handle(data, &commit));
    QCOMPARE(commit.seqno, u64(0));
    QVERIFY(!cvdb_api_transaction_commit_handle(data, &commit));
    QCOMPARE(cvdb_api_msg_payload(data)->read_pos, u16(8));
    cvdb_api_msg_destroy(data);
}

void tst_cvdb_api131::authReply_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("ok");

    QTest::addColumn<u64>("second");

    QTest::newRow("17 bytes, ok 1") << Wire().u8(1).u64(0xff).u64(0x0f).data() << true << u64(0x0f);
    // The words may be missing: each reads 0, and that is no fault of the reply.
    QTest::newRow("9 bytes, ok 1") << Wire().u8(1).u64(0xff).data() << true << u64(0);
    QTest::newRow("ok 0") << Wire().u8(0).data() << false << u64(0);
    QTest::newRow("no ok byte") << QByteArray() << false << u64(0);
}

void tst_cvdb_api131::authReply()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, ok);
    QFETCH(u64, second);

    cvdb_api_msg_t *reply = replyWith(0x20001, payload);
    cvdb_api_auth_info_t info {};
    QCOMPARE(cvdb_api_auth_handle(reply, &info), ok);
    if (ok) {
        QVERIFY(!cvdb_api_msg_has_fault(reply));
        QCOMPARE(info.permissions1, u64(0xff));
        QCOMPARE(info.permissions2, second);
        QCOMPARE(info.permissions3, u64(0));
        QCOMPARE(info.extra, 0u);
    }
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api131::sessionNewFlagByte()
{
    cvdb_api_handle_t *handle = cvdb_api_handle_new();
    QCOMPARE(cvdb_api_session_new(handle), 1u);
    QCOMPARE(queuedFrames(handle),
             QList<QByteArray> { frameBytes(0x10101, Wire().u32(0).u32(1).u8(0).data()) });
    cvdb_api_handle_destroy(handle);
}

void tst_cvdb_api131::resourceCommand2()
{
    cvdb_api_handle_t *handle = cvdb_api_handle_new();
    QCOMPARE(cvdb_api_resource_cmd2(handle, 0), 0u);
    QCOMPARE(cvdb_api_resource_cmd2(nullptr, 5), 0u);
    QCOMPARE(cvdb_api_resource_cmd2(handle, 5), 1u);
    QCOMPARE(queuedFrames(handle),
             QList<QByteArray> { frameBytes(0x19302, Wire().u32(5).u32(1).data()) });
    cvdb_api_handle_destroy(handle);
}

QTEST_GUILESS_MAIN(tst_cvdb_api131)
#include "tst_cvdb_api131.moc"
