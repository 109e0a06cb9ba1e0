// CVDB::Session: its dispatch fed with hand-made replies, and against cvdb-testserver on
// 127.0.0.35 (the notice scenarios on 127.0.0.36, failures after data on 127.0.0.152) with
// Tallyscope's client.
#include "connectiontest.h"
#include "testserverprocess.h"

#include "cvdbclient.h"
#include "cvdbsession.h"

#include "cvdb_api.h"

#include "cv_init.h"
#include "cv_malloc.h"

#include <QTemporaryDir>
#include <QtTest>

#include <stdio.h>

using namespace ConnectionTest;

namespace {

// Tests a session's command table in two ways: by emitting the client's cvdbReply signal directly
// with replies built by makeReply, and against a real test server. A session is built on a client;
// after the client logs in, the session creates a server session, begins a transaction and asks
// for the session's version, each as a registered command. registerCommand ties a command id to a
// receiver slot, a context message and a status text. Replies for that id reach the slot with the
// same context until a final reply ends the command. SessionRecorder and Handler turn signals and
// handler calls into text that the tests compare.
const char serverAddress[] = "127.0.0.35";
const char scenarioAddress[] = "127.0.0.36";
const char failingAddress[] = "127.0.0.152";
// Store kinds passed to listing and file commands. The server fills customStore from the Custom
// directory made in initTestCase; bookmarksStore is left empty.
const uint bookmarksStore = 12;
const uint customStore = 17;
// The error text the session reports for each pending command when a broadcast commit arrives.
const char droppedText[] = "Command dropped: the server committed new data";

// Every signal of a session, in order, as text.
class SessionRecorder : public QObject
{
    Q_OBJECT

public:
    // The two sessionDestroyed overloads are told apart by their SIGNAL signatures. The one
    // without arguments records "destroyed"; the other appends its reason.
    explicit SessionRecorder(CVDB::Session *session)
    {
        connect(session, SIGNAL(transactionBegun()), this, SLOT(onBegun()));
        connect(session, SIGNAL(transactionCommited()), this, SLOT(onCommited()));
        connect(session, SIGNAL(transactionRollbacked()), this, SLOT(onRollbacked()));
        connect(session, SIGNAL(sessionDestroyed()), this, SLOT(onDestroyed()));
        connect(session, SIGNAL(sessionDestroyed(QString)), this, SLOT(onDestroyed(QString)));
        connect(session, &CVDB::Session::fileListing, this, [this](uint kind, const QStringList &names) {
            events << QStringLiteral("listing %1: %2").arg(kind).arg(names.join(QLatin1Char(' ')));
        });
        connect(session, &CVDB::Session::statusMessage, this,
                [this](const QString &text) { statuses << text; });
        connect(session, &CVDB::Session::dataCommited, this,
                [this](const QString &text) { events << QStringLiteral("commit ") + text; });
        connect(session, &CVDB::Session::error, this, [this](cvdb_api_msg_cid_t cid, const QString &text) {
            events << QStringLiteral("error %1 %2").arg(cid).arg(text);
        });
        connect(session, &CVDB::Session::criticalError, this,
                [this](cvdb_api_msg_cid_t cid, const QString &text) {
                    events << QStringLiteral("critical %1 %2").arg(cid).arg(text);
                });
        connect(session, &CVDB::Session::diagStringsAvailable, this,
                [this](const QString &text) { events << QStringLiteral("diag ") + text; });
    }

    // Counts exact matches only, so "destroyed reason" lines are not counted as "destroyed".
    int count(const QString &event) const { return events.count(event); }

    QStringList events;
    QStringList statuses;

private slots:
    void onBegun() { events << QStringLiteral("begun"); }
    void onCommited() { events << QStringLiteral("commited"); }
    void onRollbacked() { events << QStringLiteral("rollbacked"); }
    void onDestroyed() { events << QStringLiteral("destroyed"); }
    void onDestroyed(const QString &reason) { events << QStringLiteral("destroyed ") + reason; }
};

// A command's handler: records each call, and adds the call's number to the context so that
// the next call shows what the earlier ones left there.
class Handler : public QObject
{
    Q_OBJECT

public:
    // Without a session, data replies are not measured and byteCounts stays empty.
    explicit Handler(CVDB::Session *session = nullptr)
        : m_session(session)
    {
    }

    QStringList calls;
    QList<int> byteCounts;

public slots:
    // Reads from a copy, so the stored context's read position stays put. It then appends the
    // call's number to the context, which the session hands to the next call for the same command.
    // Example from dataRepliesCarryTheContext: the context holds 7; the first call sees [7] and
    // appends 1; the second sees [7,1] and appends 2; the final ok sees [7,1,2,3].
    void handle(cvdb_api_msg_t *reply, CVMessage &context)
    {
        CVMessage reader = context;
        QStringList seen;
        quint32 value = 0;
        while (reader.readUInt32(&value))
            seen << QString::number(value);
        calls << QStringLiteral("type %1 [%2]").arg(cvdb_api_msg_type(reply)).arg(seen.join(QLatin1Char(',')));
        // The byte count is read while the command is still in the table. After its final reply,
        // the lookup warns and returns 0.
        if (m_session && cvdb_api_msg_type(reply) == CVDB_API_MSG_TYPE_DATA)
            byteCounts << m_session->commandByteCount(cvdb_api_msg_cid(reply));
        context.appendUInt32(quint32(calls.size()));
    }

private:
    CVDB::Session *m_session;
};

// A file up and down through the session's command table.
class FileTransfer : public QObject
{
    Q_OBJECT

public:
    FileTransfer(CVDB::Session *session, const QString &name)
        : m_session(session)
        , m_name(name.toUtf8())
    {
    }

