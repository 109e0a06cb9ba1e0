/*
 * Runs a server executable in a separate process and drives it over its raw binary protocol,
 * checking each Data, Ok and Error reply field by field. Each test starts the server through
 * TestServerProcess with its own command-line options, connects one or more Client objects, sends
 * command frames and compares what comes back. Helpers in the anonymous namespace wrap the
 * multi-step file exchanges: uploads take a start, data messages and an end, while a download is
 * one command answered by chunked data replies. They also flatten directory listings, so tests
 * compare whole results. cleanup() stops the server after every test function and data row, so
 * state persists only where a test restarts against the same store; the command-line tests run the
 * executable directly and check exit codes and output instead.
 */
#include "rawclient.h"
#include "testserverprocess.h"

#include <QCryptographicHash>
#include <QtTest>

using namespace Raw;

namespace {

// Fixed listen address shared by every test except listensOnIpv6; addressTaken depends on the
// running server holding exactly this address.
const QString address = QStringLiteral("127.0.0.201");

// Directory ids the server uses under its default protocol; directories_data shows that protocols
// before 14.1 use 13, 17 and 18 instead.
const quint32 bookmarks = 12, stock = 16, custom = 17;

// The client library's way: chunks of at most 4096 bytes, at most 31,768 data bytes a message.
QByteArray upload(Client &client, quint32 session, quint32 kind, const QByteArray &name,
                  const QByteArray &content, const QByteArray &endName = QByteArray(),
                  int *dataMessages = nullptr)
{
    // collect() returns only the data bodies; the final Ok or Error reply of the command, with its
    // reason, lands in last.
    Reply last;
    // FileUpload carries the directory id and the name, and must be answered by exactly one data
    // body holding the upload id.
    const QList<QByteArray> started =
            client.collect(client.command(FileUpload, session, u32(kind) + str(name)), &last);
    // An Ok that comes with zero or several bodies also returns here, with "start: " followed by
    // that reply's reason.
    if (last.type != Ok || started.size() != 1)
        return "start: " + last.reason;
    const quint32 id = Cursor { started.first() }.u32();
    int offset = 0;
    int messages = 0;
    // Empty content skips this loop and goes straight to the end command with zero data messages,
    // which is why the "0 bytes" row expects 0.
    while (offset < content.size()) {
        QByteArray message = u32(id);
        // A message is the upload id followed by chunks, each prefixed by a u16 length. For 40000
        // bytes the first message gets seven 4096-byte chunks plus a 3096-byte chunk (31768
        // bytes), and the second gets 4096, 4096 and 40: two messages in all. For 70000 bytes
        // there are 31768, 31768 and 6464 bytes: three messages.
        for (int inMessage = 0; inMessage < 31768 && offset < content.size();) {
            // n is bounded by the chunk size, the room left in this message and the content left,
            // so it never exceeds 4096 and always fits the u16 length.
            const int n = qMin(4096, qMin(31768 - inMessage, content.size() - offset));
            message += u16(quint16(n)) + content.mid(offset, n);
            offset += n;
            inMessage += n;
        }
        ++messages;
        // Each data message waits for its own reply before the next is built, so the first refused
        // message ends the upload with its reason.
        client.collect(client.command(FileUploadData, session, message), &last);
        if (last.type != Ok)
            return "data: " + last.reason;
    }
    // The count is reported only after every data message succeeded; on an early return the
    // caller's variable keeps its old value.
    if (dataMessages)
        *dataMessages = messages;
    // The end repeats the directory id and the upload id; the name may be empty or repeat the
    // start name, as uploadMistakes checks.
    client.collect(client.command(FileUploadEnd, session, u32(kind) + u32(id) + str(endName)),
                   &last);
    // Success is an empty array, so callers compare against QByteArray() to get the reason printed
    // on failure.
    return last.type == Ok ? QByteArray() : "end: " + last.reason;
}

// The content, or the error reason after "error: ".
QByteArray download(Client &client, quint32 session, quint32 kind, const QByteArray &name,
                    int *dataReplies = nullptr)
{
    Reply last;
    const QList<QByteArray> bodies =
            client.collect(client.command(FileDownload, session, u32(kind) + str(name)), &last);
    // Errors come back as "error: " plus the reason, which is why tests compare against strings
    // such as "error: No such file".
    if (last.type != Ok)
        return "error: " + last.reason;
    if (dataReplies)
        *dataReplies = bodies.size();
    QByteArray content;
    quint32 total = 0;
    // The first body begins with a u32 total size. Every body then holds u16-length-prefixed
    // chunks until it ends. An empty file still gets one body holding only the total 0, so the "0
    // bytes" row expects one reply.
    for (int k = 0; k < bodies.size(); ++k) {
        Cursor body { bodies[k] };
        if (k == 0)
            total = body.u32();
        while (!body.atEnd())
            content += body.take(body.u16());
        // If the cursor flags a failed read, the download is reported as a cut chunk rather than
        // returning partial content.
        if (body.failed)
            return "error: cut chunk";
    }
    // The concatenated chunks must match the announced total; a mismatch yields "error: size"
    // followed by the total the server claimed.
    return total == quint32(content.size()) ? content : "error: size " + QByteArray::number(total);
}

// One record of a FileList body. fileRoundTrip shows that second holds the directory name
// ("Custom") and that mtime is in seconds since the epoch.
struct Listed
{
    QByteArray name;
    QByteArray second;
    quint32 size;
    quint32 mtime;
};

// A listing may span several data bodies, each packing records back to back; they are flattened
// into one list in arrival order.
QList<Listed> listFiles(Client &client, quint32 session, quint32 kind, Reply *last)
{
    QList<Listed> files;
    for (const QByteArray &bytes : client.collect(client.command(FileList, session, u32(kind)),
                                                  last)) {
        Cursor body { bytes };
        while (!body.atEnd()) {
            Listed file;
            file.name = body.str();
            file.second = body.str();
            file.size = body.u32();
            file.mtime = body.u32();
            files.append(file);
        }
    }
    return files;
}

// Deterministic test content. 7k alone repeats every 256 bytes, so every 4096-byte chunk would be
// identical; adding k/251 makes chunks at different offsets differ, and a misplaced chunk then
// fails the comparison. Example: k = 251 gives (1757 + 1) & 0xff = 222.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int k = 0; k < size; ++k)
        bytes[k] = char((k * 7 + k / 251) & 0xff);
    return bytes;
}

} // namespace

