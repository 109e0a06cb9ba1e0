#include "cvdbserver.h"
#include "knownsystemkeys.h"
#include "systemcredentials.h"
#include "systemstestenv.h"
#include "testserverprocess.h"

#include <QUrlQuery>
#include <QtTest>

using namespace CVReportView;

namespace {

// Generous for a sanitizer build on a loaded machine; not a speed check.
const int waitMs = 30000;

const QString serverAddress = QStringLiteral("127.0.0.160");
const QString deadAddress = QStringLiteral("127.0.0.161");
const QString closingAddress = QStringLiteral("127.0.0.162");
const QString noticeAddress = QStringLiteral("127.0.0.163");
// Servers whose keys change.
const QString keyAddress = QStringLiteral("127.0.0.221");
const QString rekeyAddress = QStringLiteral("127.0.0.222");
// A server whose key cannot be checked.
const QString uncheckedAddress = QStringLiteral("127.0.0.110");

// Log-in frames in a server's frame log, -1 when it cannot be read.
int authFrames(const QString &frameLog)
{
    QFile file(frameLog);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().count(" AUTH ");
}

bool logHas(const QString &frameLog, const QByteArray &text)
{
    QFile file(frameLog);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
}

QList<int> statuses(const QSignalSpy &spy)
{
    QList<int> list;
    for (const QList<QVariant> &arguments : spy)
        list << arguments.at(1).toInt();
    return list;
}

// Records callback deliveries.
class Receiver : public QObject
{
    Q_OBJECT
public:
    int calls = 0;
public slots:
    void onUpload(cvdb_api_msg_cid_t, QUrl &) { ++calls; }
};

} // namespace

// The connection to one system against cvdb-testserver: status, notices, failures and the
// registry of reply callbacks.
class TstCVDBServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void statusText_data();
    void statusText();
    void beforeConnecting();
    void urlForm_data();
    void urlForm();
    void connectionStatusSteps();
    void connectAndDisconnect();
    void reconnect();
    void wrongPassword();
    void noServer();
    void serverClosesConnection();
    void notices();
    void callbackRegistry();
    void disconnectDropsCallbacks();
    void directoryAvailability_data();
    void directoryAvailability();
    void changedKeyGetsNoLogIn();
    void reconnectExpectsRememberedKey();
    void unusableKeysGetNoLogIn_data();
    void unusableKeysGetNoLogIn();

private:
    bool connectReady(CVDBServer &server, const QString &address,
                      const QString &password = QLatin1String(TestServerProcess::defaultPassword));

    SystemsTestEnv env;
    std::unique_ptr<TestServerProcess> testServer;
};

void TstCVDBServer::initTestCase()
{
    QVERIFY(env.isValid());
    QVERIFY(SystemsTestEnv::openClientLibrary());
    testServer.reset(new TestServerProcess(serverAddress));
    QVERIFY2(testServer->start(), qPrintable(testServer->errorString()));
}

void TstCVDBServer::cleanupTestCase()
{
    if (testServer)
        QVERIFY2(testServer->stop(), qPrintable(testServer->errorString()));
}

bool TstCVDBServer::connectReady(CVDBServer &server, const QString &address,
                                 const QString &password)
{
    QSignalSpy begun(&server, SIGNAL(transactionBegun(QString)));
    server.connectToServer(address, QLatin1String(TestServerProcess::defaultUser), password,
                           false, false);
    return begun.wait(waitMs) && server.isReady();
}

void TstCVDBServer::statusText_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "disconnected";
    QTest::newRow("1") << 1 << "connecting";
    QTest::newRow("2") << 2 << "connected";
    QTest::newRow("3") << 3 << "reconnecting";
    QTest::newRow("4") << 4 << "disconnecting";
    QTest::newRow("7") << 7 << "unknown status";
}

void TstCVDBServer::statusText()
{
    QFETCH(int, status);
    QTEST(CVDBServer::statusText(CVDBServer::ServerStatus(status)), "text");
}

void TstCVDBServer::beforeConnecting()
{
    CVDBServer server;
    QCOMPARE(server.status(), CVDBServer::Disconnected);
    QCOMPARE(server.serverMajorVersion(), -1);
    QCOMPARE(server.serverMinorVersion(), -1);
    QVERIFY(!server.isReady());
    QVERIFY(!server.debugMode());
    QVERIFY(server.fileListing(17).isEmpty());
}

void TstCVDBServer::urlForm_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("proxy");
    QTest::newRow("no name, no proxy") << QString() << false;
    QTest::newRow("name, proxy") << "Lab Core" << true;
}