    // Resets the upload state, copies the remote name (qstrncpy truncates it to the field's size
    // and always terminates it), opens the local file and sends the first step. handleUpload sends
    // the later steps. Returns false only if the file cannot be opened.
    bool upload(const QString &localPath)
    {
        m_upload = cvdb_api_fileserv_upload_t();
        qstrncpy(m_upload.remote_name, m_name.constData(), sizeof m_upload.remote_name);
        m_upload.store_kind = customStore;
        m_upload.file = fopen(localPath.toLocal8Bit().constData(), "rb");
        if (!m_upload.file)
            return false;
        // The library returns the id of the first step, which send registers with this object.
        send(cvdb_api_fileserv_upload(m_session->handle(), m_session->sessionId(), &m_upload));
        return true;
    }

    // Registers a single command whose data replies are written into the file. The file is closed
    // when any other reply arrives.
    bool download(const QString &localPath)
    {
        m_download = cvdb_api_fileserv_download_t();
        m_download.file = fopen(localPath.toLocal8Bit().constData(), "wb");
        if (!m_download.file)
            return false;
        m_session->registerCommand(
                cvdb_api_fileserv_download(m_session->handle(), m_session->sessionId(),
                                           customStore, m_name.constData()),
                this, QString::fromLatin1(SLOT(handleDownload(cvdb_api_msg_t*,CVMessage&))),
                CVMessage(0), QStringLiteral("Downloading"));
        return true;
    }

    bool uploaded = false;
    bool downloaded = false;
    int downloadDataReplies = 0;
    QList<int> downloadByteCounts;

private slots:
    // Acts only on replies to the step last sent: an ok, or a data reply while the upload is in
    // the started state. Anything else, including late replies to earlier steps, is ignored. The
    // library then gives the next step's id, which send handles, 0 included.
    void handleUpload(cvdb_api_msg_t *reply, CVMessage &context)
    {
        Q_UNUSED(context);
        const u32 type = cvdb_api_msg_type(reply);
        if (cvdb_api_msg_cid(reply) != m_waiting
            || !(type == CVDB_API_MSG_TYPE_OK
                 || (type == CVDB_API_MSG_TYPE_DATA && m_upload.state == CVDB_API_UPLOAD_STARTED)))
            return;
        send(cvdb_api_fileserv_upload_handle(m_session->handle(), m_session->sessionId(), reply,
                                             &m_upload));
    }

    void handleDownload(cvdb_api_msg_t *reply, CVMessage &context)
    {
        Q_UNUSED(context);
        if (cvdb_api_msg_type(reply) == CVDB_API_MSG_TYPE_DATA) {
            ++downloadDataReplies;
            // Read before the data is written, while the command is still registered;
            // fileStoreRoundTrip expects the counts to grow.
            downloadByteCounts << m_session->commandByteCount(cvdb_api_msg_cid(reply));
            cvdb_api_fileserv_download_data(reply, &m_download);
            return;
        }
        // Any reply that is not data ends the download. downloaded holds the library's verdict, so
        // an error reply leaves it false.
        downloaded = cvdb_api_fileserv_download_end(reply, &m_download);
        fclose(m_download.file);
    }

private:
    // An id of 0 ends the upload: the file is closed, and uploaded is true only if no failure was
    // flagged and the end step was sent. Any other id is registered as a new command with
    // handleUpload and becomes the one awaited.
    void send(cvdb_api_msg_cid_t cid)
    {
        m_waiting = cid;
        if (cid == 0) {
            fclose(m_upload.file);
            uploaded = !m_upload.failed && m_upload.state == CVDB_API_UPLOAD_END_SENT;
            return;
        }
        m_session->registerCommand(cid, this,
                                   QString::fromLatin1(SLOT(handleUpload(cvdb_api_msg_t*,CVMessage&))),
                                   CVMessage(0), QStringLiteral("Uploading"));
    }

    CVDB::Session *m_session;
    QByteArray m_name;
    // The id of the step last sent; replies for other ids are ignored by handleUpload.
    cvdb_api_msg_cid_t m_waiting = 0;
    cvdb_api_fileserv_upload_t m_upload = {};
    cvdb_api_fileserv_download_t m_download = {};
};

// The SLOT signature registerCommand expects: the method name with its exact parameter types.
QString handlerSlot()
{
    return QString::fromLatin1(SLOT(handle(cvdb_api_msg_t*,CVMessage&)));
}

// Builds a length-prefixed string as the replies carry it: a 32-bit big-endian length that counts
// the terminating zero, then the bytes and the zero. "upload" gives 00 00 00 07 and seven more
// bytes, 11 in all.
QByteArray reasonPayload(const QByteArray &text)
{
    QByteArray payload;
    const quint32 length = quint32(text.size() + 1);
    payload.append(char(length >> 24)).append(char(length >> 16)).append(char(length >> 8))
            .append(char(length));
    return payload.append(text).append('\0');
}

// The payload of a broadcast commit: 16 bytes followed by two length-prefixed strings.
QByteArray commitIdPayload()
{
    return QByteArray(16, '\x01') + reasonPayload("cvdb-testserver") + reasonPayload("upload");
}

// Emits the client's signal directly, as if the reply had come from the network, then destroys the
// reply. Handlers must therefore read it during the call and not keep it.
void feed(CVDB::Client *client, cvdb_api_msg_t *reply)
{
    emit client->cvdbReply(reply);
    cvdb_api_msg_destroy(reply);
}

// Bytes that vary with their position, so a copy that is shifted, cut short or repeated fails the
// comparison.
QByteArray fileData(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 37) ^ (i >> 9));
    return data;
}