// Qt Test class: every private slot is a test function, and each *_data slot supplies the rows its
// partner fetches with QFETCH.
class tst_TestServer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and after every data row.
    void cleanup();

    void logIn_data();
    void logIn();
    void logInRefused_data();
    void logInRefused();
    void commandBeforeLogIn();
    void sessions();
    void sessionNewPayload_data();
    void sessionNewPayload();
    void transactions();
    void refusedCommand_data();
    void refusedCommand();
    void directories_data();
    void directories();
    void fileRoundTrip_data();
    void fileRoundTrip();
    void refusedFileName_data();
    void refusedFileName();
    void uploadMistakes();
    void storeOnDisk();
    void commitIsBroadcast();
    void commitsWithoutIds131();
    void frameLog();
    void survivesHostileClient_data();
    void survivesHostileClient();
    void stopsWithClientsConnected();
    void listensOnIpv6();
    void fingerprint();
    void commandLine_data();
    void commandLine();
    void addressTaken();

private:
    // Starts m_server with the given options and fails the test with the server's error string if
    // it does not come up.
    void start(const QStringList &arguments = QStringList());

    // One server process object bound to the fixed address, reused by every test that calls
    // start().
    TestServerProcess m_server { address };
};

void tst_TestServer::start(const QStringList &arguments)
{
    QVERIFY2(m_server.start(arguments), qPrintable(m_server.errorString()));
}

void tst_TestServer::cleanup()
{
    // Tests that already stopped the server themselves, such as storeOnDisk, skip the second stop
    // here.
    if (m_server.isRunning())
        QVERIFY2(m_server.stop(), qPrintable(m_server.errorString()));
}

void tst_TestServer::logIn_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<quint32>("word");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("auth");

    // Expected auth reply for older protocols: one byte followed by two u64 words.
    const QByteArray words = u8(1) + u64(0xff) + u64(0x0f);
    // From 14.1 on, the auth reply carries a further u64 and u32 after those words.
    const QByteArray auth = words + u64(0x01) + u32(0x02);
    // Each row pairs a protocol option with the u32 word and version string the server must report
    // in its system information.
    QTest::newRow("15.1") << QStringLiteral("15.1") << quint32(0x4080) << QByteArray("15.1.0")
                          << auth;
    QTest::newRow("15.0") << QStringLiteral("15.0") << quint32(0x4003) << QByteArray("15.0.3")
                          << auth;
    QTest::newRow("14.1") << QStringLiteral("14.1") << quint32(0x3082) << QByteArray("14.1.2")
                          << auth;
    // The two permission words and nothing after them.
    QTest::newRow("14.0") << QStringLiteral("14.0") << quint32(0x3003) << QByteArray("14.0.3")
                          << words;
    QTest::newRow("13.1") << QStringLiteral("13.1") << quint32(0x2089) << QByteArray("13.1.9")
                          << words;
    QTest::newRow("13.0") << QStringLiteral("13.0") << quint32(0x2007) << QByteArray("13.0.7")
                          << words;
}

void tst_TestServer::logIn()
{
    QFETCH(QString, protocol);
    QFETCH(quint32, word);
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, auth);

    // The protocol is chosen per run through the server's --protocol option.
    start({ QStringLiteral("--protocol=") + protocol });
    Client client(address);
    QVERIFY2(client.logIn(), qPrintable(client.error()));
    // System information is the row's u32 word, its version string and the server name, in that
    // order.
    QCOMPARE(client.systemInformation(),
             u32(word) + str(version) + str("cvdb-testserver"));
    QCOMPARE(client.authReply(), auth);
}

void tst_TestServer::logInRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("payload");

    // Each payload is a raw Auth frame body: user string, then password string. The "password
    // missing" row sends only the user string.
    QTest::newRow("wrong password") << QStringList() << str("tester") + str("wrong");
    QTest::newRow("wrong user") << QStringList() << str("other") + str("tallyscope");
    QTest::newRow("password missing") << QStringList() << str("tester");
    // The server is started with its own credentials, so the default pair must then be refused.
    QTest::newRow("defaults with own credentials")
            << QStringList { QStringLiteral("--user=ann"), QStringLiteral("--password=s3") }
            << str("tester") + str("tallyscope");
}

void tst_TestServer::logInRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, payload);

    start(arguments);
    Client client(address);
    // handshake() stops before authenticating, so the Auth frame can be sent by hand with an
    // arbitrary payload.
    QVERIFY2(client.handshake(), qPrintable(client.error()));
    client.sendFrame(Auth, payload);
    quint32 type = 0;
    QByteArray reply;
    QVERIFY(client.readFrame(&type, &reply));
    QCOMPARE(type, quint32(AuthReply));
    // A refusal is an AuthReply whose body is a single zero byte, and the server then closes the
    // connection.
    QCOMPARE(reply, u8(0));
    QVERIFY(client.waitForClosed());

    // For the row that configured its own credentials, a second client must still log in with
    // them, showing the refusal came from the credentials alone.
    if (!arguments.isEmpty()) {
        Client own(address);
        QVERIFY2(own.logIn("ann", "s3"), qPrintable(own.error()));
    }
}

