// The client library against cvdb-testserver, driven with poll the way a plain C program
// would: handshake, log-in, session, transaction, commands, and files through the file store.
#include "cvdbtest_client.h"
#include "testserverprocess.h"

#include "cvdb_api.h"

#include "cv_init.h"
#include "cv_malloc.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

const char address[] = "127.0.0.41";
const u32 customStore = 17;

QByteArray fileData(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 31) ^ (i >> 7));
    return data;
}

} // namespace

class tst_cvdb_api_endtoend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void handshakeAndLogIn();
    void sessionCommands();
    void fileRoundTrip_data();
    void fileRoundTrip();
    void scenarios_data();
    void scenarios();

private:
    std::unique_ptr<TestServerProcess> m_server;
    QTemporaryDir m_dir;
};

void tst_cvdb_api_endtoend::initTestCase()
{
    QVERIFY(cv_init(0));
    QVERIFY(verndal_random_open());
    m_server = std::make_unique<TestServerProcess>(QString::fromLatin1(address));
    QVERIFY2(m_server->start({ QStringLiteral("--seed=7"), QStringLiteral("--print-fingerprint") }),
             qPrintable(m_server->errorString()));
}

void tst_cvdb_api_endtoend::cleanupTestCase()
{
    QVERIFY2(m_server->stop(), qPrintable(m_server->errorString()));
}

void tst_cvdb_api_endtoend::handshakeAndLogIn()
{
    PollClient c;
    QCOMPARE(c.connectTo(address), 1);
    u8 fp[VERNDAL_FINGERPRINT_SIZE];
    QVERIFY(verndal_socket_server_key_fingerprint(&c.sock, fp));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(fp), 32).toHex(), m_server->fingerprint().toLatin1());
    u32 word = 0;
    QVERIFY(c.logIn(&word));
    QCOMPARE(word, u32(CVDB_API_PROTOCOL_VERSION_15_1));
    QCOMPARE(QByteArray(cvdb_api_handle_user(c.handle)), QByteArray("tester"));
}

void tst_cvdb_api_endtoend::sessionCommands()
{
    PollClient c;
    QCOMPARE(c.connectTo(address), 1);
    QVERIFY(c.logIn());
    QVERIFY(c.openSession());
    QVERIFY(c.session >= 1001);

    QList<cvdb_api_msg_t *> replies = c.untilDone(cvdb_api_session_diag(c.handle, c.session));
    QCOMPARE(replies.size(), 2);
    cv_list_t *texts = cvdb_api_session_diag_handle(replies[0], nullptr);
    QCOMPARE(cv_list_length(texts), 4u);
    QCOMPARE(QByteArray(static_cast<char *>(texts->next->data)), QByteArray("User: tester\n"));
    cv_list_free_full(texts);
    PollClient::freeAll(replies);

    replies = c.untilDone(cvdb_api_fileserv_types(c.handle, c.session));
    cv_list_t *kinds = cvdb_api_fileserv_types_handle(replies[0]);
    QCOMPARE(cv_list_length(kinds), 3u);
    QCOMPARE(QByteArray(static_cast<cvdb_api_fileserv_type_t *>(kinds->data)->name), QByteArray("Bookmarks"));
    cv_list_free_full(kinds);
    PollClient::freeAll(replies);

    replies = c.untilDone(cvdb_api_transaction_commit(c.handle, c.session, "nothing"));
    cv_commitid_t id;
    QCOMPARE(cvdb_api_msg_type(replies[0]), u32(CVDB_API_MSG_TYPE_DATA));
    QVERIFY(cvdb_api_transaction_commit_handle(replies[0], &id));
    QCOMPARE(QByteArray(id.log), QByteArray("nothing"));
    PollClient::freeAll(replies);

    replies = c.untilDone(cvdb_api_fileserv_list(c.handle, c.session, 12));
    QCOMPARE(cvdb_api_msg_type(replies.last()), u32(CVDB_API_MSG_TYPE_ERROR));
    QCOMPARE(QByteArray(cvdb_api_msg_reason(replies.last())), QByteArray("No transaction is open"));
    PollClient::freeAll(replies);

    replies = c.untilDone(cvdb_api_session_destroy(c.handle, c.session));
    QCOMPARE(cvdb_api_msg_type(replies.last()), u32(CVDB_API_MSG_TYPE_OK));
    PollClient::freeAll(replies);
}

void tst_cvdb_api_endtoend::fileRoundTrip_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("0 bytes") << 0;
    QTest::newRow("40000 bytes") << 40000;
    QTest::newRow("70000 bytes") << 70000;
}