bool logIn(CVDB::Client *client, const char *address = serverAddress)
{
    // The server speaks a newer protocol than the client, so the mismatch is ignored.
    client->setIgnoreVersionMismatch(true);
    client->connectToServer(QString::fromLatin1(address),
                            QString::fromLatin1(TestServerProcess::defaultUser),
                            QString::fromLatin1(TestServerProcess::defaultPassword), false, false);
    // The spy exists only after the call. If connected was emitted before that, the wait times
    // out, and isAuthenticated still reports the log-in.
    QSignalSpy connected(client, SIGNAL(connected()));
    return connected.wait(waitLimitMs) || client->isAuthenticated();
}

// A client with a session of one kind, recorded from the start.
struct SessionFixture {
    // Members are built in declaration order: the client, then the session on it, then the
    // recorder. No session signal is missed, and destruction runs the other way.
    explicit SessionFixture(int kind)
        : session(kind, &client)
        , recorder(&session)
    {
    }

    // Logs in and waits until the session's transaction has begun.
    bool open()
    {
        // Short-circuit: the wait for the transaction runs only if the log-in succeeded.
        return logIn(&client) && QTest::qWaitFor([this] { return session.isTransactionActive(); },
                                                 waitLimitMs);
    }

    CVDB::Client client;
    CVDB::Session session;
    SessionRecorder recorder;
};

} // namespace

class tst_CVDBSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void statusTextsFollowTheCommands();
    void dataRepliesCarryTheContext();
    void errorRepliesBypassTheHandler_data();
    void errorRepliesBypassTheHandler();
    void replyOfForeignSessionIsIgnored();
    void handlerWhoseReceiverIsGone();
    void broadcastCommitReportsDroppedCommands();

    void startSequence();
    void sessionOnLoggedInClient();
    void commitAndRollback();
    void diagnostics();
    void errorReplyFromServer();
    void fileListing_data();
    void fileListing();
    void fileStoreRoundTrip();
    void destroySession();
    void deletedSessionDestroysItsServerSession();
    void broadcastCommitFromAnotherConnection();
    void notices_data();
    void notices();
    void newSessionAfterReconnect();
    void failureAfterDataReleasesTheCommand_data();
    void failureAfterDataReleasesTheCommand();

private:
    // Holds the server's store and frame log for the whole run.
    QTemporaryDir m_dir;
    QString m_frameLog;
    TestServerProcess m_server { QString::fromLatin1(serverAddress) };
};