void tst_TestServer::commandBeforeLogIn()
{
    start();
    Client client(address);
    QVERIFY2(client.handshake(), qPrintable(client.error()));
    // A command sent after the handshake but before authenticating is refused with an Error that
    // still echoes its cid.
    const quint32 cid = client.command(SessionNew, 0);
    const Reply reply = client.readReply();
    QCOMPARE(reply.type, quint32(Error));
    QCOMPARE(reply.cid, cid);
    QCOMPARE(reply.reason, QByteArray("Not logged in"));
}

void tst_TestServer::sessions()
{
    start();
    Client client(address);
    QVERIFY2(client.logIn(), qPrintable(client.error()));

    // The new session's id comes in a data reply whose header still names session 0.
    const quint32 cid = client.command(SessionNew, 0);
    // Reads replies one at a time instead of using collect(), to check the header of the data
    // reply and the Ok separately.
    Reply data = client.readReply();
    QCOMPARE(data.type, quint32(Data));
    QCOMPARE(data.session, quint32(0));
    QCOMPARE(data.cid, cid);
    const quint32 session = data.body.u32();
    // Session ids start at 1001 and increase by one; the next session below gets 1002.
    QCOMPARE(session, quint32(1001));
    QVERIFY(data.body.atEnd());
    const Reply ok = client.readReply();
    QCOMPARE(ok.type, quint32(Ok));
    QCOMPARE(ok.cid, cid);
    QVERIFY(ok.body.atEnd());

    Reply last;
    QList<QByteArray> bodies = client.collect(client.command(SessionVersion, session), &last);
    QCOMPARE(last.type, quint32(Ok));
    QCOMPARE(last.session, session);
    // Under the default 15.1 protocol the version body matches the system information checked in
    // logIn.
    QCOMPARE(bodies, QList<QByteArray> { u32(0x4080) + str("15.1.0") + str("cvdb-testserver") });

    bodies = client.collect(client.command(SessionDiag, session), &last);
    QCOMPARE(last.type, quint32(Ok));
    // SessionDiag answers one data body of four newline-terminated strings describing the session.
    QCOMPARE(bodies, QList<QByteArray> { str("Session: 1001\n") + str("User: tester\n")
                                         + str("Protocol: 15.1\n")
                                         + str("Transaction: none\n") });

    QCOMPARE(client.openSession(5), quint32(1002));
    // SessionDestroy is sent on session 0 and names its target in the payload; a second destroy of
    // the same id fails.
    client.collect(client.command(SessionDestroy, 0, u32(session)), &last);
    QCOMPARE(last.type, quint32(Ok));
    client.collect(client.command(SessionDestroy, 0, u32(session)), &last);
    QCOMPARE(last.type, quint32(Error));
    QCOMPARE(last.reason, QByteArray("No such session 1001"));
    // Once destroyed, commands addressed to that session get the same "No such session" error.
    client.collect(client.command(SessionVersion, session), &last);
    QCOMPARE(last.reason, QByteArray("No such session 1001"));
}

void tst_TestServer::sessionNewPayload_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("reason");

    // An empty payload and a one-byte flag of either value are accepted; a two-byte payload is
    // refused as malformed.
    QTest::newRow("none (15.x clients)") << QByteArray() << QByteArray();
    QTest::newRow("flag 0 (older clients)") << u8(0) << QByteArray();
    QTest::newRow("flag 1") << u8(1) << QByteArray();
    QTest::newRow("two bytes") << u16(0) << QByteArray("Malformed request");
}

void tst_TestServer::sessionNewPayload()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, reason);

    start();
    Client client(address);
    QVERIFY2(client.logIn(), qPrintable(client.error()));
    Reply last;
    client.collect(client.command(SessionNew, 0, payload), &last);
    // An empty expected reason means the row must succeed.
    QCOMPARE(last.type, quint32(reason.isEmpty() ? Ok : Error));
    QCOMPARE(last.reason, reason);
}

void tst_TestServer::transactions()
{
    start();
    Client client(address);
    QVERIFY2(client.logIn(), qPrintable(client.error()));
    Reply last;
    QList<QByteArray> bodies = client.collect(client.command(SessionNew, 0), &last);
    // The new session id is the first u32 of the single data body.
    const quint32 session = Cursor { bodies.first() }.u32();

    // Begin answers the commit the transaction starts from.
    bodies = client.collect(client.command(Begin, session, u32(5) + u8(0)), &last);
    QCOMPARE(last.type, quint32(Ok));
    QCOMPARE(bodies.size(), 1);
    // A commit record: u64 commit id, a second u64 that must be nonzero and never decrease, the
    // author string and the message string.
    Cursor commit { bodies.first() };
    // A fresh server starts from commit 1, whose message is "initial".
    QCOMPARE(commit.u64(), quint64(1));
    const quint64 started = commit.u64();
    QVERIFY(started > 0);
    QCOMPARE(commit.str(), QByteArray("cvdb-testserver"));
    QCOMPARE(commit.str(), QByteArray("initial"));
    QVERIFY(commit.atEnd() && !commit.failed);

    client.collect(client.command(Begin, session, u32(5) + u8(0)), &last);
    QCOMPARE(last.reason, QByteArray("A transaction is already open"));

    bodies = client.collect(client.command(Commit, session, str("first commit")), &last);
    QCOMPARE(last.type, quint32(Ok));
    commit = Cursor { bodies.first() };
    // The first real commit gets id 2, and the transaction is then closed, so a second Commit
    // fails.
    QCOMPARE(commit.u64(), quint64(2));
    QVERIFY(commit.u64() >= started);
    QCOMPARE(commit.str(), QByteArray("cvdb-testserver"));
    QCOMPARE(commit.str(), QByteArray("first commit"));

    client.collect(client.command(Commit, session, str("again")), &last);
    QCOMPARE(last.reason, QByteArray("No transaction is open"));
    client.collect(client.command(Begin, session, u32(10) + u8(0)), &last);
    QCOMPARE(last.type, quint32(Ok));
    // Rollback closes a transaction just as Commit does, so a second Rollback reports that none is
    // open.
    client.collect(client.command(Rollback, session), &last);
    QCOMPARE(last.type, quint32(Ok));
    client.collect(client.command(Rollback, session), &last);
    QCOMPARE(last.reason, QByteArray("No transaction is open"));
    client.collect(client.command(Begin, session, u32(7) + u8(0)), &last);
    QCOMPARE(last.reason, QByteArray("Unknown transaction kind 7"));
    // A null commit message is allowed.
    client.collect(client.command(Begin, session, u32(5) + u8(0)), &last);
    // The message is a bare u32 zero in place of a string.
    bodies = client.collect(client.command(Commit, session, u32(0)), &last);
    QCOMPARE(last.type, quint32(Ok));
}

