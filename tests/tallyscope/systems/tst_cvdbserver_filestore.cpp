/*
 * Runs the file-store commands of CVDBServer against a cvdb-testserver process whose store folder
 * and frame log belong to the test, so every result can be checked against files on disk.
 * initTestCase fills the store, starts the server process and connects once; each test then waits
 * in init until the connection is ready again. Uploads and downloads report through a Receiver
 * object reached by slot text, while the error signal is caught by one spy for the whole run. Some
 * tests feed hand-made replies straight into the handlers ahead of the server's own replies, which
 * then arrive for a command already finished.
 */
#include "cvdbserver.h"
#include "cvdbtest_wire.h"
#include "systemstestenv.h"
#include "testserverprocess.h"

#include "cvdb_api_fileserv.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace CVReportView;

namespace {

// Upper bound for every wait on the server, its signals or the store folder.
const int waitMs = 30000;
const QString serverAddress = QStringLiteral("127.0.0.164");

// Takes the completion callbacks of downloads and uploads.
class Receiver : public QObject
{
    Q_OBJECT
public:
    // One completion callback as it arrived; data is a copy of the buffer taken when the slot ran.
    struct Call {
        cvdb_api_msg_cid_t cid;
        QUrl url;
        QByteArray data;
    };
    QList<Call> downloads;
    QList<Call> uploads;

public slots:
    // Copies the buffer's contents at call time, so later changes to the caller's buffer do not
    // alter the recorded data.
    void onDownloaded(cvdb_api_msg_cid_t cid, QUrl &url, QByteArray *buffer)
    {
        downloads.append({ cid, url, *buffer });
    }
    void onUploaded(cvdb_api_msg_cid_t cid, QUrl &url) { uploads.append({ cid, url, {} }); }
};

// Slot texts as the program's callers write them.
const QString downloadSlot =
        QStringLiteral("1onDownloaded (cvdb_api_msg_cid_t, QUrl&, QByteArray*)");
const QString uploadSlot = QStringLiteral("1onUploaded (cvdb_api_msg_cid_t, QUrl&)");

// Seeds the generator with the size, so equal sizes give equal bytes on every run and failures can
// be repeated.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator{ quint32(size) };
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// Keeps the listing's order, so comparing with a name-sorted folder listing also checks the order.
QStringList names(const QList<CVDBServerFile> &files)
{
    QStringList list;
    for (const CVDBServerFile &file : files)
        list << file.name;
    return list;
}

} // namespace

// The file store of a system against cvdb-testserver with a store folder of the test's own:
// what the server holds is read from that folder.
class TstCVDBServerFileStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void directories();
    void listFiles_data();
    void listFiles();
    void listingInSeveralReplies();
    void listingLeavesOutNamesThatArePaths();
    void roundTrip_data();
    void roundTrip();
    void uploadOf40000BytesSendsTwoDataMessages();
    void uploadFromLocalFile();
    void uploadRefusedByServer();
    void uploadThatDoesNotCompleteIsReported_data();
    void uploadThatDoesNotCompleteIsReported();
    void downloadOfMissingFile();
    void incompleteDownloads_data();
    void incompleteDownloads();
    void downloadWithoutCallback();
    void removeOfMissingFile();
    void refusals();

private:
    QString storePath(const QString &directory, const QString &name) const;
    bool waitReady();
    Receiver::Call upload(const QByteArray &data, const QString &name, const QString &directory);
    Receiver::Call download(const QUrl &url);
    QStringList temporaryFiles() const;
    QStringList errorTexts() const;

    SystemsTestEnv env;
    std::unique_ptr<TestServerProcess> testServer;
    std::unique_ptr<CVDBServer> server;
    std::unique_ptr<QSignalSpy> errors;
    Receiver receiver;
};

QString TstCVDBServerFileStore::storePath(const QString &directory, const QString &name) const
{
    // Mirrors the server's layout: one folder per directory under store/, as passed with --store.
    return env.path("store/" + directory + "/" + name);
}