void tst_CVDBSession::initTestCase()
{
    QVERIFY(cv_init(0));
    QVERIFY(verndal_random_open());
    QVERIFY(m_dir.isValid());
    // The Custom directory gets five files whose names differ in case and extension. fileListing
    // expects them sorted ignoring case, and broadcastCommitFromAnotherConnection removes
    // remove-me.xml.
    const QString store = m_dir.filePath(QStringLiteral("store"));
    QVERIFY(QDir().mkpath(store + QStringLiteral("/Custom")));
    for (const char *name : { "beta.rdx", "Alpha.rdx", "alpha.xml", "Gamma.xml", "remove-me.xml" }) {
        QFile file(store + QStringLiteral("/Custom/") + QString::fromLatin1(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<corvanetemplate/>");
    }
    m_frameLog = m_dir.filePath(QStringLiteral("frames.log"));
    // The frame log lets tests count SESSION_DESTROY frames. Earlier tests add lines too, so
    // counts are taken before acting.
    QVERIFY2(m_server.start({ QStringLiteral("--store=") + store,
                              QStringLiteral("--frame-log=") + m_frameLog }),
             qPrintable(m_server.errorString()));
}

void tst_CVDBSession::cleanupTestCase()
{
    QVERIFY2(m_server.stop(), qPrintable(m_server.errorString()));
}

// The fixture is never opened. Its session id stays 0, which matches the replies fed here with
// session 0.
void tst_CVDBSession::statusTextsFollowTheCommands()
{
    SessionFixture f(CVDB::Session::StatisticsKind);
    Handler handler;
    f.session.registerCommand(101, &handler, handlerSlot(), CVMessage(0), QStringLiteral("first"));
    f.session.registerCommand(102, &handler, handlerSlot(), CVMessage(0), QStringLiteral("second"));
    f.session.registerCommand(103, &handler, handlerSlot(), CVMessage(0), QStringLiteral("third"));
    // At registration only the first command's text is shown; the later ones wait their turn.
    QCOMPARE(f.recorder.statuses, QStringList { QStringLiteral("first") });

    for (quint32 cid : { 101u, 102u, 103u })
        feed(&f.client, makeReply(CVDB_MSG_REPLY_OK, 0, cid));
    QCOMPARE(f.recorder.statuses,
             (QStringList { QStringLiteral("first"), QStringLiteral("second..."),
                            QStringLiteral("third..."), QString() }));
    QCOMPARE(handler.calls.size(), 3);
}

void tst_CVDBSession::dataRepliesCarryTheContext()
{
    CVDB::Client client;
    CVDB::Session session(CVDB::Session::StatisticsKind, &client);
    Handler handler(&session);
    CVMessage context(0);
    context.appendUInt32(7);
    session.registerCommand(201, &handler, handlerSlot(), context, QStringLiteral("data"));
    // The time is -1 until the command's first reply arrives.
    QCOMPARE(session.commandTime(201), -1);

    feed(&client, makeReply(CVDB_MSG_REPLY_DATA, 0, 201, QByteArray(10, 'a')));
    QVERIFY(session.commandTime(201) >= 0);
    feed(&client, makeReply(CVDB_MSG_REPLY_DATA, 0, 201, QByteArray(20, 'b')));
    feed(&client, makeReply(CVDB_MSG_REPLY_DATA, 0, 201, QByteArray(30, 'c')));
    feed(&client, makeReply(CVDB_MSG_REPLY_OK, 0, 201));

    QCOMPARE(handler.calls, (QStringList { QStringLiteral("type 6 [7]"),
                                           QStringLiteral("type 6 [7,1]"),
                                           QStringLiteral("type 6 [7,1,2]"),
                                           QStringLiteral("type 2 [7,1,2,3]") }));
    // Each frame counts with its command header.
    QCOMPARE(handler.byteCounts, (QList<int> { 18, 46, 84 }));
    // The ok removed the command, so both lookups warn and return 0 and -1.
    QTest::ignoreMessage(QtWarningMsg,
                         "Warning: Unable to locate cid 201 for read bytecount in active commands.");
    QCOMPARE(session.commandByteCount(201), 0);
    QTest::ignoreMessage(QtWarningMsg,
                         "Warning: Unable to locate cid 201 for timecount in active commands.");
    QCOMPARE(session.commandTime(201), -1);
}

void tst_CVDBSession::errorRepliesBypassTheHandler_data()
{
    QTest::addColumn<uint>("wireType");
    QTest::addColumn<QString>("event");

    // Error, critical and the third error type; the third is reported as an ordinary error.
    QTest::newRow("error") << uint(CVDB_MSG_REPLY_ERROR) << "error 301 No such file";
    QTest::newRow("critical error") << uint(CVDB_MSG_REPLY_CRITICAL) << "critical 301 No such file";
    QTest::newRow("error or warning") << uint(CVDB_MSG_REPLY_ERROR2) << "error 301 No such file";
}

void tst_CVDBSession::errorRepliesBypassTheHandler()
{
    QFETCH(uint, wireType);
    QFETCH(QString, event);

    SessionFixture f(CVDB::Session::StatisticsKind);
    Handler handler;
    f.session.registerCommand(301, &handler, handlerSlot(), CVMessage(0), QStringLiteral("fails"));
    // The error reply goes to the session's error signals, not to the handler. The ok that follows
    // still ends the command and leaves the empty status.
    feed(&f.client, makeReply(wireType, 0, 301, reasonPayload("No such file")));
    feed(&f.client, makeReply(CVDB_MSG_REPLY_OK, 0, 301));

    QCOMPARE(f.recorder.events, QStringList { event });
    QVERIFY(handler.calls.isEmpty());
    QCOMPARE(f.recorder.statuses, (QStringList { QStringLiteral("fails"), QString() }));
}

void tst_CVDBSession::replyOfForeignSessionIsIgnored()
{
    CVDB::Client client;
    CVDB::Session session(CVDB::Session::StatisticsKind, &client);
    Handler handler(&session);
    session.registerCommand(401, &handler, handlerSlot(), CVMessage(0), QStringLiteral("mine"));
    // The reply carries session 4242, not this session's id. It reaches no handler, and the
    // command stays untouched, with count 0 and time -1.
    feed(&client, makeReply(CVDB_MSG_REPLY_DATA, 4242, 401, QByteArray(4, 'x')));
    feed(&client, makeReply(CVDB_MSG_REPLY_OK, 4242, 401));

    QVERIFY(handler.calls.isEmpty());
    QCOMPARE(session.commandByteCount(401), 0);
    QCOMPARE(session.commandTime(401), -1);
}

// The handler's object went before its command's reply came: the reply is dropped, and with
// it the command.
void tst_CVDBSession::handlerWhoseReceiverIsGone()
{
    SessionFixture f(CVDB::Session::StatisticsKind);
    auto handler = std::make_unique<Handler>();
    f.session.registerCommand(501, handler.get(), handlerSlot(), CVMessage(0), QStringLiteral("gone"));
    // The handler is destroyed while its command is still registered.
    handler.reset();
    feed(&f.client, makeReply(CVDB_MSG_REPLY_DATA, 0, 501, QByteArray(4, 'x')));

    // The data reply finds no receiver: the command is dropped and the empty status shown. The
    // later ok finds no command and raises no event.
    QCOMPARE(f.recorder.statuses, (QStringList { QStringLiteral("gone"), QString() }));
    QTest::ignoreMessage(QtWarningMsg,
                         "Warning: Unable to locate cid 501 for read bytecount in active commands.");
    QCOMPARE(f.session.commandByteCount(501), 0);
    feed(&f.client, makeReply(CVDB_MSG_REPLY_OK, 0, 501));
    QVERIFY(f.recorder.events.isEmpty());
}

void tst_CVDBSession::broadcastCommitReportsDroppedCommands()
{
    SessionFixture f(CVDB::Session::StatisticsKind);
    Handler handler;
    f.session.registerCommand(601, &handler, handlerSlot(), CVMessage(0), QStringLiteral("one"));
    f.session.registerCommand(602, &handler, handlerSlot(), CVMessage(0), QStringLiteral("two"));
    // The broadcast carries session and command 0. The session reports the commit, then one error
    // per pending command in registration order, and empties the table; the later ok for 601 calls
    // no handler.
    feed(&f.client, makeReply(CVDB_MSG_REPLY_BCAST_COMMIT, 0, 0, commitIdPayload()));

    QCOMPARE(f.recorder.events,
             (QStringList { QStringLiteral("commit New data commited"),
                            QStringLiteral("error 601 ") + QLatin1String(droppedText),
                            QStringLiteral("error 602 ") + QLatin1String(droppedText) }));
    QCOMPARE(f.recorder.statuses.last(), QString());
    feed(&f.client, makeReply(CVDB_MSG_REPLY_OK, 0, 601));
    QVERIFY(handler.calls.isEmpty());
}

void tst_CVDBSession::startSequence()
{
    SessionFixture f(CVDB::Session::FileServKind);
    // Not f.open(): the test watches the whole start from the first status on.
    QVERIFY(logIn(&f.client));
    QTRY_VERIFY_WITH_TIMEOUT(f.recorder.count(QStringLiteral("begun")) == 1, waitLimitMs);

    // Create, begin and version in order, each status shown as the previous command ends, then the
    // empty status; begun is emitted exactly once.
    QCOMPARE(f.recorder.statuses,
             (QStringList { QStringLiteral("Creating session"),
                            QStringLiteral("Starting transaction..."),
                            QStringLiteral("Retrieving session version..."), QString() }));
    QCOMPARE(f.recorder.events, QStringList { QStringLiteral("begun") });
    QVERIFY(f.session.sessionId() >= 1001);
    QVERIFY(f.session.isTransactionActive());
    // The session's version texts: the version comes first, then the system's name.
    QCOMPARE(f.session.versionTexts(),
             (QStringList { QStringLiteral("15.1.0"), QStringLiteral("cvdb-testserver") }));
}

void tst_CVDBSession::sessionOnLoggedInClient()
{
    CVDB::Client client;
    QVERIFY(logIn(&client));
    // A session made after log-in starts its sequence without another signal from the client.
    CVDB::Session session(CVDB::Session::StatisticsKind, &client);
    SessionRecorder recorder(&session);
    QTRY_VERIFY_WITH_TIMEOUT(session.isTransactionActive(), waitLimitMs);
    QCOMPARE(recorder.events, QStringList { QStringLiteral("begun") });
}

void tst_CVDBSession::commitAndRollback()
{
    SessionFixture f(CVDB::Session::StatisticsKind);
    QVERIFY(f.open());

    f.recorder.statuses.clear();
    // Commit and rollback both end the transaction, so beginTransaction is needed before there is
    // anything to roll back.
    f.session.commitTransaction(QStringLiteral("a commit"));
    QTRY_VERIFY_WITH_TIMEOUT(f.recorder.count(QStringLiteral("commited")) == 1, waitLimitMs);
    QVERIFY(!f.session.isTransactionActive());
    QCOMPARE(f.recorder.statuses, (QStringList { QStringLiteral("Commiting transaction"), QString() }));

    f.session.beginTransaction();
    QTRY_VERIFY_WITH_TIMEOUT(f.recorder.count(QStringLiteral("begun")) == 2, waitLimitMs);
    QVERIFY(f.session.isTransactionActive());

    f.recorder.statuses.clear();
    f.session.rollbackTransaction();
    QTRY_VERIFY_WITH_TIMEOUT(f.recorder.count(QStringLiteral("rollbacked")) == 1, waitLimitMs);
    QVERIFY(!f.session.isTransactionActive());
    QCOMPARE(f.recorder.statuses,
             (QStringList { QStringLiteral("Rolling back transaction"), QString() }));
}

void tst_CVDBSession::diagnostics()
{
    SessionFixture f(CVDB::Session::StatisticsKind);
    QVERIFY(f.open());

    f.session.requestSessionDiag();
    // Two events: "begun" from open, then the diagnostic text.
    QTRY_COMPARE_WITH_TIMEOUT(f.recorder.events.size(), 2, waitLimitMs);
    QCOMPARE(f.recorder.events.last(),
             QStringLiteral("diag Session: %1\nUser: tester\nProtocol: 15.1\nTransaction: kind 5\n")
                     .arg(f.session.sessionId()));
}

void tst_CVDBSession::errorReplyFromServer()
{
    SessionFixture f(CVDB::Session::FileServKind);
    Handler handler;
    QVERIFY(f.open());

    // The command is sent through the library first and registered under the id it returned; its
    // error reply reaches the error signal with that id, never the handler.
    const cvdb_api_msg_cid_t cid =
            cvdb_api_fileserv_download(f.session.handle(), f.session.sessionId(), customStore, "missing.rdx");
    f.session.registerCommand(cid, &handler, handlerSlot(), CVMessage(0), QStringLiteral("Downloading"));
    QTRY_COMPARE_WITH_TIMEOUT(f.recorder.events.size(), 2, waitLimitMs);
    QCOMPARE(f.recorder.events.last(), QStringLiteral("error %1 No such file").arg(cid));
    QVERIFY(handler.calls.isEmpty());
}

void tst_CVDBSession::fileListing_data()
{
    QTest::addColumn<uint>("kind");
    QTest::addColumn<QString>("event");

    QTest::newRow("custom store, ordered without case")
            << customStore << "listing 17: Alpha.rdx alpha.xml beta.rdx Gamma.xml remove-me.xml";
    QTest::newRow("empty store") << bookmarksStore << "listing 12: ";
}

// Each listing has a file-server session of its own, which it closes when the list is there;
// an empty store is answered too.
void tst_CVDBSession::fileListing()
{
    QFETCH(uint, kind);
    QFETCH(QString, event);

    SessionFixture f(CVDB::Session::FileServKind);
    QVERIFY(f.open());

    const int destroysBefore = frameLogLines(m_frameLog, QStringLiteral("SESSION_DESTROY")).size();
    f.session.requestFileListing(kind);
    // Two events: "begun" from open, then the listing.
    QTRY_COMPARE_WITH_TIMEOUT(f.recorder.events.size(), 2, waitLimitMs);
    QCOMPARE(f.recorder.events.last(), event);
    QTRY_COMPARE_WITH_TIMEOUT(f.recorder.statuses.last(), QString(), waitLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(frameLogLines(m_frameLog, QStringLiteral("SESSION_DESTROY")).size(),
                              destroysBefore + 1, waitLimitMs);
}

void tst_CVDBSession::fileStoreRoundTrip()
{
    SessionFixture f(CVDB::Session::FileServKind);
    QVERIFY(f.open());

    // 70000 bytes is more than one data reply carries, so both directions span several frames.
    const QByteArray content = fileData(70000);
    const QString localPath = m_dir.filePath(QStringLiteral("roundtrip.rdx"));
    QFile local(localPath);
    QVERIFY(local.open(QIODevice::WriteOnly) && local.write(content) == content.size());
    local.close();

    FileTransfer transfer(&f.session, QStringLiteral("roundtrip.rdx"));
    QVERIFY(transfer.upload(localPath));
    // Upload steps follow one another through handleUpload until send sees id 0.
    QTRY_VERIFY_WITH_TIMEOUT(transfer.uploaded, waitLimitMs);
    f.session.requestFileListing(customStore);
    QTRY_VERIFY_WITH_TIMEOUT(f.recorder.events.size() == 2, waitLimitMs);
    // The upload is checked through a listing before it is downloaded again.
    QVERIFY(f.recorder.events.last().split(QLatin1Char(' ')).contains(QStringLiteral("roundtrip.rdx")));

    const QString backPath = localPath + QStringLiteral(".back");
    QVERIFY(transfer.download(backPath));
    QTRY_VERIFY_WITH_TIMEOUT(transfer.downloaded, waitLimitMs);
    // 70,000 bytes come in three data replies; the count of bytes grows with each.
    QCOMPARE(transfer.downloadDataReplies, 3);
    QCOMPARE(transfer.downloadByteCounts.size(), 3);
    QVERIFY(transfer.downloadByteCounts[0] < transfer.downloadByteCounts[1]);
    QVERIFY(transfer.downloadByteCounts[1] < transfer.downloadByteCounts[2]);
    // The last count is larger than the file because each frame's header is counted too.
    QVERIFY(transfer.downloadByteCounts[2] > content.size());
    QFile back(backPath);
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), content);
    // No error signal during the whole round trip.
    QVERIFY(!f.recorder.events.join(QLatin1Char('\n')).contains(QLatin1String("error")));
}

void tst_CVDBSession::destroySession()
{
    SessionFixture f(CVDB::Session::StatisticsKind);
    QVERIFY(f.open());

    f.recorder.statuses.clear();
    f.session.destroySession();
    // The id is 0 as soon as the call returns, before the server answers.
    QCOMPARE(f.session.sessionId(), cvdb_api_session_t(0));
    QTRY_VERIFY_WITH_TIMEOUT(f.recorder.count(QStringLiteral("destroyed")) == 1, waitLimitMs);
    QCOMPARE(f.recorder.statuses, (QStringList { QStringLiteral("Destroying session"), QString() }));
}

void tst_CVDBSession::deletedSessionDestroysItsServerSession()
{
    CVDB::Client client;
    auto session = std::make_unique<CVDB::Session>(CVDB::Session::StatisticsKind, &client);
    QVERIFY(logIn(&client));
    QTRY_VERIFY_WITH_TIMEOUT(session->isTransactionActive(), waitLimitMs);
    const quint32 id = session->sessionId();
    // The id as 8 hex digits turned into 4 bytes, most significant first: id 0x3f2 gives 00 00 03
    // f2. With spaces, this is how the frame log line must end.
    const QByteArray idBytes = QByteArray::fromHex(QByteArray::number(id, 16).rightJustified(8, '0'));

    // Deleting the session must send a destroy for its server session.
    session.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!frameLogLines(m_frameLog, QStringLiteral("SESSION_DESTROY")).isEmpty()
                                     && frameLogLines(m_frameLog, QStringLiteral("SESSION_DESTROY"))
                                                .last()
                                                .endsWith(QString::fromLatin1(idBytes.toHex(' '))),
                             waitLimitMs);
}