void tst_TestServer::refusedCommand_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<int>("transactionKind");
    // Columns: the command code, the transaction kind to begin first (0 for none), and whether to
    // open a real session or use one nobody opened.
    QTest::addColumn<bool>("ownSession");
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<QByteArray>("reason");

    QTest::newRow("unknown command") << quint32(0x10999) << 0 << true << QByteArray()
                                     << QByteArray("Unknown command 0x10999");
    QTest::newRow("statistics request nobody sends") << quint32(0x19a01) << 5 << true
                                                     << QByteArray()
                                                     << QByteArray("Unknown command 0x19a01");
    QTest::newRow("session of nobody") << quint32(SessionVersion) << 0 << false << QByteArray()
                                       << QByteArray("No such session 4242");
    QTest::newRow("file command without transaction") << quint32(FileTypes) << 0 << true
            << QByteArray() << QByteArray("No transaction is open");
    // Kind 5 opens a transaction that file commands refuse; kind 10 is the one they accept.
    QTest::newRow("file command in statistics transaction") << quint32(FileTypes) << 5 << true
            << QByteArray() << QByteArray("Not a file-server transaction");
    // A two-byte payload is too short for the directory id FileList needs.
    QTest::newRow("field missing") << quint32(FileList) << 10 << true << u16(0)
                                   << QByteArray("Malformed request");
    QTest::newRow("no such directory") << quint32(FileList) << 10 << true << u32(18)
                                       << QByteArray("No such directory 18");
    QTest::newRow("download of nothing") << quint32(FileDownload) << 10 << true
            << u32(custom) + str("none.rdx") << QByteArray("No such file");
    QTest::newRow("removal of nothing") << quint32(FileRemove) << 10 << true
            << u32(custom) + str("none.rdx") << QByteArray("No such file");
    // The string's length field claims far more bytes than the three that follow.
    QTest::newRow("string count 0xffffffff") << quint32(FileDownload) << 10 << true
            << u32(custom) + u32(0xffffffff) + "abc" << QByteArray("Malformed request");
}

void tst_TestServer::refusedCommand()
{
    QFETCH(quint32, code);
    QFETCH(int, transactionKind);
    QFETCH(bool, ownSession);
    QFETCH(QByteArray, fields);
    QFETCH(QByteArray, reason);

    start();
    Client client(address);
    QVERIFY2(client.logIn(), qPrintable(client.error()));
    Reply last;
    // 4242 is never opened, so rows without their own session get "No such session 4242".
    quint32 session = 4242;
    if (ownSession) {
        // The Begin result is not checked here; rows that depend on it show a failure through the
        // reason compared below.
        session = Cursor { client.collect(client.command(SessionNew, 0), &last).first() }.u32();
        if (transactionKind != 0)
            client.collect(client.command(Begin, session, u32(transactionKind) + u8(0)), &last);
    }
    const quint32 cid = client.command(code, session, fields);
    const QList<QByteArray> data = client.collect(cid, &last);
    // A refused command must produce no data replies at all, only one Error that echoes the
    // command's cid and session.
    QVERIFY(data.isEmpty());
    QCOMPARE(last.type, quint32(Error));
    QCOMPARE(last.cid, cid);
    QCOMPARE(last.session, session);
    QCOMPARE(last.reason, reason);
}

void tst_TestServer::directories_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QVector<quint32>>("ids");

    QTest::newRow("15.1") << QStringLiteral("15.1")
                          << QVector<quint32> { bookmarks, stock, custom };
    // Servers older than 14.1 number their directories from 13.
    QTest::newRow("14.0") << QStringLiteral("14.0") << QVector<quint32> { 13, 17, 18 };
    QTest::newRow("13.1") << QStringLiteral("13.1") << QVector<quint32> { 13, 17, 18 };
    QTest::newRow("13.0") << QStringLiteral("13.0") << QVector<quint32> { 13, 17, 18 };
}

