// File-store commands: builders, listing readers, downloads and the upload state machine,
// including reads and writes that fail.
#include "cvdbtest_wire.h"

#include "cvdb_api_fileserv.h"

#include "cv_init.h"
#include "cv_malloc.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray fileData(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char(i * 13 + (i >> 9));
    return data;
}

// The data chunks of an upload-data frame: [u32 id] then [u16 n][n bytes]...
QList<int> chunkSizes(const QByteArray &frame, QByteArray *data)
{
    QList<int> sizes;
    int at = 6 + 8 + 4;
    while (at + 2 <= frame.size()) {
        const int n = (quint8(frame[at]) << 8) | quint8(frame[at + 1]);
        *data += frame.mid(at + 2, n);
        sizes << n;
        at += 2 + n;
    }
    return sizes;
}

} // namespace

class tst_cvdb_api_fileserv : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(cv_init(0)); }
    void init() { m_handle = cvdb_api_handle_new(); }
    void cleanup() { cvdb_api_handle_destroy(m_handle); }

    void builders();
    void storeKinds();
    void fileListing();
    void download_data();
    void download();
    void downloadWriteFails();
    void upload_data();
    void upload();
    void uploadReadError();
    void uploadWithoutFileId();
    void uploadInNoState();

private:
    cvdb_api_handle_t *m_handle = nullptr;
};

void tst_cvdb_api_fileserv::builders()
{
    QCOMPARE(cvdb_api_fileserv_types(m_handle, 9), 1u);
    QCOMPARE(cvdb_api_fileserv_list(m_handle, 9, 12), 2u);
    QCOMPARE(cvdb_api_fileserv_download(m_handle, 9, 16, "a.rdx"), 3u);
    QCOMPARE(cvdb_api_fileserv_remove(m_handle, 9, 17, nullptr), 4u);
    cvdb_api_fileserv_upload_t up = {};
    strcpy(up.remote_name, "b.rdx");
    up.store_kind = 12;
    QCOMPARE(cvdb_api_fileserv_upload(m_handle, 9, &up), 5u);
    QCOMPARE(up.state, u32(CVDB_API_UPLOAD_STARTED));
    QCOMPARE(queuedFrames(m_handle), QList<QByteArray>({
            frameBytes(0x1A207, Wire().u32(9).u32(1)),
            frameBytes(0x1A201, Wire().u32(9).u32(2).u32(12)),
            frameBytes(0x1A203, Wire().u32(9).u32(3).u32(16).str("a.rdx")),
            frameBytes(0x1A202, Wire().u32(9).u32(4).u32(17).nullStr()),
            frameBytes(0x1A204, Wire().u32(9).u32(5).u32(12).str("b.rdx")) }));
}