// The URL of a connected system, built from what the client keeps.
void TstCVDBServer::urlForm()
{
    QFETCH(QString, name);
    QFETCH(bool, proxy);
    CVDBServer server;
    server.setName(name);
    QSignalSpy errors(&server, SIGNAL(criticalError(QString,cvdb_api_msg_cid_t,QString)));
    // Nothing listens there: the client keeps the address, user and password all the same.
    server.connectToServer(deadAddress, "user", "", false, proxy);
    QVERIFY(errors.wait(waitMs));
    const QUrl url = server.url();
    QCOMPARE(url.scheme(), QString("fserv"));
    QCOMPARE(url.host(), deadAddress);
    QCOMPARE(url.userName(), QString("user"));
    const QUrlQuery query(url);
    QCOMPARE(query.queryItemValue("proxy"), QString(proxy ? "true" : "false"));
    QCOMPARE(query.hasQueryItem("name"), !name.isEmpty());
    QCOMPARE(query.queryItemValue("name", QUrl::FullyDecoded), name);
    // An empty password survives.
    const QString password = SystemCredentials::passwordFromUrl(url.password(QUrl::FullyDecoded));
    QVERIFY(password.isEmpty());
    QVERIFY(!url.password().isEmpty());
}

void TstCVDBServer::connectionStatusSteps()
{
    CVDBServer server;
    QSignalSpy changes(&server,
                       SIGNAL(statusChanged(QString,CVDBServer::ServerStatus,QString)));
    server.onConnectionStatus("Authenticating", 75);
    QCOMPARE(changes.count(), 0);
    server.onConnectionStatus("Authenticated", 100);
    QCOMPARE(statuses(changes), QList<int>({ CVDBServer::Connected }));
    QCOMPARE(changes.at(0).at(2).toString(), QString("connected"));
    // The same status again says nothing.
    server.onConnectionStatus("Authenticated", 100);
    QCOMPARE(changes.count(), 1);
}

void TstCVDBServer::connectAndDisconnect()
{
    CVDBServer server;
    QSignalSpy changes(&server,
                       SIGNAL(statusChanged(QString,CVDBServer::ServerStatus,QString)));
    QSignalSpy information(&server, SIGNAL(systemInformation(QString,QString,QString)));
    QVERIFY(connectReady(server, serverAddress));
    QCOMPARE(statuses(changes), QList<int>({ CVDBServer::Connecting, CVDBServer::Connected }));
    for (const QList<QVariant> &change : qAsConst(changes))
        QCOMPARE(change.at(0).toString(), serverAddress);
    QCOMPARE(server.address(), serverAddress);
    QCOMPARE(server.username(), QString("tester"));
    QCOMPARE(server.serverMajorVersion(), 15);
    QCOMPARE(server.serverMinorVersion(), 1);
    QCOMPARE(server.protocolVersionWord(), 0x4080);
    QCOMPARE(server.permissionWord1(), quint64(0xFF));
    QCOMPARE(server.permissions(), quint64(0x0F));
    QCOMPARE(information.count(), 1);
    QCOMPARE(information.at(0).at(0).toString(), serverAddress);
    QCOMPARE(server.systemId(), QString("cvdb-testserver"));
    QCOMPARE(server.systemVersion(), QString("15.1.0"));

    changes.clear();
    QSignalSpy remove(&server, SIGNAL(readyToRemove(QString)));
    server.disconnectFromServer();
    QCOMPARE(statuses(changes),
             QList<int>({ CVDBServer::Disconnecting, CVDBServer::Disconnected }));
    QCOMPARE(remove.count(), 1);
    QCOMPARE(remove.at(0).at(0).toString(), serverAddress);
    QVERIFY(!server.isReady());
}

void TstCVDBServer::reconnect()
{
    CVDBServer server;
    QVERIFY(connectReady(server, serverAddress));
    QSignalSpy changes(&server,
                       SIGNAL(statusChanged(QString,CVDBServer::ServerStatus,QString)));
    QSignalSpy begun(&server, SIGNAL(transactionBegun(QString)));
    QSignalSpy remove(&server, SIGNAL(readyToRemove(QString)));
    server.reconnect();
    QVERIFY(begun.wait(waitMs));
    QCOMPARE(statuses(changes), QList<int>({ CVDBServer::Reconnecting, CVDBServer::Connected }));
    QVERIFY(server.isReady());
    QCOMPARE(remove.count(), 0);
}