void tst_CVDBSession::broadcastCommitFromAnotherConnection()
{
    SessionFixture watcher(CVDB::Session::StatisticsKind);
    QVERIFY(watcher.open());
    // A command whose answer has not come yet.
    Handler waiting;
    // No command with this id was ever sent, so it stays pending until the broadcast drops it.
    watcher.session.registerCommand(999999, &waiting, handlerSlot(), CVMessage(0),
                                    QStringLiteral("Waiting"));

    SessionFixture writer(CVDB::Session::FileServKind);
    QVERIFY(writer.open());
    Handler remover;
    writer.session.registerCommand(cvdb_api_fileserv_remove(writer.session.handle(),
                                                            writer.session.sessionId(),
                                                            customStore, "remove-me.xml"),
                                   &remover, handlerSlot(), CVMessage(0),
                                   QStringLiteral("Removing"));
    // The remove must be answered before the commit, so the commit carries new data that the other
    // connection is told about.
    QTRY_COMPARE_WITH_TIMEOUT(remover.calls.size(), 1, waitLimitMs);
    writer.session.commitTransaction(QStringLiteral("removed a file"));

    QTRY_VERIFY_WITH_TIMEOUT(watcher.recorder.events.size() >= 3, waitLimitMs);
    // mid(1) skips the watcher's "begun".
    QCOMPARE(watcher.recorder.events.mid(1),
             (QStringList { QStringLiteral("commit New data commited"),
                            QStringLiteral("error 999999 ") + QLatin1String(droppedText) }));
    QVERIFY(waiting.calls.isEmpty());
    // The writer's own connection is not told.
    QVERIFY(!writer.recorder.events.join(QLatin1Char('\n')).contains(QLatin1String("commit New")));
}