void tst_cvdb_api_endtoend::fileRoundTrip()
{
    QFETCH(int, size);
    PollClient c;
    QCOMPARE(c.connectTo(address), 1);
    QVERIFY(c.logIn());
    QVERIFY(c.openSession());
    const QByteArray name = QByteArray("round-") + QByteArray::number(size) + ".rdx";
    const QByteArray content = fileData(size);
    const QString localPath = m_dir.filePath(QString::fromLatin1(name));
    QFile local(localPath);
    QVERIFY(local.open(QIODevice::WriteOnly) && local.write(content) == size);
    local.close();

    cvdb_api_fileserv_upload_t up = {};
    qstrncpy(up.remote_name, name.constData(), sizeof up.remote_name);
    up.store_kind = customStore;
    up.file = fopen(localPath.toLocal8Bit().constData(), "rb");
    cvdb_api_msg_cid_t waiting = cvdb_api_fileserv_upload(c.handle, c.session, &up);
    while (waiting) {
        cvdb_api_msg_t *reply = c.next();
        QVERIFY(reply);
        const u32 kind = cvdb_api_msg_type(reply);
        QVERIFY2(kind != CVDB_API_MSG_TYPE_ERROR, cvdb_api_msg_reason(reply));
        if (cvdb_api_msg_cid(reply) == waiting
            && (kind == CVDB_API_MSG_TYPE_OK
                || (kind == CVDB_API_MSG_TYPE_DATA && up.state == CVDB_API_UPLOAD_STARTED)))
            waiting = cvdb_api_fileserv_upload_handle(c.handle, c.session, reply, &up);
        cvdb_api_msg_destroy(reply);
    }
    fclose(up.file);
    QCOMPARE(up.failed, 0u);
    QCOMPARE(up.state, u32(CVDB_API_UPLOAD_END_SENT));

    QList<cvdb_api_msg_t *> replies = c.untilDone(cvdb_api_fileserv_list(c.handle, c.session, customStore));
    bool listed = false;
    for (cvdb_api_msg_t *reply : replies) {
        cv_list_t *files = cvdb_api_fileserv_list_handle(reply);
        for (cv_list_t *n = files; n; n = n->next) {
            auto *file = static_cast<cvdb_api_fileserv_file_t *>(n->data);
            if (QByteArray(file->name) == name) {
                listed = true;
                QCOMPARE(file->size, u32(size));
            }
        }
        cv_list_free_full(files);
    }
    PollClient::freeAll(replies);
    QVERIFY(listed);

    const QString backPath = localPath + QStringLiteral(".back");
    cvdb_api_fileserv_download_t dl = {};
    dl.file = fopen(backPath.toLocal8Bit().constData(), "wb");
    replies = c.untilDone(cvdb_api_fileserv_download(c.handle, c.session, customStore, name.constData()));
    bool complete = false;
    for (cvdb_api_msg_t *reply : replies) {
        if (cvdb_api_msg_type(reply) == CVDB_API_MSG_TYPE_DATA)
            cvdb_api_fileserv_download_data(reply, &dl);
        else
            complete = cvdb_api_fileserv_download_end(reply, &dl);
    }
    PollClient::freeAll(replies);
    fclose(dl.file);
    QVERIFY(complete);
    QFile back(backPath);
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), content);

    replies = c.untilDone(cvdb_api_fileserv_remove(c.handle, c.session, customStore, name.constData()));
    QCOMPARE(cvdb_api_msg_type(replies.last()), u32(CVDB_API_MSG_TYPE_OK));
    PollClient::freeAll(replies);
}

void tst_cvdb_api_endtoend::scenarios_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("handshake");
    QTest::addColumn<quint32>("sessionId");
    QTest::newRow("split-greeting") << "split-greeting" << 1 << 1u;
    QTest::newRow("split-key") << "split-key" << 1 << 1u;
    QTest::newRow("split-stream-key") << "split-stream-key" << 1 << 1u;
    QTest::newRow("bad-greeting") << "bad-greeting" << -1 << 0u;
    QTest::newRow("short-key") << "short-key" << -1 << 0u;
    QTest::newRow("malformed-reply") << "malformed-reply" << 1 << 1u;
    QTest::newRow("unknown-reply") << "unknown-reply" << 1 << 1u;
    QTest::newRow("truncated-reply") << "truncated-reply" << 1 << 0u;
}

void tst_cvdb_api_endtoend::scenarios()
{
    QFETCH(QString, scenario);
    QFETCH(int, handshake);
    QFETCH(quint32, sessionId);
    const char scenarioAddress[] = "127.0.0.42";
    TestServerProcess server(QString::fromLatin1(scenarioAddress));
    QVERIFY2(server.start({ QStringLiteral("--scenario=") + scenario }), qPrintable(server.errorString()));
    {
        PollClient c;
        QCOMPARE(c.connectTo(scenarioAddress), handshake);
        if (handshake == 1) {
            QVERIFY(c.logIn());
            const cvdb_api_msg_cid_t cid = cvdb_api_session_new(c.handle);
            QList<cvdb_api_msg_t *> replies = c.untilDone(cid);
            QVERIFY(!replies.isEmpty());
            QCOMPARE(cvdb_api_msg_type(replies.first()), u32(CVDB_API_MSG_TYPE_DATA));
            const u32 id = cvdb_api_msg_data_u32(replies.first());
            QCOMPARE(id != 0, sessionId != 0);
            QCOMPARE(cvdb_api_msg_type(replies.last()), u32(CVDB_API_MSG_TYPE_OK));
            PollClient::freeAll(replies);
        }
    }
    QVERIFY2(server.stop(), qPrintable(server.errorString()));
}

QTEST_GUILESS_MAIN(tst_cvdb_api_endtoend)
#include "tst_cvdb_api_endtoend.moc"