void TstCVDBServer::wrongPassword()
{
    CVDBServer server;
    QSignalSpy errors(&server, SIGNAL(criticalError(QString,cvdb_api_msg_cid_t,QString)));
    server.connectToServer(serverAddress, "tester", "wrong", false, false);
    QVERIFY(errors.wait(waitMs));
    QCOMPARE(errors.at(0).at(0).toString(), serverAddress);
    QCOMPARE(errors.at(0).at(1).value<cvdb_api_msg_cid_t>(), cvdb_api_msg_cid_t(0));
    QCOMPARE(errors.at(0).at(2).toString(), QString("Authentication Failed"));
    QCOMPARE(server.status(), CVDBServer::Disconnected);
    QVERIFY(!server.isReady());
    // Neither the log nor the URL says the password.
    QVERIFY(!env.logContains("wrong"));
    QVERIFY(!server.url().toString().contains("wrong"));

    QSignalSpy remove(&server, SIGNAL(readyToRemove(QString)));
    server.disconnectFromServer();
    QCOMPARE(remove.count(), 1);
    QCOMPARE(server.status(), CVDBServer::Disconnected);
}

void TstCVDBServer::noServer()
{
    CVDBServer server;
    QSignalSpy errors(&server, SIGNAL(criticalError(QString,cvdb_api_msg_cid_t,QString)));
    server.connectToServer(deadAddress, "tester", "tallyscope", false, false);
    QVERIFY(errors.wait(waitMs));
    QCOMPARE(errors.at(0).at(0).toString(), deadAddress);
    QVERIFY(!errors.at(0).at(2).toString().isEmpty());
    QCOMPARE(server.status(), CVDBServer::Disconnected);
    QCOMPARE(server.serverMajorVersion(), -1);
}

// The server closes the connection under a command: the client reports its end first and
// the error after it, from the event loop. Reconnecting and disconnecting still complete.
void TstCVDBServer::serverClosesConnection()
{
    TestServerProcess closing(closingAddress);
    // Frames 1 to 4: log-in, session, begin, session version; the fifth ends the connection.
    QVERIFY2(closing.start({ "--scenario=close-after=5" }), qPrintable(closing.errorString()));
    CVDBServer server;
    QVERIFY(connectReady(server, closingAddress));
    QSignalSpy changes(&server,
                       SIGNAL(statusChanged(QString,CVDBServer::ServerStatus,QString)));
    QSignalSpy errors(&server, SIGNAL(criticalError(QString,cvdb_api_msg_cid_t,QString)));
    Receiver receiver;
    server.registerCallback(77, &receiver, SLOT(onUpload(cvdb_api_msg_cid_t,QUrl&)));
    QVERIFY(server.listFiles("Custom") != 0);
    QVERIFY(errors.wait(waitMs));
    QCOMPARE(statuses(changes), QList<int>({ CVDBServer::Disconnected }));
    // Its command is gone with the connection; the next log-in counts command ids anew.
    QVERIFY(!server.hasCallback(77));

    changes.clear();
    QSignalSpy begun(&server, SIGNAL(transactionBegun(QString)));
    server.reconnect();
    QVERIFY(begun.wait(waitMs));
    QCOMPARE(statuses(changes), QList<int>({ CVDBServer::Reconnecting, CVDBServer::Connected }));

    QVERIFY(server.listFiles("Custom") != 0);
    QVERIFY(errors.wait(waitMs));
    QSignalSpy remove(&server, SIGNAL(readyToRemove(QString)));
    server.disconnectFromServer();
    QCOMPARE(remove.count(), 1);
    QCOMPARE(server.status(), CVDBServer::Disconnected);
    QVERIFY2(closing.stop(), qPrintable(closing.errorString()));
}

void TstCVDBServer::notices()
{
    TestServerProcess noticing(noticeAddress);
    QVERIFY2(noticing.start({ "--scenario=notice-restart,notice-reload" }),
             qPrintable(noticing.errorString()));
    CVDBServer server;
    QSignalSpy restart(&server, SIGNAL(systemRestartInProgress(QString,QString)));
    QSignalSpy reload(&server, SIGNAL(configurationReloadInProgress(QString,QString)));
    QVERIFY(connectReady(server, noticeAddress));
    QTRY_VERIFY_WITH_TIMEOUT(restart.count() == 1 && reload.count() == 1, waitMs);
    QCOMPARE(restart.at(0), QList<QVariant>({ noticeAddress, "Scheduled restart" }));
    QCOMPARE(reload.at(0), QList<QVariant>({ noticeAddress, "Configuration changed" }));
    server.disconnectFromServer();
    QVERIFY2(noticing.stop(), qPrintable(noticing.errorString()));
}