void TstCVDBServerFileStore::initTestCase()
{
    QVERIFY(env.isValid());
    QVERIFY(SystemsTestEnv::openClientLibrary());
    QDir().mkpath(env.path("tmp"));
    // Temporary files follow TMPDIR on Unix, so upload temporaries land in tmp/, where
    // temporaryFiles() looks for them.
    qputenv("TMPDIR", QFile::encodeName(env.path("tmp")));
    for (const char *directory : { "Stock", "Custom", "Bookmarks" })
        QDir().mkpath(env.path(QStringLiteral("store/") + directory));
    // The 18-byte content and the fixed modification time are what listFiles expects for this
    // file.
    QFile placed(storePath("Stock", "placed.rdx"));
    QVERIFY(placed.open(QIODevice::WriteOnly));
    placed.write("<corvanetemplate/>");
    // Flushing before setting the time keeps a later write of buffered data from changing the
    // modification time again.
    placed.flush();
    QVERIFY(placed.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000),
                               QFileDevice::FileModificationTime));
    placed.close();
    // Enough long names that the listing needs more than one data reply.
    for (int i = 0; i < 300; ++i) {
        // Names run 000- to 299- and each carries 200 'b's, 204 characters in all; the zero
        // padding keeps name order equal to creation order.
        QFile file(storePath("Bookmarks", QStringLiteral("%1-").arg(i, 3, 10, QLatin1Char('0'))
                                                  + QString(200, QLatin1Char('b'))));
        // Opening for writing creates an empty file; only the name matters here.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    testServer.reset(new TestServerProcess(serverAddress));
    QVERIFY2(testServer->start({ "--store=" + env.path("store"),
                                 "--frame-log=" + env.path("frames.log") }),
             qPrintable(testServer->errorString()));
    server.reset(new CVDBServer);
    // Created before connecting so errors from the whole run are caught; each entry holds host,
    // command id and text.
    errors.reset(new QSignalSpy(server.get(), SIGNAL(error(QString,cvdb_api_msg_cid_t,QString))));
    QSignalSpy begun(server.get(), SIGNAL(transactionBegun(QString)));
    server->connectToServer(serverAddress, TestServerProcess::defaultUser,
                            TestServerProcess::defaultPassword, false, false);
    // The connection counts as usable once the first transaction has begun.
    QVERIFY(begun.wait(waitMs));
}

void TstCVDBServerFileStore::cleanupTestCase()
{
    // The spy and the client go before the server process is stopped, so nothing is still attached
    // to a connection that is going away.
    errors.reset();
    server.reset();
    if (testServer)
        QVERIFY2(testServer->stop(), qPrintable(testServer->errorString()));
}

void TstCVDBServerFileStore::init()
{
    // A previous test may leave replies or a new transaction in flight; the spies are cleared only
    // after that has settled.
    QVERIFY(waitReady());
    errors->clear();
    receiver.downloads.clear();
    receiver.uploads.clear();
}

bool TstCVDBServerFileStore::waitReady()
{
    return QTest::qWaitFor([this]() { return server->isReady(); }, waitMs);
}

QStringList TstCVDBServerFileStore::errorTexts() const
{
    QStringList texts;
    for (const QList<QVariant> &error : qAsConst(*errors))
        texts << error.at(2).toString();
    return texts;
}

QStringList TstCVDBServerFileStore::temporaryFiles() const
{
    // Only names with the upload prefix count, so other files in tmp do not fail the checks.
    return QDir(env.path("tmp")).entryList({ "CVR-upload-*" }, QDir::Files);
}

// Starts an upload and waits for its callback; a cid of 0 in the result means it was refused,
// timed out, ended in an error, or its callback carried another id.
Receiver::Call TstCVDBServerFileStore::upload(const QByteArray &data, const QString &name,
                                              const QString &directory)
{
    const int before = receiver.uploads.size();
    const cvdb_api_msg_cid_t cid = server->uploadData(data, name, directory, "test upload",
                                                      &receiver, uploadSlot);
    if (cid == 0)
        return { 0, QUrl(), QByteArray() };
    // An error also ends the wait, so a failing upload does not hold the test for the full
    // timeout.
    if (!QTest::qWaitFor([&]() { return receiver.uploads.size() > before || !errors->isEmpty(); },
                         waitMs))
        return { 0, QUrl(), QByteArray() };
    // The wait ended on an error without any callback.
    if (receiver.uploads.size() == before)
        return { 0, QUrl(), QByteArray() };
    Receiver::Call call = receiver.uploads.last();
    // The upload's callback names the command that started it.
    if (call.cid != cid)
        call.cid = 0;
    return call;
}