void tst_CVDBSession::notices_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QStringList>("events");

    // A notice comes right after the ok of the first begin, before the session's version.
    QTest::newRow("session-detached")
            << "session-detached"
            << QStringList { QStringLiteral("error 0 Session detached"),
                             QStringLiteral("client detached Session detached"),
                             QStringLiteral("begun"), QStringLiteral("begun") };
    // After the destroyed notice no begun follows, unlike the other scenarios.
    QTest::newRow("session-destroyed")
            << "session-destroyed"
            << QStringList { QStringLiteral("destroyed Session destroyed"),
                             QStringLiteral("client destroyed Session destroyed") };
    QTest::newRow("notice-restart")
            << "notice-restart"
            << QStringList { QStringLiteral("restart Scheduled restart"), QStringLiteral("begun") };
    QTest::newRow("notice-reload")
            << "notice-reload"
            << QStringList { QStringLiteral("reload Configuration changed"),
                             QStringLiteral("begun") };
}

// Server notices reach the client's signals; the session acts on those about its own session.
void tst_CVDBSession::notices()
{
    QFETCH(QString, scenario);
    QFETCH(QStringList, events);

    TestServerProcess server(QString::fromLatin1(scenarioAddress));
    QVERIFY2(server.start({ QStringLiteral("--scenario=") + scenario }),
             qPrintable(server.errorString()));
    SessionFixture f(CVDB::Session::StatisticsKind);
    quint32 noticedSession = 0;
    // These connections use the test object as context, yet they end when f.client is destroyed at
    // the end of each row.
    connect(&f.client, &CVDB::Client::sessionDetached, this,
            [&](cvdb_api_session_t id, const QString &reason) {
                noticedSession = id;
                f.recorder.events << QStringLiteral("client detached ") + reason;
            });
    connect(&f.client, &CVDB::Client::sessionDestroyed, this,
            [&](cvdb_api_session_t id, const QString &reason) {
                noticedSession = id;
                f.recorder.events << QStringLiteral("client destroyed ") + reason;
            });
    connect(&f.client, &CVDB::Client::systemRestartInProgress, this,
            [&](const QString &reason) { f.recorder.events << QStringLiteral("restart ") + reason; });
    connect(&f.client, &CVDB::Client::configurationReloadInProgress, this,
            [&](const QString &reason) { f.recorder.events << QStringLiteral("reload ") + reason; });
    QVERIFY(logIn(&f.client, scenarioAddress));
    // Waits for as many events as the row lists, then compares their order.
    QTRY_COMPARE_WITH_TIMEOUT(f.recorder.events.size(), events.size(), waitLimitMs);
    QCOMPARE(f.recorder.events, events);

    const quint32 firstId = f.session.sessionId();
    if (scenario == QLatin1String("session-detached")) {
        // The detached notice names the session that was created first. The session began again
        // and is still active.
        QCOMPARE(noticedSession, firstId);
        QVERIFY(f.session.isTransactionActive());
    } else if (scenario == QLatin1String("session-destroyed")) {
        QVERIFY(noticedSession != 0);
        // A destroyed notice leaves the session without an id.
        QCOMPARE(f.session.sessionId(), cvdb_api_session_t(0));
    }
    QVERIFY2(server.stop(), qPrintable(server.errorString()));
}