void tst_cvdb_api_fileserv::storeKinds()
{
    ReportLog log;
    cvdb_api_msg_t *reply = dataReply(Wire().u32(12).str("Bookmarks").u32(3)
                                      .u32(16).str(QByteArray(300, 'S')).u32(0)
                                      .u32(17).str("Custom"), &log);
    cv_list_t *list = cvdb_api_fileserv_types_handle(reply);
    QCOMPARE(cv_list_length(list), 3u);
    auto kind = [&](int i) {
        cv_list_t *n = list;
        while (i--)
            n = n->next;
        return static_cast<cvdb_api_fileserv_type_t *>(n->data);
    };
    QCOMPARE(kind(0)->id, 12u);
    QCOMPARE(QByteArray(kind(0)->name), QByteArray("Bookmarks"));
    QCOMPARE(kind(0)->info, 3u);
    QCOMPARE(QByteArray(kind(1)->name), QByteArray(254, 'S'));
    QCOMPARE(kind(2)->id, 17u);
    QCOMPARE(kind(2)->info, 0u);
    QCOMPARE(log.reports, QList<QByteArray> { "cvdb_api_fileserv_types_handle fileserv.c" });
    QCOMPARE(list->id, u32(CV_LIST_ID_CVDB_API_FILESERV));
    cv_list_free_full(list);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_fileserv::fileListing()
{
    ReportLog log;
    cvdb_api_msg_t *reply = dataReply(Wire().str(QByteArray(300, 'n')).str("Custom").u32(40000).u32(1700000000)
                                      .str("last.rdx"), &log);
    cv_list_t *list = cvdb_api_fileserv_list_handle(reply);
    QCOMPARE(cv_list_length(list), 2u);
    auto *first = static_cast<cvdb_api_fileserv_file_t *>(list->data);
    auto *last = static_cast<cvdb_api_fileserv_file_t *>(list->next->data);
    QCOMPARE(QByteArray(first->name), QByteArray(254, 'n'));
    QCOMPARE(first->size, 40000u);
    QCOMPARE(first->mtime, 1700000000u);
    QCOMPARE(QByteArray(last->name), QByteArray("last.rdx"));
    QCOMPARE(last->size, 0u);
    QCOMPARE(last->mtime, 0u);
    QCOMPARE(log.reports.size(), 1);
    cv_list_free_full(list);
    cvdb_api_msg_destroy(reply);
    cvdb_api_msg_t *cut = dataReply(Wire().str("whole").str("d").u32(1).u32(2).u32(50).bytes("abc"));
    list = cvdb_api_fileserv_list_handle(cut);
    QCOMPARE(cv_list_length(list), 1u);
    cv_list_free_full(list);
    cvdb_api_msg_destroy(cut);
}

void tst_cvdb_api_fileserv::download_data()
{
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<bool>("complete");
    QTest::newRow("size only, empty file") << QList<QByteArray> { Wire().u32(0) } << QByteArray() << true;
    QTest::newRow("two replies") << QList<QByteArray> { Wire().u32(5).u16(2).bytes("ab"), Wire().u16(3).bytes("cde") }
                                 << QByteArray("abcde") << true;
    QTest::newRow("shorter than announced") << QList<QByteArray> { Wire().u32(9).u16(2).bytes("ab") }
                                            << QByteArray("ab") << false;
    QTest::newRow("longer than announced") << QList<QByteArray> { Wire().u32(1).u16(2).bytes("ab") }
                                           << QByteArray("ab") << false;
    QTest::newRow("chunk cut short") << QList<QByteArray> { Wire().u32(4).u16(2).bytes("ab").u16(5).bytes("c") }
                                     << QByteArray("ab") << false;
}

void tst_cvdb_api_fileserv::download()
{
    QFETCH(QList<QByteArray>, replies);
    QFETCH(QByteArray, written);
    QFETCH(bool, complete);
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("out").toLocal8Bit();
    cvdb_api_fileserv_download_t dl = {};
    dl.file = fopen(path.constData(), "wb");
    for (const QByteArray &body : replies) {
        cvdb_api_msg_t *reply = dataReply(body);
        cvdb_api_fileserv_download_data(reply, &dl);
        cvdb_api_msg_destroy(reply);
    }
    cvdb_api_msg_t *ok = replyWith(0x20003, Wire().u32(7).u32(9));
    QCOMPARE(cvdb_api_fileserv_download_end(ok, &dl), complete);
    QCOMPARE(dl.failed != 0, !complete);
    cvdb_api_msg_destroy(ok);
    fclose(dl.file);
    QFile f(QString::fromLocal8Bit(path));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), written);

    // The caller-kept form writes the same and fails on the cut chunk.
    FILE *out = fopen(path.constData(), "wb");
    u32 total = 0;
    bool fine = true;
    for (const QByteArray &body : replies) {
        cvdb_api_msg_t *reply = dataReply(body);
        fine = cvdb_api_fileserv_download_handle(reply, out, &total) && fine;
        cvdb_api_msg_destroy(reply);
    }
    fclose(out);
    QCOMPARE(fine, !QByteArray(QTest::currentDataTag()).contains("cut short"));
}

void tst_cvdb_api_fileserv::downloadWriteFails()
{
    cvdb_api_fileserv_download_t dl = {};
    dl.file = fopen("/dev/full", "wb");
    QVERIFY(dl.file);
    cvdb_api_msg_t *reply = dataReply(Wire().u32(3).u16(3).bytes("abc"));
    cvdb_api_fileserv_download_data(reply, &dl);
    cvdb_api_msg_t *ok = replyWith(0x20003, Wire().u32(7).u32(9));
    // The write fails at the latest when it is flushed at the end.
    QVERIFY(!cvdb_api_fileserv_download_end(ok, &dl));
    QVERIFY(dl.failed);
    cvdb_api_msg_destroy(reply);
    cvdb_api_msg_destroy(ok);
    fclose(dl.file);
}

void tst_cvdb_api_fileserv::upload_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<QList<int>>>("messages");
    const QList<int> full { 4096, 4096, 4096, 4096, 4096, 4096, 4096, 3096 };
    QTest::newRow("0 bytes") << 0 << QList<QList<int>>();
    QTest::newRow("40 bytes") << 40 << QList<QList<int>> { { 40 } };
    QTest::newRow("31768 bytes") << 31768 << QList<QList<int>> { full };
    QTest::newRow("40000 bytes") << 40000 << QList<QList<int>> { full, { 4096, 4096, 40 } };
    QTest::newRow("63536 bytes") << 63536 << QList<QList<int>> { full, full };
    QTest::newRow("70000 bytes") << 70000 << QList<QList<int>> { full, full, { 4096, 2368 } };
}