Receiver::Call TstCVDBServerFileStore::download(const QUrl &url)
{
    // Starts non-empty, so a download that does not clear or replace the buffer shows up in the
    // comparison.
    QByteArray buffer("old content");
    const int before = receiver.downloads.size();
    const cvdb_api_msg_cid_t cid = server->download(url, &buffer, &receiver, downloadSlot);
    if (cid == 0)
        return { 0, QUrl(), QByteArray() };
    if (!QTest::qWaitFor(
                [&]() { return receiver.downloads.size() > before || !errors->isEmpty(); },
                waitMs))
        return { 0, QUrl(), QByteArray() };
    // Ended by an error: the buffer is returned as it stands, with cid 0.
    if (receiver.downloads.size() == before)
        return { 0, QUrl(), buffer };
    Receiver::Call call = receiver.downloads.last();
    // The callback must name this download and hand over the same bytes the caller's buffer now
    // holds.
    if (call.cid != cid || call.data != buffer)
        call.cid = 0;
    return call;
}

void TstCVDBServerFileStore::directories()
{
    QVERIFY(server->listDirectories() != 0);
    QTRY_VERIFY_WITH_TIMEOUT(!server->directories().isEmpty(), waitMs);
    const QList<CVDBServer::Directory> directories = server->directories();
    // The server answers in the order Bookmarks, Stock, Custom, which is not the order the folders
    // were made in.
    QCOMPARE(directories.size(), 3);
    QCOMPARE(directories.at(0).name, QString("Bookmarks"));
    QCOMPARE(directories.at(0).id, 12u);
    // Equals the 300 files initTestCase put into Bookmarks.
    QCOMPARE(directories.at(0).extra, 300u);
    QCOMPARE(directories.at(1).name, QString("Stock"));
    QCOMPARE(directories.at(1).id, 16u);
    QCOMPARE(directories.at(2).name, QString("Custom"));
    QCOMPARE(directories.at(2).id, 17u);
}

void TstCVDBServerFileStore::listFiles_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<uint>("id");
    QTest::newRow("Stock") << "Stock" << 16u;
    QTest::newRow("Custom") << "Custom" << 17u;
}

void TstCVDBServerFileStore::listFiles()
{
    QFETCH(QString, directory);
    QFETCH(uint, id);
    // The signal's first argument is the directory's URL and the second the files found.
    QSignalSpy listed(server.get(), SIGNAL(fileListReceived(QUrl,QList<CVDBServerFile>)));
    QVERIFY(server->listFiles(directory) != 0);
    QVERIFY(listed.wait(waitMs));
    const QUrl url = listed.at(0).at(0).toUrl();
    QCOMPARE(url.scheme(), QString("fserv"));
    QCOMPARE(url.host(), serverAddress);
    QCOMPARE(url.path(), "/" + directory);
    QCOMPARE(url.toString(), "fserv://" + serverAddress + "/" + directory);
    const QList<CVDBServerFile> files = listed.at(0).at(1).value<QList<CVDBServerFile>>();
    // The listing is also kept by the server under the directory's id (16 for Stock, 17 for
    // Custom).
    QCOMPARE(server->fileListing(id), files);
    QDir store(env.path("store/" + directory));
    // Checks both content and order: the listing must be sorted by name like the folder listing.
    QCOMPARE(names(files), store.entryList(QDir::Files, QDir::Name));
    if (directory == "Stock") {
        QCOMPARE(files.at(0).name, QString("placed.rdx"));
        QCOMPARE(files.at(0).size, 18u);
        QCOMPARE(files.at(0).modified, QDateTime::fromSecsSinceEpoch(1700000000));
    }
}

void TstCVDBServerFileStore::listingInSeveralReplies()
{
    QSignalSpy listed(server.get(), SIGNAL(fileListReceived(QUrl,QList<CVDBServerFile>)));
    QVERIFY(server->listFiles("Bookmarks") != 0);
    QVERIFY(listed.wait(waitMs));
    const QList<CVDBServerFile> files = listed.at(0).at(1).value<QList<CVDBServerFile>>();
    // 300 names of 204 characters need more than one data reply; all of them must be joined into
    // one signal.
    QCOMPARE(files.size(), 300);
    QCOMPARE(names(files), QDir(env.path("store/Bookmarks")).entryList(QDir::Files, QDir::Name));
}