void tst_CVDBSession::newSessionAfterReconnect()
{
    SessionFixture f(CVDB::Session::StatisticsKind);
    QVERIFY(f.open());
    const quint32 firstId = f.session.sessionId();

    f.recorder.statuses.clear();
    // Disconnecting clears the session id at once and shows only the empty status.
    f.client.disconnectFromServer();
    QCOMPARE(f.session.sessionId(), cvdb_api_session_t(0));
    QCOMPARE(f.recorder.statuses, QStringList { QString() });

    QVERIFY(logIn(&f.client));
    // After the new log-in the session begins a second time, under a new id.
    QTRY_VERIFY_WITH_TIMEOUT(f.recorder.count(QStringLiteral("begun")) == 2, waitLimitMs);
    QVERIFY(f.session.sessionId() != 0);
    QVERIFY(f.session.sessionId() != firstId);
}

void tst_CVDBSession::failureAfterDataReleasesTheCommand_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("listing");
    QTest::addColumn<QString>("event");

    // Each row pairs a server scenario that fails after sending data with a listing or a
    // diagnostics request and the event word expected.
    QTest::newRow("listing, error") << "error-after-data" << true << "error";
    QTest::newRow("listing, critical error") << "critical-after-data" << true << "critical";
    QTest::newRow("diagnostics, error") << "error-after-data" << false << "error";
    QTest::newRow("diagnostics, critical error") << "critical-after-data" << false << "critical";
}

