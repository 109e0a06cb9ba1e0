// Log-in, sessions, transactions, notices and the version word of the base revision.
#include "cvdbtest_wire.h"
#include "../cvbase/cvtest_child.h"

#include "cvdb_api_commands.h"
#include "cvdb_api_version.h"

#include "cv_init.h"
#include "cv_malloc.h"

#include <QtTest>

namespace {

QByteArray commitId(quint64 seq, const QByteArray &log)
{
    return Wire().u64(seq).u64(1700000000000ull).str("sys").str(log);
}

} // namespace

class tst_cvdb_api_commands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(cv_init(0)); }
    void init() { m_handle = cvdb_api_handle_new(); }
    void cleanup() { cvdb_api_handle_destroy(m_handle); }

    void authFrame();
    void authReply_data();
    void authReply();
    void builders_data();
    void builders();
    void sessionIdFromDataReply();
    void diagnosticTexts();
    void commitIds();
    void commitIdOfAnotherReplyIsFatal();
    void systemInformation();
    void noticeReasons_data();
    void noticeReasons();
    void versionWord_data();
    void versionWord();
    void nothingQueuedWithoutHandle();

private:
    cvdb_api_handle_t *m_handle = nullptr;
};

void tst_cvdb_api_commands::authFrame()
{
    QVERIFY(cvdb_api_auth(m_handle, "tester", "secret"));
    QCOMPARE(queuedFrames(m_handle),
             QList<QByteArray> { frameBytes(0x10001, Wire().str("tester").str("secret")) });
    QCOMPARE(QByteArray(cvdb_api_handle_user(m_handle)), QByteArray("tester"));
}

void tst_cvdb_api_commands::authReply_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QList<quint64>>("words");
    QTest::newRow("full reply") << Wire().u8(1).u64(0xFF).u64(0x0F).u64(1).u32(2).data() << true
                                << QList<quint64> { 0xFF, 0x0F, 1, 2 };
    QTest::newRow("one byte 1") << QByteArray("\x01", 1) << true << QList<quint64> { 0, 0, 0, 0 };
    // A 14.0 server's reply ends after the second permission word.
    QTest::newRow("two words") << Wire().u8(1).u64(0xFF).u64(0x0F).data() << true
                               << QList<quint64> { 0xFF, 0x0F, 0, 0 };
    QTest::newRow("one word") << Wire().u8(1).u64(0xFF).data() << true
                              << QList<quint64> { 0xFF, 0, 0, 0 };
    QTest::newRow("refused") << Wire().u8(0).u64(5).data() << false << QList<quint64>();
    QTest::newRow("empty") << QByteArray() << false << QList<quint64>();
}

void tst_cvdb_api_commands::authReply()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, accepted);
    QFETCH(QList<quint64>, words);
    cvdb_api_msg_t *reply = replyWith(0x20001, payload);
    cvdb_api_auth_info_t info;
    memset(&info, 0x5A, sizeof info);
    QCOMPARE(cvdb_api_auth_handle(reply, &info), accepted);
    if (accepted) {
        QCOMPARE(QList<quint64>({ info.permissions1, info.permissions2, info.permissions3,
                                  info.extra }), words);
    } else {
        QCOMPARE(info.permissions1, 0x5A5A5A5A5A5A5A5Aull);
    }
    cvdb_api_msg_destroy(reply);
    cvdb_api_msg_t *ok = replyWith(0x20003, Wire().u32(1).u32(1).u8(1));
    QVERIFY(!cvdb_api_auth_handle(ok, &info));
    cvdb_api_msg_destroy(ok);
}

void tst_cvdb_api_commands::builders_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("session new, one byte 0") << 0 << frameBytes(0x10101, Wire().u32(0).u32(1).u8(0));
    QTest::newRow("session destroy 1005") << 1 << frameBytes(0x10102, Wire().u32(0).u32(1).u32(1005));
    QTest::newRow("session version") << 2 << frameBytes(0x10104, Wire().u32(1005).u32(1));
    QTest::newRow("session diag") << 3 << frameBytes(0x10105, Wire().u32(1005).u32(1));
    QTest::newRow("begin kind 10") << 4 << frameBytes(0x10201, Wire().u32(1005).u32(1).u32(10).u8(0));
    QTest::newRow("begin kind 5 flag 1") << 5 << frameBytes(0x10201, Wire().u32(1005).u32(1).u32(5).u8(1));
    QTest::newRow("commit with message") << 6 << frameBytes(0x10202, Wire().u32(1005).u32(1).str("done"));
    QTest::newRow("commit, null message") << 7 << frameBytes(0x10202, Wire().u32(1005).u32(1).nullStr());
    QTest::newRow("rollback") << 8 << frameBytes(0x10203, Wire().u32(1005).u32(1));
}