// The test server refuses such names, so this listing is made by hand: its replies reach the
// handler before the server's own.
void TstCVDBServerFileStore::listingLeavesOutNamesThatArePaths()
{
    QSignalSpy listed(server.get(), SIGNAL(fileListReceived(QUrl,QList<CVDBServerFile>)));
    const cvdb_api_msg_cid_t cid = server->listFiles("Custom");
    QVERIFY(cid != 0);
    Wire records;
    // Each record is a name, the directory and two numbers, here 1 and 2.
    for (const char *name : { "good.rdx", "..", ".", "", "../../etc/passwd", "back\\slash" })
        records.str(name).str("Custom").u32(1).u32(2);
    CVMessage context(0);
    // The context carries Custom's id, 17, as the handler reads it.
    context.appendUInt32(17);
    cvdb_api_msg_t *data = replyWith(CVDB_MSG_REPLY_DATA, Wire().u32(1).u32(cid).bytes(records));
    server->handleList(data, context);
    cvdb_api_msg_destroy(data);
    cvdb_api_msg_t *ok = replyWith(CVDB_MSG_REPLY_OK, Wire().u32(1).u32(cid));
    server->handleList(ok, context);
    cvdb_api_msg_destroy(ok);
    QCOMPARE(listed.count(), 1);
    QCOMPARE(names(listed.at(0).at(1).value<QList<CVDBServerFile>>()),
             QStringList({ "good.rdx", "back\\slash" }));
    QVERIFY(env.logContains("Leaving ../../etc/passwd out of the listing"));
    // The server's own answer follows.
    QVERIFY(listed.wait(waitMs));
}

void TstCVDBServerFileStore::roundTrip_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QByteArray>("data");
    for (const char *directory : { "Stock", "Custom", "Bookmarks" }) {
        // The bytes \xc3\xa4 add a UTF-8 character, so the content is not plain ASCII.
        QTest::newRow(QByteArray(directory) + ", template")
                << QString(directory)
                << QByteArray("<corvanetemplate version=\"10\">\xc3\xa4</corvanetemplate>");
    }
    QTest::newRow("Custom, empty file") << "Custom" << QByteArray();
    QTest::newRow("Custom, 1 byte") << "Custom" << QByteArray("x");
    QTest::newRow("Custom, 4096 bytes") << "Custom" << randomBytes(4096);
    // 31768 is 7 x 4096 + 3096, one full data message of an upload; 63536 is exactly two of them.
    QTest::newRow("Custom, 31768 bytes") << "Custom" << randomBytes(31768);
    QTest::newRow("Custom, 63536 bytes") << "Custom" << randomBytes(63536);
    QTest::newRow("Custom, 200000 bytes") << "Custom" << randomBytes(200000);
}

// Up, read from the store's folder, down again, removed.
void TstCVDBServerFileStore::roundTrip()
{
    QFETCH(QString, directory);
    QFETCH(QByteArray, data);
    // The data tag with commas made spaces, e.g. "Custom, 1 byte" gives "round trip Custom  1
    // byte.rdx".
    const QString name = QStringLiteral("round trip %1.rdx").arg(QTest::currentDataTag())
                                 .replace(',', ' ');
    // The commit after a change and the new transaction may come with the reply that ends it.
    QSignalSpy begun(server.get(), SIGNAL(transactionBegun(QString)));
    const Receiver::Call uploaded = upload(data, name, directory);
    QVERIFY2(uploaded.cid != 0, qPrintable(errorTexts().join('\n')));
    QCOMPARE(uploaded.url.scheme(), QString("fserv"));
    QCOMPARE(uploaded.url.host(), serverAddress);
    QCOMPARE(uploaded.url.path(), "/" + directory + "/" + name);
    QFile stored(storePath(directory, name));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), data);
    // The upload's temporary file must be gone once the callback has come.
    QVERIFY(temporaryFiles().isEmpty());
    // The upload commits and begins one new transaction; removal brings the count to 2 below.
    QTRY_COMPARE_WITH_TIMEOUT(begun.count(), 1, waitMs);

    QSignalSpy progress(server.get(), SIGNAL(progress(QString,cvdb_api_msg_cid_t,int,int,int)));
    const Receiver::Call downloaded = download(uploaded.url);
    QVERIFY2(downloaded.cid != 0, qPrintable(errorTexts().join('\n')));
    QCOMPARE(downloaded.data, data);
    QCOMPARE(downloaded.url, uploaded.url);
    QVERIFY(!progress.isEmpty());
    // At the end both progress values equal the whole size; for the empty file both are 0.
    QCOMPARE(progress.last().at(3).toInt(), data.size());
    QCOMPARE(progress.last().at(4).toInt(), data.size());

    // Gives no callback; success shows as the file vanishing from the folder and a new
    // transaction.
    server->removeFile(uploaded.url, "test removal");
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(storePath(directory, name)), waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(begun.count(), 2, waitMs);
    QVERIFY2(errors->isEmpty(), qPrintable(errorTexts().join('\n')));
}