void tst_TestServer::directories()
{
    QFETCH(QString, protocol);
    QFETCH(QVector<quint32>, ids);

    start({ QStringLiteral("--protocol=") + protocol });
    Client client(address);
    QVERIFY2(client.logIn(), qPrintable(client.error()));
    const quint32 session = client.openSession(10);
    // One file is uploaded to the third directory so that its count becomes 1 while the others
    // stay 0.
    QVERIFY(upload(client, session, ids[2], "one.rdx", "1").isEmpty());
    Reply last;
    const QList<QByteArray> bodies = client.collect(client.command(FileTypes, session), &last);
    QCOMPARE(last.type, quint32(Ok));
    // The FileTypes body lists each directory as id, name and a u32 that is 1 only for the
    // directory just uploaded to.
    QCOMPARE(bodies, QList<QByteArray> { u32(ids[0]) + str("Bookmarks") + u32(0)
                                         + u32(ids[1]) + str("Stock") + u32(0)
                                         + u32(ids[2]) + str("Custom") + u32(1) });
}

void tst_TestServer::fileRoundTrip_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("dataMessages");
    QTest::addColumn<int>("dataReplies");

    // Downloads carry seven 4096-byte chunks a reply.
    QTest::newRow("0 bytes") << 0 << 0 << 1;
    // Downloads fit 28672 bytes in a reply, so 40000 bytes needs two replies and 70000 needs three
    // (28672 + 28672 + 12656); the upload message counts follow upload()'s 31768-byte limit.
    QTest::newRow("40000 bytes") << 40000 << 2 << 2;
    QTest::newRow("70000 bytes") << 70000 << 3 << 3;
}

void tst_TestServer::fileRoundTrip()
{
    QFETCH(int, size);
    QFETCH(int, dataMessages);
    QFETCH(int, dataReplies);

    start();
    Client client(address);
    QVERIFY2(client.logIn(), qPrintable(client.error()));
    const quint32 session = client.openSession(10);
    QVERIFY(session != 0);
    const QByteArray content = pattern(size);
    // -1 makes an upload that never reports its count fail the comparison.
    int messages = -1;
    QCOMPARE(upload(client, session, custom, "round trip.rdx", content, QByteArray(), &messages),
             QByteArray());
    QCOMPARE(messages, dataMessages);

    Reply last;
    const QList<Listed> files = listFiles(client, session, custom, &last);
    QCOMPARE(last.type, quint32(Ok));
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.first().name, QByteArray("round trip.rdx"));
    QCOMPARE(files.first().second, QByteArray("Custom"));
    QCOMPARE(files.first().size, quint32(size));
    // The modification time only has to be within an hour of now, allowing for clock differences.
    QVERIFY(qAbs(qint64(files.first().mtime) - QDateTime::currentSecsSinceEpoch()) < 3600);

    int replies = -1;
    const QByteArray downloaded = download(client, session, custom, "round trip.rdx", &replies);
    QCOMPARE(downloaded.size(), content.size());
    QVERIFY(downloaded == content);
    QCOMPARE(replies, dataReplies);

    // After removal the listing is empty and a download fails with the server's reason.
    client.collect(client.command(FileRemove, session, u32(custom) + str("round trip.rdx")),
                   &last);
    QCOMPARE(last.type, quint32(Ok));
    QVERIFY(listFiles(client, session, custom, &last).isEmpty());
    QCOMPARE(download(client, session, custom, "round trip.rdx"),
             QByteArray("error: No such file"));
}

void tst_TestServer::refusedFileName_data()
{
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("../escape.rdx") << QByteArray("../escape.rdx");
    QTest::newRow("Stock/../../escape.rdx") << QByteArray("Stock/../../escape.rdx");
    QTest::newRow("..") << QByteArray("..");
    QTest::newRow("empty") << QByteArray("");
    // An empty name and a 255-byte name are refused the same way as names that climb out of the
    // directory.
    QTest::newRow("255 bytes") << QByteArray(255, 'n');
}

void tst_TestServer::refusedFileName()
{
    QFETCH(QByteArray, name);

    QTemporaryDir store;
    // The store lives in a subdirectory of a temporary directory, so a write that escapes it would
    // be visible next to it.
    start({ QStringLiteral("--store=") + store.filePath(QStringLiteral("store")) });
    Client client(address);
    QVERIFY2(client.logIn(), qPrintable(client.error()));
    const quint32 session = client.openSession(10);
    // Upload, download and removal must each refuse the name before touching the disk.
    QCOMPARE(upload(client, session, custom, name, "x"), QByteArray("start: Invalid file name"));
    QCOMPARE(download(client, session, custom, name), QByteArray("error: Invalid file name"));
    Reply last;
    client.collect(client.command(FileRemove, session, u32(custom) + str(name)), &last);
    QCOMPARE(last.reason, QByteArray("Invalid file name"));
    // No escape.rdx may appear in the temporary directory that holds the store.
    QVERIFY(!QFileInfo::exists(store.filePath(QStringLiteral("escape.rdx"))));
}