void TstCVDBServer::callbackRegistry()
{
    CVDBServer server;
    Receiver receiver;
    receiver.setObjectName("receiver");
    const QString slot = SLOT(onUpload(cvdb_api_msg_cid_t,QUrl&));

    server.registerCallback(0, &receiver, slot);
    QVERIFY(!server.hasCallback(0));
    QVERIFY(env.logContains("Error CVDBServer: Attempting to register callback for invalid CID."));

    server.registerCallback(5, &receiver, slot);
    QVERIFY(server.hasCallback(5));
    QVERIFY(env.logContains("Debug CVDBServer: Registering command 5 to slot " + slot
                            + " on object receiver (0x"));
    server.registerCallback(5, nullptr, slot);
    QVERIFY(env.logContains("Error CVDBServer: Command 5 already has a registred handler."));

    const int lines = env.logLines().size();
    server.registerCallback(6, nullptr, slot);
    server.registerCallback(7, &receiver, QString());
    QVERIFY(!server.hasCallback(6));
    QVERIFY(!server.hasCallback(7));
    QCOMPARE(env.logLines().size(), lines);

    server.unregisterCallback(5);
    QVERIFY(!server.hasCallback(5));
    server.unregisterCallback(9);
    QVERIFY(env.logContains("Debug CVDBServer: Unregistering callback for cid: 9"));
    QVERIFY(env.logContains("Debug CVDBServer: Failed to unregister cid: 9"));
}

void TstCVDBServer::disconnectDropsCallbacks()
{
    CVDBServer server;
    Receiver receiver;
    QVERIFY(connectReady(server, serverAddress));
    server.registerCallback(41, &receiver, SLOT(onUpload(cvdb_api_msg_cid_t,QUrl&)));
    server.disconnectFromServer();
    QVERIFY(!server.hasCallback(41));
    QCOMPARE(receiver.calls, 0);
}

void TstCVDBServer::directoryAvailability_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<bool>("available");
    QTest::newRow("Bookmarks on 13.0") << "Bookmarks" << 13 << 0 << true;
    QTest::newRow("Custom on 13.0") << "Custom" << 13 << 0 << false;
    QTest::newRow("Stock on 13.0") << "Stock" << 13 << 0 << false;
    QTest::newRow("Stock on 12.4") << "Stock" << 12 << 4 << false;
    QTest::newRow("Custom on 13.1") << "Custom" << 13 << 1 << true;
    QTest::newRow("Stock on 15.1") << "Stock" << 15 << 1 << true;
}

void TstCVDBServer::directoryAvailability()
{
    QFETCH(QString, directory);
    QFETCH(int, major);
    QFETCH(int, minor);
    QTEST(CVDBServer::serverHasDirectory(directory, major, minor), "available");
}

// Trust on first use: the first log-in to an address remembers the server's key; a server on
// that address with another key is sent no log-in, and the user is told both keys and where
// the remembered one is kept.
void TstCVDBServer::changedKeyGetsNoLogIn()
{
    env.setHome(QStringLiteral("changed-key-home"));
    TestServerProcess first(keyAddress);
    QVERIFY2(first.start({ "--seed=21", "--print-fingerprint",
                           "--frame-log=" + env.path("first-frames.log") }),
             qPrintable(first.errorString()));
    {
        CVDBServer server;
        QVERIFY(connectReady(server, keyAddress));
        QCOMPARE(KnownSystemKeys::fingerprint(keyAddress), first.fingerprint());
        server.disconnectFromServer();
    }
    QVERIFY2(first.stop(), qPrintable(first.errorString()));
    QCOMPARE(authFrames(env.path("first-frames.log")), 1);

    const QString frames = env.path("second-frames.log");
    TestServerProcess second(keyAddress);
    QVERIFY2(second.start({ "--seed=22", "--print-fingerprint", "--frame-log=" + frames }),
             qPrintable(second.errorString()));
    QVERIFY(second.fingerprint() != first.fingerprint());
    CVDBServer server;
    QSignalSpy errors(&server, SIGNAL(criticalError(QString,cvdb_api_msg_cid_t,QString)));
    server.connectToServer(keyAddress, QLatin1String(TestServerProcess::defaultUser),
                           QLatin1String(TestServerProcess::defaultPassword), false, false);
    QVERIFY(errors.wait(waitMs));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), keyAddress);
    const QString text = errors.at(0).at(2).toString();
    QCOMPARE(text, KnownSystemKeys::mismatchText(keyAddress, first.fingerprint(),
                                                 second.fingerprint()));
    QVERIFY(text.contains(keyAddress) && text.contains(first.fingerprint())
            && text.contains(second.fingerprint()) && text.contains(KnownSystemKeys::filePath()));
    QCOMPARE(server.status(), CVDBServer::Disconnected);
    QVERIFY(!server.isReady());
    server.disconnectFromServer();
    QTRY_VERIFY_WITH_TIMEOUT(logHas(frames, "#1 closed"), waitMs);
    QVERIFY(logHas(frames, "#1 connect "));
    QCOMPARE(authFrames(frames), 0);
    // The remembered key stays until the user removes it.
    QCOMPARE(KnownSystemKeys::fingerprint(keyAddress), first.fingerprint());
    QVERIFY2(second.stop(), qPrintable(second.errorString()));
}