// 7 x 4096 + 3096 bytes, then 2 x 4096 + 40, each message with session, command and file id.
void TstCVDBServerFileStore::uploadOf40000BytesSendsTwoDataMessages()
{
    const QByteArray data = randomBytes(40000);
    QVERIFY(upload(data, "forty thousand.rdx", "Custom").cid != 0);
    QFile log(env.path("frames.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QStringList lengths;
    for (const QByteArray &line : log.readAll().split('\n')) {
        // Only lines of this frame type are counted; each gives a text such as "length 31796".
        const int at = line.toLower().indexOf("frame 0x1a206");
        if (at >= 0)
            lengths << QString::fromLatin1(line.mid(line.indexOf("length", at)).split(':')[0]);
    }
    QVERIFY(lengths.size() >= 2);
    QCOMPARE(lengths.mid(lengths.size() - 2),
             QStringList({ "length 31796", "length 8250" }));
    QFile stored(storePath("Custom", "forty thousand.rdx"));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), data);
}

void TstCVDBServerFileStore::uploadFromLocalFile()
{
    QFile local(env.path("local.rdx"));
    QVERIFY(local.open(QIODevice::WriteOnly));
    local.write("<corvanetemplate/>\n");
    local.close();
    const int before = receiver.uploads.size();
    const cvdb_api_msg_cid_t cid = server->uploadFileToUrl(
            local.fileName(), QUrl("fserv://" + serverAddress + "/Custom/from file.rdx"),
            "from a file", &receiver, uploadSlot);
    QVERIFY(cid != 0);
    QTRY_VERIFY_WITH_TIMEOUT(receiver.uploads.size() > before, waitMs);
    QCOMPARE(receiver.uploads.last().cid, cid);
    QFile stored(storePath("Custom", "from file.rdx"));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), QByteArray("<corvanetemplate/>\n"));
    // Uploading from a file leaves the local file in place.
    QVERIFY(local.exists());
}

void TstCVDBServerFileStore::uploadRefusedByServer()
{
    // Nowhere is not one of the store's folders, so the server refuses the start.
    const cvdb_api_msg_cid_t cid = server->uploadData("data", "x.rdx", "Nowhere", "m",
                                                      &receiver, uploadSlot);
    QVERIFY(cid != 0);
    QVERIFY(errors->wait(waitMs));
    QCOMPARE(errors->at(0).at(1).value<cvdb_api_msg_cid_t>(), cid);
    QVERIFY(errors->at(0).at(2).toString().startsWith("No such directory"));
    // The refused command's callback is dropped, and with it any temporary file.
    QVERIFY(!server->hasCallback(cid));
    QVERIFY(temporaryFiles().isEmpty());
    // Gives a late callback time to show up before checking that none came.
    QTest::qWait(100);
    QVERIFY(receiver.uploads.isEmpty());
}

void TstCVDBServerFileStore::uploadThatDoesNotCompleteIsReported_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("error");
    // The start command is refused.
    QTest::newRow("no such directory") << "Nowhere" << "No such directory";
    // The data went over; the end command is refused: a directory holds the file's place.
    QTest::newRow("the file cannot be stored") << "Custom" << "Cannot store file";
}