void tst_TestServer::uploadMistakes()
{
    start();
    Client client(address);
    QVERIFY2(client.logIn(), qPrintable(client.error()));
    const quint32 session = client.openSession(10);
    Reply last;

    // Data for an upload id that was never started is refused with that id in the reason.
    client.collect(client.command(FileUploadData, session, u32(777) + u16(1) + "x"), &last);
    QCOMPARE(last.reason, QByteArray("No such upload 777"));

    // Returns 0 when the start produced no data body, which the check below treats as a failed
    // start.
    auto startUpload = [&](const QByteArray &name) {
        const QList<QByteArray> started = client.collect(
                client.command(FileUpload, session, u32(bookmarks) + str(name)), &last);
        return started.isEmpty() ? 0u : Cursor { started.first() }.u32();
    };
    quint32 id = startUpload("a.rdx");
    QVERIFY(id != 0);
    // The chunk announces 5 bytes but only 3 follow.
    client.collect(client.command(FileUploadData, session, u32(id) + u16(5) + "abc"), &last);
    QCOMPARE(last.reason, QByteArray("Malformed request"));
    // A malformed data message ends the upload.
    client.collect(client.command(FileUploadEnd, session, u32(bookmarks) + u32(id) + str("")),
                   &last);
    // The upload id is gone after the malformed message, so ending it reports no such upload.
    QCOMPARE(last.reason, QByteArray("No such upload %1").replace("%1", QByteArray::number(id)));

    id = startUpload("a.rdx");
    // The end must name the same directory as the start; here it names Custom instead of
    // Bookmarks.
    client.collect(client.command(FileUploadEnd, session, u32(custom) + u32(id) + str("")), &last);
    QCOMPARE(last.reason, QByteArray("Upload directory mismatch"));
    id = startUpload("a.rdx");
    client.collect(client.command(FileUploadEnd, session, u32(bookmarks) + u32(id) + str("b.rdx")),
                   &last);
    QCOMPARE(last.reason, QByteArray("Upload name mismatch"));
    // Neither mismatched end left a file in Bookmarks.
    QVERIFY(listFiles(client, session, bookmarks, &last).isEmpty());

    // The end may repeat the name or leave it empty.
    QCOMPARE(upload(client, session, bookmarks, "a.rdx", "A", "a.rdx"), QByteArray());
    QCOMPARE(upload(client, session, bookmarks, "b.rdx", "B", QByteArray()), QByteArray());
    QCOMPARE(listFiles(client, session, bookmarks, &last).size(), 2);
}

void tst_TestServer::storeOnDisk()
{
    QTemporaryDir root;
    const QString store = root.filePath(QStringLiteral("store"));
    // Seeds a file into Stock before the server starts, to show the server serves files already on
    // disk.
    QVERIFY(QDir().mkpath(store + QStringLiteral("/Stock")));
    QFile stockFile(store + QStringLiteral("/Stock/shipped.rdx"));
    QVERIFY(stockFile.open(QIODevice::WriteOnly));
    stockFile.write("<corvanetemplate/>");
    stockFile.close();

    start({ QStringLiteral("--store=") + store });
    {
        Client client(address);
        QVERIFY2(client.logIn(), qPrintable(client.error()));
        const quint32 session = client.openSession(10);
        QCOMPARE(download(client, session, stock, "shipped.rdx"),
                 QByteArray("<corvanetemplate/>"));
        QCOMPARE(upload(client, session, custom, "mine.rdx", "saved"), QByteArray());
    }
    // Stopping here lets the store be inspected after shutdown; cleanup then finds the server
    // already stopped.
    QVERIFY2(m_server.stop(), qPrintable(m_server.errorString()));
    // An upload to Custom is written as store/Custom/mine.rdx under its own name.
    QFile saved(store + QStringLiteral("/Custom/mine.rdx"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("saved"));
    // The Bookmarks directory exists after the run even though nothing was uploaded to it.
    QVERIFY(QFileInfo(store + QStringLiteral("/Bookmarks")).isDir());

    // A second run on the same store must serve the file saved by the first.
    start({ QStringLiteral("--store=") + store });
    Client client(address);
    QVERIFY2(client.logIn(), qPrintable(client.error()));
    const quint32 session = client.openSession(10);
    QCOMPARE(download(client, session, custom, "mine.rdx"), QByteArray("saved"));
}

void tst_TestServer::commitIsBroadcast()
{
    start();
    Client writer(address);
    Client watcher(address);
    QVERIFY2(writer.logIn(), qPrintable(writer.error()));
    QVERIFY2(watcher.logIn(), qPrintable(watcher.error()));
    const quint32 writerSession = writer.openSession(10);
    const quint32 watcherSession = watcher.openSession(5);
    Reply last;

    // A commit that changed nothing stays between the committer and the server.
    writer.collect(writer.command(Commit, writerSession, str("nothing")), &last);
    QCOMPARE(last.type, quint32(Ok));
    // The watcher's own probe must be answered first, showing no broadcast was queued ahead of it;
    // the second read consumes the probe's remaining reply.
    const quint32 probe = watcher.command(SessionVersion, watcherSession);
    QCOMPARE(watcher.readReply().cid, probe);
    watcher.readReply();

    // The previous commit closed the transaction, so a new one is begun before uploading.
    writer.collect(writer.command(Begin, writerSession, u32(10) + u8(0)), &last);
    QCOMPARE(upload(writer, writerSession, custom, "new.rdx", "n"), QByteArray());
    const QList<QByteArray> committed =
            writer.collect(writer.command(Commit, writerSession, str("added new.rdx")), &last);
    QCOMPARE(last.type, quint32(Ok));

    // The watcher receives an unsolicited BroadcastCommit without sending anything.
    Reply notice = watcher.readReply();
    QCOMPARE(notice.type, quint32(BroadcastCommit));
    // The broadcast body is a u32 zero followed by exactly the commit record the writer received.
    QCOMPARE(notice.body.bytes, u32(0) + committed.first());
    Cursor commit { committed.first() };
    // Id 3 follows the initial commit 1 and the empty commit made above.
    QCOMPARE(commit.u64(), quint64(3));
    commit.u64();
    commit.str();
    QCOMPARE(commit.str(), QByteArray("added new.rdx"));
}

// 13.1 has no commit ids: begin and commit answer ok alone, and the broadcast carries the
// commit's log as its reason text.
void tst_TestServer::commitsWithoutIds131()
{
    start({ QStringLiteral("--protocol=13.1") });
    Client writer(address);
    Client watcher(address);
    QVERIFY2(writer.logIn(), qPrintable(writer.error()));
    QVERIFY2(watcher.logIn(), qPrintable(watcher.error()));
    Reply last;
    const QList<QByteArray> created = writer.collect(writer.command(SessionNew, 0), &last);
    QCOMPARE(created.size(), 1);
    const quint32 writerSession = Cursor { created.first() }.u32();
    // Under 13.1, Begin answers no data body, only the Ok.
    QCOMPARE(writer.collect(writer.command(Begin, writerSession, u32(10) + u8(0)), &last),
             QList<QByteArray>());
    QCOMPARE(last.type, quint32(Ok));
    QVERIFY(watcher.openSession(5));

    // 18 is the Custom directory's id under 13.1, per directories_data.
    QCOMPARE(upload(writer, writerSession, 18, "new.rdx", "n"), QByteArray());
    QCOMPARE(writer.collect(writer.command(Commit, writerSession, str("added new.rdx")), &last),
             QList<QByteArray>());
    QCOMPARE(last.type, quint32(Ok));

    const Reply notice = watcher.readReply();
    QCOMPARE(notice.type, quint32(BroadcastCommit));
    // The broadcast carries a u32 zero followed by the commit message string instead of a commit
    // record.
    QCOMPARE(notice.body.bytes, u32(0) + str("added new.rdx"));
}

void tst_TestServer::frameLog()
{
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("frames.log"));
    start({ QStringLiteral("--frame-log=") + logPath });
    Client client(address);
    QVERIFY2(client.logIn(), qPrintable(client.error()));
    Reply last;
    client.collect(client.command(SessionNew, 0), &last);
    // A two-byte payload cannot hold the session id SessionDestroy needs, so the request is
    // malformed and logged as such.
    client.collect(client.command(SessionDestroy, 0, u16(1)), &last);
    QCOMPARE(last.reason, QByteArray("Malformed request"));

    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    const QList<QByteArray> lines = text.split('\n');
    QVERIFY(lines.size() >= 5);
    // Each log line starts with the connection number; the first line records the connect and the
    // peer address.
    QCOMPARE(lines[0], QByteArray("#1 connect 127.0.0.1"));
    // The user name is shown, the password's 15 bytes are not.
    QCOMPARE(lines[1], "#1 frame 0x10001 AUTH length 26: " + str("tester").toHex(' ')
                               + " [15 bytes withheld]");
    QCOMPARE(lines[2],
             QByteArray("#1 frame 0x10101 SESSION_NEW length 8: 00 00 00 00 00 00 00 01"));
    // What could not be read is noted after its frame.
    QCOMPARE(lines[4], QByteArray("#1 malformed 0x10102 SESSION_DESTROY"));
    // The password's bytes must not appear in hex anywhere in the log.
    QVERIFY(!text.contains(QByteArray("tallyscope").toHex(' ')));
}