void tst_cvdb_api_fileserv::upload()
{
    QFETCH(int, size);
    QFETCH(QList<QList<int>>, messages);
    QTemporaryDir dir;
    const QString path = dir.filePath("up");
    const QByteArray content = fileData(size);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == size);
    f.close();
    cvdb_api_fileserv_upload_t up = {};
    strcpy(up.remote_name, "up.rdx");
    up.store_kind = 17;
    up.file = fopen(path.toLocal8Bit().constData(), "rb");
    QVERIFY(cvdb_api_fileserv_upload(m_handle, 4, &up));
    queuedFrames(m_handle);
    cvdb_api_msg_t *first = dataReply(Wire().u32(5001));
    cvdb_api_msg_cid_t next = cvdb_api_fileserv_upload_handle(m_handle, 4, first, &up);
    cvdb_api_msg_destroy(first);
    QByteArray sent;
    QList<QList<int>> seen;
    bool ended = false;
    for (int round = 0; next && round < 10; ++round) {
        const QList<QByteArray> frames = queuedFrames(m_handle);
        QCOMPARE(frames.size(), 1);
        const quint32 type = frameType(frames[0]);
        if (type == 0x1A206) {
            QCOMPARE(frames[0].mid(6 + 8, 4), Wire().u32(5001).data());
            seen << chunkSizes(frames[0], &sent);
        } else {
            QCOMPARE(type, 0x1A205u);
            QCOMPARE(frames[0].mid(6 + 4), Wire().u32(next).u32(17).u32(5001).str("up.rdx").data());
            ended = true;
        }
        cvdb_api_msg_t *ok = replyWith(0x20003, Wire().u32(4).u32(next));
        next = cvdb_api_fileserv_upload_handle(m_handle, 4, ok, &up);
        cvdb_api_msg_destroy(ok);
    }
    fclose(up.file);
    QVERIFY(ended);
    QCOMPARE(up.failed, 0u);
    QCOMPARE(up.state, u32(CVDB_API_UPLOAD_END_SENT));
    QCOMPARE(seen, messages);
    QCOMPARE(sent, content);
}

void tst_cvdb_api_fileserv::uploadReadError()
{
    QTemporaryDir dir;
    cvdb_api_fileserv_upload_t up = {};
    strcpy(up.remote_name, "dir.rdx");
    // A directory opens, but every read of it fails.
    up.file = fopen(dir.path().toLocal8Bit().constData(), "rb");
    QVERIFY(up.file);
    up.state = CVDB_API_UPLOAD_STARTED;
    cvdb_api_msg_t *first = dataReply(Wire().u32(5001));
    QCOMPARE(cvdb_api_fileserv_upload_handle(m_handle, 4, first, &up), 0u);
    QCOMPARE(up.failed, 1u);
    QVERIFY(!cvdb_api_handle_write_pending(m_handle));
    cvdb_api_msg_destroy(first);
    fclose(up.file);
}

void tst_cvdb_api_fileserv::uploadWithoutFileId()
{
    cvdb_api_fileserv_upload_t up = {};
    up.state = CVDB_API_UPLOAD_STARTED;
    cvdb_api_msg_t *ok = replyWith(0x20003, Wire().u32(4).u32(1));
    QCOMPARE(cvdb_api_fileserv_upload_handle(m_handle, 4, ok, &up), 0u);
    QCOMPARE(up.failed, 1u);
    cvdb_api_msg_destroy(ok);
}

void tst_cvdb_api_fileserv::uploadInNoState()
{
    cvdb_api_fileserv_upload_t up = {};
    cvdb_api_msg_t *ok = replyWith(0x20003, Wire().u32(4).u32(1));
    QCOMPARE(cvdb_api_fileserv_upload_handle(m_handle, 4, ok, &up), 0u);
    QCOMPARE(up.failed, 1u);
    up = {};
    up.state = 7;
    QCOMPARE(cvdb_api_fileserv_upload_handle(m_handle, 4, ok, &up), 0u);
    QCOMPARE(up.failed, 1u);
    QVERIFY(!cvdb_api_handle_write_pending(m_handle));
    cvdb_api_msg_destroy(ok);
}

QTEST_APPLESS_MAIN(tst_cvdb_api_fileserv)
#include "tst_cvdb_api_fileserv.moc"