// An upload that started and then failed names itself (by the id the upload returned) to
// whoever waits for it; its completion callback never comes.
void TstCVDBServerFileStore::uploadThatDoesNotCompleteIsReported()
{
    QFETCH(QString, directory);
    QFETCH(QString, error);
    // Makes blocked.rdx a folder, so the server cannot store a file under that name in Custom; the
    // Nowhere row is refused before this matters.
    QVERIFY(QDir().mkpath(storePath("Custom", "blocked.rdx/inside")));
    // Arguments are host, command id and error text.
    QSignalSpy failed(server.get(), &CVDBServer::uploadFailed);
    const cvdb_api_msg_cid_t cid = server->uploadData(randomBytes(40000), "blocked.rdx",
                                                      directory, "m", &receiver, uploadSlot);
    QVERIFY(cid != 0);
    QVERIFY(failed.wait(waitMs));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(0).toString(), serverAddress);
    QCOMPARE(failed.first().at(1).value<cvdb_api_msg_cid_t>(), cid);
    QVERIFY2(failed.first().at(2).toString().startsWith(error),
             qPrintable(failed.first().at(2).toString()));
    QVERIFY(!server->hasCallback(cid));
    QVERIFY(temporaryFiles().isEmpty());
    QTest::qWait(100);
    QVERIFY(receiver.uploads.isEmpty());
    // No second report follows the first.
    QCOMPARE(failed.size(), 1);
    // Removed so the next row and later tests see Custom without it.
    QVERIFY(QDir(storePath("Custom", "blocked.rdx")).removeRecursively());
}

void TstCVDBServerFileStore::downloadOfMissingFile()
{
    QByteArray buffer("old content");
    const cvdb_api_msg_cid_t cid = server->download(
            QUrl("fserv://" + serverAddress + "/Custom/missing.rdx"), &buffer, &receiver,
            downloadSlot);
    QVERIFY(cid != 0);
    // An accepted download empties the buffer at once.
    QVERIFY(buffer.isEmpty());
    QVERIFY(errors->wait(waitMs));
    QCOMPARE(errors->at(0).at(1).value<cvdb_api_msg_cid_t>(), cid);
    QCOMPARE(errors->at(0).at(2).toString(), QString("No such file"));
    // The failed download's callback is dropped, and the receiver never hears of it.
    QVERIFY(!server->hasCallback(cid));
    QVERIFY(receiver.downloads.isEmpty());
}

void TstCVDBServerFileStore::incompleteDownloads_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("complete");
    // A reply is the announced total, then chunks of a 16-bit length and that many bytes.
    QTest::newRow("whole") << Wire().u32(5).u16(5).bytes("hello").data() << true;
    QTest::newRow("shorter than announced") << Wire().u32(100).u16(5).bytes("hello").data()
                                            << false;
    // Announces 10 bytes; the second chunk claims 5 but carries only 2.
    QTest::newRow("last chunk cut") << Wire().u32(10).u16(5).bytes("hello").u16(5).bytes("wo")
                                               .data()
                                    << false;
    // 5 bytes arrive where 3 were announced, which also counts as a failure.
    QTest::newRow("more than announced") << Wire().u32(3).u16(5).bytes("hello").data() << false;
    QTest::newRow("no data reply") << QByteArray() << false;
}

// Made by hand, ahead of the server's own replies (which then find the download gone).
void TstCVDBServerFileStore::incompleteDownloads()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, complete);
    QByteArray buffer;
    // 16 is Stock's id, where placed.rdx lies.
    const cvdb_api_msg_cid_t cid = server->downloadFile("placed.rdx", 16, &buffer, &receiver,
                                                        downloadSlot);
    QVERIFY(cid != 0);
    CVMessage context(0);
    if (!reply.isEmpty()) {
        cvdb_api_msg_t *data = replyWith(CVDB_MSG_REPLY_DATA, Wire().u32(1).u32(cid).bytes(reply));
        server->handleDownload(data, context);
        cvdb_api_msg_destroy(data);
    }
    cvdb_api_msg_t *ok = replyWith(CVDB_MSG_REPLY_OK, Wire().u32(1).u32(cid));
    server->handleDownload(ok, context);
    cvdb_api_msg_destroy(ok);
    // The OK reply ends the command either way, so the server's own replies later find nothing to
    // act on.
    QVERIFY(!server->hasCallback(cid));
    if (complete) {
        QCOMPARE(receiver.downloads.size(), 1);
        QCOMPARE(receiver.downloads.at(0).data, QByteArray("hello"));
        QCOMPARE(receiver.downloads.at(0).url.path(), QString("/Stock/placed.rdx"));
        QVERIFY(errors->isEmpty());
    } else {
        QVERIFY(receiver.downloads.isEmpty());
        // A failed download leaves the buffer empty rather than partly filled.
        QVERIFY(buffer.isEmpty());
        QCOMPARE(errors->size(), 1);
        QCOMPARE(errors->at(0).at(1).value<cvdb_api_msg_cid_t>(), cid);
        QVERIFY(errors->at(0).at(2).toString().startsWith("Download of fserv://" + serverAddress
                                                          + "/Stock/placed.rdx failed"));
    }
    // The server's replies come and go without effect.
    QTest::qWait(200);
    QCOMPARE(receiver.downloads.size(), complete ? 1 : 0);
}