// The list collected from the data replies is freed (the allocator's registry would keep it
// reachable, out of the leak checker's sight, so its usage counter tells), and a listing's
// file-server session is closed; the session of the diagnostics goes on.
void tst_CVDBSession::failureAfterDataReleasesTheCommand()
{
    QFETCH(QString, scenario);
    QFETCH(bool, listing);
    QFETCH(QString, event);

    const QString frameLog = m_dir.filePath(QStringLiteral("failing.log"));
    TestServerProcess server(QString::fromLatin1(failingAddress));
    QVERIFY2(server.start({ QStringLiteral("--scenario=") + scenario,
                            QStringLiteral("--store=") + m_dir.filePath(QStringLiteral("store")),
                            QStringLiteral("--frame-log=") + frameLog }),
             qPrintable(server.errorString()));
    // A listing needs a file-server session; diagnostics run on a statistics session.
    SessionFixture f(listing ? CVDB::Session::FileServKind : CVDB::Session::StatisticsKind);
    QVERIFY(logIn(&f.client, failingAddress));
    QTRY_VERIFY_WITH_TIMEOUT(f.session.isTransactionActive(), waitLimitMs);

    const char *usage = listing ? "cvdb_api_fileserv_file_t" : "cvdb_api_session_diag_handle";
    u64 before = 0;
    // Only the first output is read; null skips the second.
    cv_malloc_usage_of(usage, &before, nullptr);
    const QString destroy = QStringLiteral("SESSION_DESTROY");
    const int destroysBefore = frameLogLines(frameLog, destroy).size();
    if (listing)
        f.session.requestFileListing(customStore);
    else
        f.session.requestSessionDiag();
    QTRY_COMPARE_WITH_TIMEOUT(f.recorder.events.size(), 2, waitLimitMs);
    // The event reads "<kind> <cid> <text>", so the words from the third on form the text.
    const QStringList words = f.recorder.events.last().split(QLatin1Char(' '));
    QCOMPARE(words.first(), event);
    QCOMPARE(words.mid(2).join(QLatin1Char(' ')), QStringLiteral("Simulated failure after data"));

    u64 after = 0;
    cv_malloc_usage_of(usage, &after, nullptr);
    // An equal counter shows that the data collected before the failure was freed.
    QCOMPARE(after, before);
    if (listing) {
        QTRY_COMPARE_WITH_TIMEOUT(frameLogLines(frameLog, destroy).size(), destroysBefore + 1,
                                  waitLimitMs);
        // The server knew the session: its ok ends the command without another event.
        QTRY_COMPARE_WITH_TIMEOUT(f.recorder.statuses.last(), QString(), waitLimitMs);
        QCOMPARE(f.recorder.events.size(), 2);
    } else {
        // No destroy frame: the diagnostics ran on the session's own server session, which must
        // stay open with its transaction.
        QCOMPARE(frameLogLines(frameLog, destroy).size(), destroysBefore);
        QVERIFY(f.session.isTransactionActive());
    }
    QVERIFY2(server.stop(), qPrintable(server.errorString()));
}

QTEST_GUILESS_MAIN(tst_CVDBSession)
#include "tst_cvdbsession.moc"