void tst_cvdb_api_commands::builders()
{
    QFETCH(int, which);
    QFETCH(QByteArray, frame);
    const cvdb_api_session_t s = 1005;
    cvdb_api_msg_cid_t cid = 0;
    switch (which) {
    case 0: cid = cvdb_api_session_new(m_handle); break;
    case 1: cid = cvdb_api_session_destroy(m_handle, s); break;
    case 2: cid = cvdb_api_session_version(m_handle, s); break;
    case 3: cid = cvdb_api_session_diag(m_handle, s); break;
    case 4: cid = cvdb_api_transaction_begin(m_handle, s, 10); break;
    case 5: cid = cvdb_api_transaction_begin_ex(m_handle, s, 5, 1); break;
    case 6: cid = cvdb_api_transaction_commit(m_handle, s, "done"); break;
    case 7: cid = cvdb_api_transaction_commit(m_handle, s, nullptr); break;
    case 8: cid = cvdb_api_transaction_rollback(m_handle, s); break;
    }
    QCOMPARE(cid, 1u);
    QCOMPARE(queuedFrames(m_handle), QList<QByteArray> { frame });
}

void tst_cvdb_api_commands::sessionIdFromDataReply()
{
    cvdb_api_msg_t *data = dataReply(Wire().u32(1001));
    QCOMPARE(cvdb_api_msg_data_u32(data), 1001u);
    QCOMPARE(cvdb_api_msg_data_u32(data), 0u);
    cvdb_api_msg_destroy(data);
    cvdb_api_msg_t *ok = replyWith(0x20003, Wire().u32(0).u32(1).u32(1001));
    QCOMPARE(cvdb_api_msg_data_u32(ok), 0u);
    cvdb_api_msg_destroy(ok);
}

void tst_cvdb_api_commands::diagnosticTexts()
{
    cvdb_api_msg_t *reply = dataReply(Wire().str(QByteArray(10, 'a')).str(QByteArray(300, 'b')).str(""));
    cv_list_t *earlier = cv_list_append(CV_LIST_ID_GENERIC, nullptr, nullptr);
    cv_list_t *list = cvdb_api_session_diag_handle(reply, earlier);
    QCOMPARE(list, earlier);
    QCOMPARE(cv_list_length(list), 4u);
    QCOMPARE(QByteArray(static_cast<char *>(list->next->data)), QByteArray(10, 'a'));
    QCOMPARE(QByteArray(static_cast<char *>(list->next->next->data)), QByteArray(254, 'b'));
    QCOMPARE(QByteArray(static_cast<char *>(list->next->next->next->data)), QByteArray());
    cv_list_free_full(list);
    cvdb_api_msg_destroy(reply);
    cvdb_api_msg_t *ok = replyWith(0x20003, Wire().u32(0).u32(1).str("x"));
    QVERIFY(!cvdb_api_session_diag_handle(ok, nullptr));
    cvdb_api_msg_destroy(ok);
}

void tst_cvdb_api_commands::commitIds()
{
    cvdb_api_msg_t *begun = dataReply(commitId(7, "initial"));
    cv_commitid_t id;
    QVERIFY(cvdb_api_transaction_begin_handle(begun, &id));
    QCOMPARE(id.seqno, 7ull);
    QCOMPARE(QByteArray(id.log), QByteArray("initial"));
    cvdb_api_msg_destroy(begun);
    cvdb_api_msg_t *bcast = replyWith(0x20002, Wire().u32(0).bytes(commitId(8, "upload")));
    QVERIFY(cvdb_api_bcast_commit_handle(bcast, &id));
    QCOMPARE(id.seqno, 8ull);
    QCOMPARE(cvdb_api_msg_cid(bcast), 0u);
    cvdb_api_msg_destroy(bcast);
    cvdb_api_msg_t *cut = dataReply(commitId(9, "x").left(10));
    QVERIFY(!cvdb_api_transaction_commit_handle(cut, &id));
    cvdb_api_msg_destroy(cut);
}

void tst_cvdb_api_commands::commitIdOfAnotherReplyIsFatal()
{
    const CvChildResult result = cvRunInChild([] {
        cv_log_set_test_sink(logToStderr, nullptr);
        cvdb_api_msg_t *ok = replyWith(0x20003, Wire().u32(0).u32(1));
        cv_commitid_t id;
        cvdb_api_transaction_commit_handle(ok, &id);
    });
    QVERIFY(result.abortedBySignal());
    QVERIFY2(result.errLines().first().contains(QRegularExpression(
                     "CV-BUG at resource\\.c:\\d+/_cvdb_api_resource_commitid_handle\\(\\): "
                     "type != CVDB_API_MSG_TYPE_DATA && type != CVDB_API_MSG_TYPE_BCAST_COMMIT")),
             qPrintable(result.errLines().first()));
}