// A reconnect of a live connection checks the key as the first connect does.
void TstCVDBServer::reconnectExpectsRememberedKey()
{
    env.setHome(QStringLiteral("reconnect-key-home"));
    const QString frames = env.path("rekey-frames.log");
    TestServerProcess process(rekeyAddress);
    QVERIFY2(process.start({ "--seed=23", "--print-fingerprint", "--frame-log=" + frames }),
             qPrintable(process.errorString()));
    CVDBServer server;
    QVERIFY(connectReady(server, rekeyAddress));
    QCOMPARE(authFrames(frames), 1);

    // As if another key had been remembered for the address meanwhile.
    const QString other = QString(64, QLatin1Char('e'));
    {
        QFile file(KnownSystemKeys::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(rekeyAddress.toLatin1() + ' ' + other.toLatin1() + '\n');
    }
    QSignalSpy errors(&server, SIGNAL(criticalError(QString,cvdb_api_msg_cid_t,QString)));
    server.reconnect();
    QVERIFY(errors.wait(waitMs));
    QCOMPARE(errors.at(0).at(2).toString(),
             KnownSystemKeys::mismatchText(rekeyAddress, other, process.fingerprint()));
    QCOMPARE(server.status(), CVDBServer::Disconnected);
    server.disconnectFromServer();
    QTRY_VERIFY_WITH_TIMEOUT(logHas(frames, "#2 closed"), waitMs);
    QCOMPARE(authFrames(frames), 1);
    QVERIFY2(process.stop(), qPrintable(process.errorString()));
}

void TstCVDBServer::unusableKeysGetNoLogIn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::newRow("symbolic link") << "link" << "is a symbolic link";
    QTest::newRow("larger than 1 MiB") << "large" << "is larger than 1 MiB";
}

// A file of remembered keys that cannot be used cannot tell a changed key either: as with
// SSH's strict checking, no log-in is sent, and the error names the file and what is wrong.
void TstCVDBServer::unusableKeysGetNoLogIn()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    env.setHome(QStringLiteral("unusable-keys-") + kind);
    const QString frames = env.path("unusable-" + kind + "-frames.log");
    TestServerProcess process(uncheckedAddress);
    QVERIFY2(process.start({ "--seed=24", "--print-fingerprint", "--frame-log=" + frames }),
             qPrintable(process.errorString()));
    // A key of another server for the address, where the file can be read.
    const QByteArray line = uncheckedAddress.toLatin1() + ' ' + QByteArray(64, 'e') + '\n';
    const QString known = KnownSystemKeys::filePath();
    QVERIFY(QDir().mkpath(QFileInfo(known).path()));
    if (kind == QLatin1String("link")) {
        const QString target = env.path("unusable-keys-target");
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(line);
        file.close();
        QVERIFY(QFile::link(target, known));
    } else {
        QFile file(known);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(line);
        file.write(QByteArray(1024 * 1024, '#'));
        file.write("\n");
    }

    CVDBServer server;
    QSignalSpy errors(&server, SIGNAL(criticalError(QString,cvdb_api_msg_cid_t,QString)));
    server.connectToServer(uncheckedAddress, QLatin1String(TestServerProcess::defaultUser),
                           QLatin1String(TestServerProcess::defaultPassword), false, false);
    QVERIFY(errors.wait(waitMs));
    QCOMPARE(errors.count(), 1);
    const QString text = errors.at(0).at(2).toString();
    QCOMPARE(text, KnownSystemKeys::unusableText(uncheckedAddress, problem));
    QVERIFY2(text.contains(known + " " + problem), qPrintable(text));
    QCOMPARE(server.status(), CVDBServer::Disconnected);
    server.disconnectFromServer();
    QTRY_VERIFY_WITH_TIMEOUT(logHas(frames, "#1 closed"), waitMs);
    QCOMPARE(authFrames(frames), 0);
    QVERIFY2(process.stop(), qPrintable(process.errorString()));
    QFile::remove(known);
}

QTEST_GUILESS_MAIN(TstCVDBServer)
#include "tst_cvdbserver.moc"