void TstCVDBServerFileStore::downloadWithoutCallback()
{
    QByteArray buffer;
    int deliveries = 0;
    const QMetaObject::Connection counting = connect(
            server.get(), &CVDBServer::callDownloadHandler, [&deliveries]() { ++deliveries; });
    const cvdb_api_msg_cid_t cid = server->downloadFile("placed.rdx", 16, &buffer, nullptr,
                                                        QString());
    QVERIFY(cid != 0);
    // With no receiver the buffer is still filled with the file's 18 bytes.
    QTRY_COMPARE_WITH_TIMEOUT(buffer, QByteArray("<corvanetemplate/>"), waitMs);
    disconnect(counting);
    QCOMPARE(deliveries, 0);
    QVERIFY(errors->isEmpty());
}

void TstCVDBServerFileStore::removeOfMissingFile()
{
    server->removeFile(QUrl("fserv://" + serverAddress + "/Custom/missing.rdx"), "m");
    QVERIFY(errors->wait(waitMs));
    QCOMPARE(errors->at(0).at(2).toString(), QString("No such file"));
}

void TstCVDBServerFileStore::refusals()
{
    QByteArray buffer("kept");
    // A path of three parts does not name a directory and a file, so the download is refused
    // before anything is sent.
    QCOMPARE(server->download(QUrl("fserv://h/a/b/c"), &buffer, &receiver, downloadSlot), 0u);
    QCOMPARE(server->downloadFile("x", 17, nullptr, &receiver, downloadSlot), 0u);
    // The local file is missing, so nothing is sent and 0 is returned.
    QCOMPARE(server->uploadFile(env.path("no such file"), "x", "Custom", "m", &receiver,
                                uploadSlot),
             0u);
    // local.rdx exists from uploadFromLocalFile, so only the URL is at fault here.
    QCOMPARE(server->uploadFileToUrl(env.path("local.rdx"), QUrl("fserv://h/a/b/c"), "m",
                                     &receiver, uploadSlot),
             0u);
    server->removeFile(QUrl("fserv://h/a/b/c"), "m");
    // A download refused before it starts leaves the buffer untouched.
    QCOMPARE(buffer, QByteArray("kept"));
    QCOMPARE(errorTexts(),
             QStringList({ "Download aborted, invalid url: fserv://h/a/b/c",
                           "Download aborted, invalid destination buffer.",
                           "Upload aborted: Unable to open local file (" + env.path("no such file")
                                   + "): No such file or directory",
                           "Upload aborted: Unable to parse destination URL (fserv://h/a/b/c).",
                           "Unable to parse URL for file removal: fserv://h/a/b/c" }));
    for (const QList<QVariant> &error : qAsConst(*errors)) {
        QCOMPARE(error.at(0).toString(), serverAddress);
        // Refusals before sending carry command id 0 but still name the connection's host.
        QCOMPARE(error.at(1).value<cvdb_api_msg_cid_t>(), 0u);
    }

    // Never connected, so each command stops at the readiness check.
    CVDBServer idle;
    QSignalSpy idleErrors(&idle, SIGNAL(error(QString,cvdb_api_msg_cid_t,QString)));
    QCOMPARE(idle.listFiles("Custom"), 0u);
    QCOMPARE(idle.downloadFile("x", 17, &buffer, &receiver, downloadSlot), 0u);
    QCOMPARE(idle.uploadData("data", "x", "Custom", "m", &receiver, uploadSlot), 0u);
    QCOMPARE(idleErrors.size(), 3);
    QCOMPARE(idleErrors.at(0).at(2).toString(),
             QString("File listing aborted: Not ready for command."));
    QCOMPARE(idleErrors.at(1).at(2).toString(),
             QString("Download aborted: Not ready for command."));
    QCOMPARE(idleErrors.at(2).at(2).toString(),
             QString("Upload aborted: Not ready for command."));
    // Refused uploads leave no temporary file behind.
    QVERIFY(temporaryFiles().isEmpty());
}

QTEST_GUILESS_MAIN(TstCVDBServerFileStore)
#include "tst_cvdbserver_filestore.moc"