void tst_TestServer::survivesHostileClient_data()
{
    QTest::addColumn<QString>("attack");

    QTest::newRow("garbage instead of the answer") << QStringLiteral("garbage");
    QTest::newRow("close after connecting") << QStringLiteral("close at once");
    QTest::newRow("close during the key exchange") << QStringLiteral("close in key");
    QTest::newRow("key that does not decrypt") << QStringLiteral("bad key");
    QTest::newRow("encrypted garbage") << QStringLiteral("encrypted garbage");
    QTest::newRow("close in the middle of a frame") << QStringLiteral("half frame");
    QTest::newRow("frame length 0xffff") << QStringLiteral("broken frame");
    QTest::newRow("frames without a header") << QStringLiteral("frames without a header");
}

void tst_TestServer::survivesHostileClient()
{
    QFETCH(QString, attack);

    start();
    // 5000 random bytes, different on every run.
    QByteArray noise(5000, '\0');
    for (char &c : noise)
        c = char(QRandomGenerator::global()->bounded(256));
    // Fixed bytes written first in the two key-exchange attacks; the server then sends 260 bytes
    // back.
    const QByteArray answer = QByteArray::fromHex("766e6401");
    {
        // The hostile client is scoped so its connection is dropped before the server's health is
        // checked.
        Client hostile(address);
        if (attack == QLatin1String("garbage")) {
            QVERIFY(hostile.connectToServer());
            hostile.writeRaw(noise);
            QVERIFY(hostile.waitForClosed());
        } else if (attack == QLatin1String("close at once")) {
            QVERIFY(hostile.connectToServer());
        } else if (attack == QLatin1String("close in key")) {
            QVERIFY(hostile.connectToServer());
            hostile.writeRaw(answer);
            QCOMPARE(hostile.readRaw(4 + 256).size(), 4 + 256);
            // Sends 60 noise bytes and then drops the connection mid-exchange.
            hostile.writeRaw(noise.left(60));
        } else if (attack == QLatin1String("bad key")) {
            QVERIFY(hostile.connectToServer());
            hostile.writeRaw(answer);
            QCOMPARE(hostile.readRaw(4 + 256).size(), 4 + 256);
            hostile.writeRaw(QByteArray(128, '\xff'));
            QVERIFY(hostile.waitForClosed());
        } else {
            QVERIFY2(hostile.logIn(), qPrintable(hostile.error()));
            if (attack == QLatin1String("encrypted garbage")) {
                hostile.sendEncrypted(noise);
            } else if (attack == QLatin1String("half frame")) {
                // The frame header announces 100 bytes, but only 50 follow before the client
                // disconnects.
                hostile.sendEncrypted(u32(SessionNew) + u16(100) + QByteArray(50, 'h'));
            } else if (attack == QLatin1String("broken frame")) {
                // A frame claiming length 0xffff makes the server close the connection.
                hostile.sendEncrypted(u32(SessionNew) + u16(0xffff) + QByteArray(100, 'b'));
                QVERIFY(hostile.waitForClosed());
            } else if (attack == QLatin1String("frames without a header")) {
                // Frames sent without the session and cid fields: four unusual types with empty
                // payloads, then a SessionVersion frame whose payload is too short.
                for (quint32 type : { 0u, 0x20003u, 0x21000u, 0xffffffffu })
                    hostile.sendFrame(type, QByteArray());
                hostile.sendFrame(SessionVersion, u32(7));
                // Each of the five frames is answered with Malformed request in session 0 with cid
                // 0, since no header could be read.
                for (int k = 0; k < 5; ++k) {
                    Reply reply = hostile.readReply();
                    QCOMPARE(reply.type, quint32(Error));
                    QCOMPARE(reply.session, quint32(0));
                    QCOMPARE(reply.cid, quint32(0));
                    QCOMPARE(reply.reason, QByteArray("Malformed request"));
                }
            }
        }
    }

    // Whatever the attack, a fresh client must still log in and open a session.
    Client client(address);
    QVERIFY2(client.logIn(), qPrintable(client.error()));
    QVERIFY(client.openSession(10) != 0);
}