void tst_cvdb_api_commands::systemInformation()
{
    cvdb_api_msg_t *reply = replyWith(0x20007, Wire().u32(0x4080).str("15.1.0")
                                                .str(QByteArray(60, 's')));
    char first[40], second[40];
    QCOMPARE(cvdb_api_sysinfo_handle(reply, first, second, 40), 0x4080u);
    QCOMPARE(QByteArray(first), QByteArray("15.1.0"));
    QCOMPARE(QByteArray(second), QByteArray(39, 's'));
    cvdb_api_msg_destroy(reply);
    reply = replyWith(0x20007, Wire().u32(0x3082).str("skipped").str("sys"));
    QCOMPARE(cvdb_api_sysinfo_handle(reply, nullptr, second, 40), 0x3082u);
    QCOMPARE(QByteArray(second), QByteArray("sys"));
    cvdb_api_msg_destroy(reply);
    reply = replyWith(0x20007, QByteArray());
    QCOMPARE(cvdb_api_sysinfo_handle(reply, first, second, 40), 0u);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_commands::noticeReasons_data()
{
    QTest::addColumn<quint32>("wireType");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("restarting");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("none");
    QTest::newRow("restarting") << 0x20009u << Wire().str("Scheduled restart").data() << true << QByteArray("Scheduled restart") << false;
    QTest::newRow("restarting, empty reason") << 0x20009u << Wire().str("").data() << true << QByteArray() << false;
    QTest::newRow("restarting, null reason") << 0x20009u << Wire().nullStr().data() << true << QByteArray() << false;
    QTest::newRow("restarting, 700 characters") << 0x20009u << Wire().str(QByteArray(700, 'r')).data() << true << QByteArray(511, 'r') << false;
    QTest::newRow("restarting, no count") << 0x20009u << QByteArray() << true << QByteArray() << true;
    QTest::newRow("restarting, text cut short") << 0x20009u << Wire().u32(20).bytes("abc").data() << true << QByteArray() << true;
    QTest::newRow("reloading") << 0x20010u << Wire().str("Configuration changed").data() << false << QByteArray("Configuration changed") << false;
    QTest::newRow("reloading read as restarting") << 0x20010u << Wire().str("x").data() << true << QByteArray() << true;
}

void tst_cvdb_api_commands::noticeReasons()
{
    QFETCH(quint32, wireType);
    QFETCH(QByteArray, payload);
    QFETCH(bool, restarting);
    QFETCH(QByteArray, text);
    QFETCH(bool, none);
    cvdb_api_msg_t *reply = replyWith(wireType, payload);
    char *reason = restarting ? cvdb_api_restarting_handle(reply) : cvdb_api_reloading_handle(reply);
    QCOMPARE(reason == nullptr, none);
    if (reason)
        QCOMPARE(QByteArray(reason), text);
    cv_free(reason);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_commands::versionWord_data()
{
    QTest::addColumn<quint32>("word");
    QTest::addColumn<QString>("version");
    QTest::newRow("0x3082") << 0x3082u << "14.1.2";
    QTest::newRow("0x3003") << 0x3003u << "14.0.3";
    QTest::newRow("0x2089") << 0x2089u << "13.1.9";
    QTest::newRow("0x2007") << 0x2007u << "13.0.7";
    QTest::newRow("0x4003") << 0x4003u << "15.0.3";
    QTest::newRow("0x4080") << 0x4080u << "15.1.0";
    QTest::newRow("11") << 11u << "11.0.0";
    QTest::newRow("12") << 12u << "1.2.0";
    QTest::newRow("31") << 31u << "3.1.0";
    QTest::newRow("124") << 124u << "12.4.0";
    QTest::newRow("125") << 125u << "0.0.125";
    QTest::newRow("200") << 200u << "0.1.72";
    QTest::newRow("high bits ignored") << 0x54080u << "15.1.0";
}

void tst_cvdb_api_commands::versionWord()
{
    QFETCH(quint32, word);
    QFETCH(QString, version);
    unsigned major, minor, patch;
    cvdb_api_version_decode(word, &major, &minor, &patch);
    QCOMPARE(QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch), version);
}

void tst_cvdb_api_commands::nothingQueuedWithoutHandle()
{
    QCOMPARE(cvdb_api_session_new(nullptr), 0u);
    QCOMPARE(cvdb_api_transaction_commit(nullptr, 1, "m"), 0u);
    QVERIFY(!cvdb_api_auth(nullptr, "u", "p"));
    cv_malloc_test_fail_nth(1);
    QCOMPARE(cvdb_api_session_version(m_handle, 1), 0u);
    cv_malloc_test_fail_nth(0);
    QVERIFY(!cvdb_api_handle_write_pending(m_handle));
}

QTEST_APPLESS_MAIN(tst_cvdb_api_commands)
#include "tst_cvdb_api_commands.moc"
