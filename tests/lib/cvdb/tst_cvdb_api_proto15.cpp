// What the 15.x revision of the client library does in its own way: a session-new without a
// payload, parse-error reports of the log-in and file-store readers, and its file-store list id.
#include "cvdbtest_wire.h"

#include "cvdb_api_commands.h"
#include "cvdb_api_fileserv.h"

#include "cv_init.h"

#include <QtTest>

class tst_cvdb_api_proto15 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(cv_init(0)); }
    void sessionNewHasNoPayload();
    void authReports_data();
    void authReports();
    void oneReportPerReply();
    void handleCallbackReachesReplies();
    void fileStoreListId();
};

void tst_cvdb_api_proto15::sessionNewHasNoPayload()
{
    cvdb_api_handle_t *handle = cvdb_api_handle_new();
    QCOMPARE(cvdb_api_session_new(handle), 1u);
    cv_msg_t *msg = cv_msg_read_msg(handle->output);
    QCOMPARE(msg->type, 0x10101u);
    QCOMPARE(payloadOf(msg), Wire().u32(0).u32(1).data());
    cv_msg_destroy(msg);
    cvdb_api_handle_destroy(handle);
}

void tst_cvdb_api_proto15::authReports_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("reports");
    QTest::addColumn<quint64>("second");
    QTest::newRow("ok byte and two words") << Wire().u8(1).u64(3).u64(4).data() << true << 0 << quint64(4);
    QTest::newRow("ok byte and one word") << Wire().u8(1).u64(3).data() << true << 1 << quint64(0);
    QTest::newRow("ok byte alone") << Wire().u8(1).data() << true << 1 << quint64(0);
    QTest::newRow("empty") << QByteArray() << false << 1 << quint64(0);
    QTest::newRow("all fields") << Wire().u8(1).u64(3).u64(4).u64(5).u32(6).data() << true << 0 << quint64(4);
}

void tst_cvdb_api_proto15::authReports()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, accepted);
    QFETCH(int, reports);
    QFETCH(quint64, second);
    ReportLog log;
    cvdb_api_msg_t *reply = replyWith(0x20001, payload, &log);
    cvdb_api_auth_info_t info;
    QCOMPARE(cvdb_api_auth_handle(reply, &info), accepted);
    QCOMPARE(log.reports.size(), reports);
    if (reports)
        QCOMPARE(log.reports.first(), QByteArray("cvdb_api_auth_handle auth.c"));
    if (accepted) {
        QCOMPARE(info.permissions2, second);
        if (payload.size() < 25)
            QCOMPARE(info.permissions3, 0ull);
    }
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_proto15::oneReportPerReply()
{
    ReportLog log;
    cvdb_api_msg_t *reply = replyWith(0x20004, Wire().u32(1).u32(2), &log);
    QCOMPARE(log.reports.size(), 1);
    cv_list_t *list = cvdb_api_fileserv_types_handle(reply);
    QCOMPARE(log.reports.size(), 1);
    QVERIFY(!list);
    cvdb_api_msg_destroy(reply);
    // Two missing fields of one reader: one report, for the first.
    cvdb_api_msg_t *data = dataReply(Wire().str("f"), &log);
    cv_list_t *files = cvdb_api_fileserv_list_handle(data);
    QCOMPARE(log.reports.size(), 2);
    cv_list_free_full(files);
    cvdb_api_msg_destroy(data);
}

void tst_cvdb_api_proto15::handleCallbackReachesReplies()
{
    cvdb_api_handle_t *handle = cvdb_api_handle_new();
    ReportLog log;
    cvdb_api_handle_set_error_callback(handle, &ReportLog::callback, &log);
    const QByteArray frame = frameBytes(0x20008, Wire().u32(5));
    cv_ringbuf_write(handle->input, frame.constData(), unsigned(frame.size()));
    verndal_socket_t sock = {};
    sock.fd = -1;
    cvdb_api_handle_set_socket(handle, &sock);
    cvdb_api_msg_t *reply = cvdb_api_handle_read_msg(handle);
    QVERIFY(reply);
    QCOMPARE(reply->error_user_data, static_cast<void *>(&log));
    QCOMPARE(log.reports, QList<QByteArray> { "cvdb_api_msg_new msg.c" });
    cvdb_api_msg_destroy(reply);
    cvdb_api_handle_destroy(handle);
}

void tst_cvdb_api_proto15::fileStoreListId()
{
    cvdb_api_msg_t *reply = dataReply(Wire().u32(12).str("Bookmarks").u32(0));
    cv_list_t *list = cvdb_api_fileserv_types_handle(reply);
    QCOMPARE(list->id, 63u);
    QCOMPARE(cvdb_api_fileserv_list_id, 63u);
    cv_list_free_full(list);
    cvdb_api_msg_destroy(reply);
}

QTEST_APPLESS_MAIN(tst_cvdb_api_proto15)
#include "tst_cvdb_api_proto15.moc"