void tst_TestServer::stopsWithClientsConnected()
{
    // One client waits after sending its Auth frame and another has only connected; stop() must
    // still succeed and close both connections.
    start({ QStringLiteral("--scenario=delay=60000") });
    Client waiting(address);
    QVERIFY(waiting.handshake());
    waiting.sendFrame(Auth, str("tester") + str("tallyscope"));
    Client connecting(address);
    QVERIFY(connecting.connectToServer());
    QVERIFY2(m_server.stop(), qPrintable(m_server.errorString()));
    QVERIFY(waiting.waitForClosed());
    QVERIFY(connecting.waitForClosed());
}

void tst_TestServer::listensOnIpv6()
{
    // A separate server instance on the IPv6 loopback; m_server is never started here, so cleanup
    // has nothing to stop.
    TestServerProcess server(QStringLiteral("::1"));
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    Client client(QStringLiteral("::1"));
    QVERIFY2(client.logIn(), qPrintable(client.error()));
    QVERIFY(client.openSession(5) != 0);
    QVERIFY2(server.stop(), qPrintable(server.errorString()));
}

void tst_TestServer::fingerprint()
{
    // Runs the executable directly and returns its standard output only when it exits with code 0.
    auto printed = [](const QString &seed) {
        QProcess process;
        process.start(TestServerProcess::program(),
                      { QStringLiteral("--print-fingerprint"), QStringLiteral("--seed=") + seed });
        process.waitForFinished(60000);
        return process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray();
    };
    const QByteArray seven = printed(QStringLiteral("7"));
    // The fingerprint is 64 lowercase hex digits followed by a newline.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}\n$")).match(QLatin1String(seven))
                    .hasMatch());
    // The same seed must print the same fingerprint, and a different seed a different one.
    QCOMPARE(printed(QStringLiteral("7")), seven);
    QVERIFY(printed(QStringLiteral("8")) != seven);

    // The key the server sends hashes to what it prints.
    start({ QStringLiteral("--seed=7"), QStringLiteral("--print-fingerprint") });
    // The fingerprint read through TestServerProcess lacks the trailing newline, so one is added
    // before comparing.
    QCOMPARE(m_server.fingerprint().toLatin1() + '\n', seven);
    Client client(address);
    QVERIFY2(client.handshake(), qPrintable(client.error()));
    // The SHA-256 of the public key sent during the handshake, in hex, equals the printed
    // fingerprint.
    QCOMPARE(QCryptographicHash::hash(client.publicKey(), QCryptographicHash::Sha256).toHex(),
             seven.trimmed());
}

void tst_TestServer::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");

    // --help exits 0 and prints to standard output; an unknown option exits 2 and an uncreatable
    // store exits 1, both writing to standard error.
    QTest::newRow("--help") << QStringList { QStringLiteral("--help") } << 0
                            << QByteArray("Usage: cvdb-testserver --listen=ADDRESS");
    QTest::newRow("unknown option") << QStringList { QStringLiteral("--bogus") } << 2
            << QByteArray("cvdb-testserver: unknown option \"--bogus\" (see --help)\n");
    QTest::newRow("store that cannot be made")
            << QStringList { QStringLiteral("--listen=127.0.0.201"),
                             QStringLiteral("--store=/proc/no-store-here") }
            << 1 << QByteArray("cvdb-testserver: cannot create /proc/no-store-here/Stock\n");
}

void tst_TestServer::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);

    QProcess process;
    process.start(TestServerProcess::program(), arguments);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    // Successful runs are checked on standard output and failing runs on standard error.
    const QByteArray text = exitCode == 0 ? process.readAllStandardOutput()
                                          : process.readAllStandardError();
    // Only the start of the text is compared; the full text is printed if the check fails.
    QVERIFY2(text.startsWith(output), text.constData());
}

void tst_TestServer::addressTaken()
{
    // The running server already holds the address, so a second process listening there must fail.
    start();
    QProcess second;
    second.start(TestServerProcess::program(), { QStringLiteral("--listen=") + address });
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitCode(), 1);
    // The second process exits 1, names the address and port 42000 on standard error, and writes
    // nothing to standard output.
    QVERIFY(second.readAllStandardError().startsWith(
            "cvdb-testserver: cannot listen on 127.0.0.201 port 42000: "));
    QVERIFY(second.readAllStandardOutput().isEmpty());
}

// Qt Test main without a GUI application; the moc include is needed because the Q_OBJECT class is
// defined in this .cpp file.
QTEST_GUILESS_MAIN(tst_TestServer)
#include "tst_testserver.moc"
