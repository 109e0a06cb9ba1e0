// Tallyscope's CVDB::Client (protocol word 14.1) against cvdb-testserver (15.1) on 127.0.0.33,
// with close-after scenarios on 127.0.0.34, the login-notice scenario on 127.0.0.63 and
// microsocks on 127.0.0.33:1080.
#include "connectiontest.h"
#include "testserverprocess.h"

#include "cvdbclient.h"
#include "cvdbclient_p.h"

#include "cvdb_api.h"

#include "cv_init.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace ConnectionTest;

namespace {

// Drives the client through connection and log-in against a test server process that lives for the
// whole run, plus servers started by single tests for special scenarios and a proxy (m_proxy) in
// front of the main server. ClientRecorder turns every client signal into a line of text, so tests
// can compare whole sequences. connectTo resets the recorder's end markers, starts a connection
// and spins the event loop until the client reports connected or emits an error. initTestCase
// points QSettings into a temporary directory, so proxy rows can write Proxy/Host and Proxy/Port
// freely. The server's frame log, read with frameLogLines, shows which frames actually reached the
// server.
const char serverAddress[] = "127.0.0.33";
const char scenarioAddress[] = "127.0.0.34";
const char noticeAddress[] = "127.0.0.63";
const quint16 proxyPort = 1080;

// Credentials the test server accepts by default, converted to QString for the client API;
// refusedLogIn shows that any other secret fails.
QString user()
{
    return QString::fromLatin1(TestServerProcess::defaultUser);
}

QString password()
{
    return QString::fromLatin1(TestServerProcess::defaultPassword);
}

// Every signal of a client, in order, as text.
class ClientRecorder : public QObject
{
    Q_OBJECT

public:
    // Every connection uses the recorder as context. Each test creates the recorder after its
    // client, so the recorder is destroyed first and no lambda outlives it.
    explicit ClientRecorder(CVDB::Client *client)
        : m_client(client)
    {
        connect(client, &CVDB::Client::connectionStatus, this,
                [this](const QString &text, int percent) {
                    // The text comes first, then the percent, so the third step of a log-in reads
                    // as "status Authenticating 75".
                    events << QStringLiteral("status %1 %2").arg(text).arg(percent);
                });
        connect(client, &CVDB::Client::connectionError, this, [this](const QString &text) {
            // Errors go both into the sequence and into errors. ended() and the tests read errors
            // to tell a failed attempt from one that is still pending.
            events << QStringLiteral("error ") + text;
            errors << text;
        });
        connect(client, &CVDB::Client::connected, this,
                [this] { events << QStringLiteral("connected"); });
        connect(client, &CVDB::Client::disconnected, this,
                [this] { events << QStringLiteral("disconnected"); });
        connect(client, &CVDB::Client::systemInformation, this,
                [this](const QString &id, const QString &version) {
                    events << QStringLiteral("system %1 %2").arg(id, version);
                });
        connect(client, &CVDB::Client::permissionsChanged, this,
                [this](quint64 first, quint64 second) {
                    // Both words are printed in hexadecimal without padding: 0xff and 0x0f give
                    // "permissions ff f", as logInSequence expects.
                    events << QStringLiteral("permissions %1 %2").arg(first, 0, 16).arg(second, 0, 16);
                });
        // Replies are kept apart from events, so comparisons of event sequences are not disturbed
        // by answers to other commands.
        connect(client, &CVDB::Client::cvdbReply, this, [this](cvdb_api_msg_t *reply) {
            // The reply is only valid now: read it here.
            replies << QStringLiteral("type %1 cid %2 %3")
                               .arg(cvdb_api_msg_type(reply))
                               .arg(cvdb_api_msg_cid(reply))
                               .arg(QString::fromUtf8(cvdb_api_msg_reason(reply)));
        });
        // Only counted. logInSequence requires at least one write during a log-in.
        connect(client, &CVDB::Client::wrote, this, [this] { ++writes; });
    }

    // An attempt is over once connected has been recorded or any error has arrived. A wrong
    // password or an incompatible version ends the attempt with an error and without connected.
    bool ended() const
    {
        return events.contains(QStringLiteral("connected")) || !errors.isEmpty();
    }

    // Connects to address and waits until the client is logged in or has failed.
    bool connectTo(const char *address, const QString &secret = password(), bool useProxy = false)
    {
        // Clearing errors and earlier "connected" entries makes ended() false again, so a reused
        // recorder waits for this attempt instead of returning on the last one's result; the rest
        // of the sequence is kept.
        errors.clear();
        events.removeAll(QStringLiteral("connected"));
        // Every call shown passes false as the fourth argument; the fifth lets the client use the
        // proxy from settings.
        m_client->connectToServer(QString::fromLatin1(address), user(), secret, false, useProxy);
        // False only on timeout. A refused attempt still returns true, so callers check errors or
        // isAuthenticated themselves.
        return QTest::qWaitFor([this] { return ended(); }, waitLimitMs);
    }

    QStringList events;
    QStringList errors;
    QStringList replies;
    int writes = 0;

private:
    CVDB::Client *m_client;
};

} // namespace

// QtTest runs the private slots in declaration order. m_server and m_proxy serve every test; tests
// that need other server behaviour start their own TestServerProcess on another address.
class tst_CVDBClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void versionComparison_data();
    void versionComparison();
    void logInSequence();
    void incompatibleVersion();
    void refusedLogIn();
    void proxyFromSettings_data();
    void proxyFromSettings();
    void serverKeyPinning_data();
    void serverKeyPinning();
    void errorWithoutCommandIdIsNoAuthenticationReply();
    void repliesOfOtherCommands();
    void connectionClosedByServer();
    void noticeInTheReadOfTheLogIn();

private:
    // Holds both the INI settings and the server's frame log, and is removed with the test object.
    QTemporaryDir m_dir;
    QString m_frameLog;
    TestServerProcess m_server { QString::fromLatin1(serverAddress) };
    Socks5Proxy m_proxy;
};

void tst_CVDBClient::initTestCase()
{
    // The library and its random source are set up before any client or server process is used.
    QVERIFY(cv_init(0));
    QVERIFY(verndal_random_open());
    QVERIFY(m_dir.isValid());
    // The organization and application names fix the settings file's name, and the INI path puts
    // it inside m_dir. A default-constructed QSettings in proxyFromSettings therefore writes only
    // there.
    QCoreApplication::setOrganizationName(QStringLiteral("CVTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_cvdbclient"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    // Shared by every test against m_server, so tests that count frames record the count before
    // they act.
    m_frameLog = m_dir.filePath(QStringLiteral("frames.log"));
    QVERIFY2(m_server.start({ QStringLiteral("--seed=33"), QStringLiteral("--print-fingerprint"),
                              QStringLiteral("--frame-log=") + m_frameLog }),
             qPrintable(m_server.errorString()));
    // The proxy listens on serverAddress at proxyPort. proxyFromSettings names serverAddress as
    // proxy host, and its row without a port depends on this port.
    QVERIFY2(m_proxy.start(QString::fromLatin1(serverAddress), proxyPort),
             qPrintable(m_proxy.errorString()));
}

void tst_CVDBClient::cleanupTestCase()
{
    m_proxy.stop();
    QVERIFY2(m_server.stop(), qPrintable(m_server.errorString()));
}

void tst_CVDBClient::versionComparison_data()
{
    // Each row gives a client protocol word, a server word and the expected VersionCheck value,
    // stored as int.
    QTest::addColumn<uint>("client");
    QTest::addColumn<uint>("server");
    QTest::addColumn<int>("result");

    using CVDB::Internal::VersionCheck;
    QTest::newRow("14.1.7 against 14.1.2") << 0x3082u << 0x3087u << int(VersionCheck::Compatible);
    QTest::newRow("15.1 against 14.1") << 0x3082u << 0x4080u << int(VersionCheck::Incompatible);
    QTest::newRow("15.0.3 against 15.1.0")
            << 0x4080u << 0x4003u << int(VersionCheck::Incompatible);
    QTest::newRow("13.1 against 13.0") << 0x2089u << 0x2007u << int(VersionCheck::Incompatible);
    // A zero word on either side gives an Unchecked result instead of a comparison; when both are
    // zero, the client side is reported.
    QTest::newRow("client word 0") << 0u << 0x4080u << int(VersionCheck::ClientUnchecked);
    QTest::newRow("server word 0") << 0x3082u << 0u << int(VersionCheck::ServerUnchecked);
    QTest::newRow("both words 0") << 0u << 0u << int(VersionCheck::ClientUnchecked);
}

void tst_CVDBClient::versionComparison()
{
    QFETCH(uint, client);
    QFETCH(uint, server);
    QFETCH(int, result);

    QCOMPARE(int(CVDB::Internal::compareProtocolVersions(client, server)), result);
}

void tst_CVDBClient::logInSequence()
{
    CVDB::Client client;
    // The test server speaks a newer protocol than the client, so without this every log-in ends
    // as in incompatibleVersion.
    client.setIgnoreVersionMismatch(true);
    ClientRecorder recorder(&client);
    // There is no fingerprint before any connection.
    QCOMPARE(client.serverKeyFingerprint(), QByteArray());
    QVERIFY(recorder.connectTo(serverAddress));

    // The whole sequence in order: system information comes between Authenticating and
    // Authenticated, and permissions come only after connected.
    QCOMPARE(recorder.events,
             (QStringList { QStringLiteral("status Connecting to 127.0.0.33... 25"),
                            QStringLiteral("status Performing crypto handshake... 50"),
                            QStringLiteral("status Authenticating 75"),
                            QStringLiteral("system cvdb-testserver 15.1.0"),
                            QStringLiteral("status Authenticated 100"),
                            QStringLiteral("connected"),
                            QStringLiteral("permissions ff f") }));
    QVERIFY(client.isAuthenticated());
    QVERIFY(recorder.writes > 0);
    QCOMPARE(client.systemId(), QStringLiteral("cvdb-testserver"));
    QCOMPARE(client.systemVersion(), QStringLiteral("15.1.0"));
    QCOMPARE(client.serverProtocolVersion(), quint32(CVDB_API_PROTOCOL_VERSION_15_1));
    QCOMPARE(client.secondPermissionWord(), quint64(0x0F));
    QCOMPARE(client.host(), QString::fromLatin1(serverAddress));
    QCOMPARE(client.user(), user());
    // The server reports its fingerprint as hex text and the client as raw bytes, hence toHex.
    QCOMPARE(client.serverKeyFingerprint().toHex(), m_server.fingerprint().toLatin1());

    recorder.events.clear();
    client.disconnectFromServer();
    // The second disconnect must emit nothing, since exactly one disconnected is expected.
    client.disconnectFromServer();
    QCOMPARE(recorder.events, QStringList { QStringLiteral("disconnected") });
    QVERIFY(!client.isAuthenticated());
}

void tst_CVDBClient::incompatibleVersion()
{
    CVDB::Client client;
    ClientRecorder recorder(&client);
    // Returns true because the version error ends the wait; the attempt itself failed.
    QVERIFY(recorder.connectTo(serverAddress));

    QCOMPARE(recorder.errors,
             QStringList { QStringLiteral(
                     "This system is running an incompatible version of Corvane DB protocol.\n"
                     "Client version is 14.1, server version is 15.1") });
    QVERIFY(!client.isAuthenticated());
    // The server's protocol version is recorded even though the log-in stopped.
    QCOMPARE(client.serverProtocolVersion(), quint32(CVDB_API_PROTOCOL_VERSION_15_1));
    // No disconnection: the client stays active until its owner ends it.
    QVERIFY(!recorder.events.contains(QStringLiteral("disconnected")));
    // In this state a new connectToServer is ignored and emits no signal at all, until
    // disconnectFromServer ends the attempt.
    const int before = recorder.events.size();
    client.connectToServer(QString::fromLatin1(serverAddress), user(), password(), false, false);
    QCOMPARE(recorder.events.size(), before);
    client.disconnectFromServer();
    QCOMPARE(recorder.events.last(), QStringLiteral("disconnected"));
}

void tst_CVDBClient::refusedLogIn()
{
    CVDB::Client client;
    client.setIgnoreVersionMismatch(true);
    ClientRecorder recorder(&client);
    // The wrong secret yields a single error and no connected event.
    QVERIFY(recorder.connectTo(serverAddress, QStringLiteral("wrong")));
    QCOMPARE(recorder.errors, QStringList { QStringLiteral("Authentication Failed") });
    QVERIFY(!client.isAuthenticated());

    // After a refusal the client also ignores new connection requests. Once disconnectFromServer
    // has run, the same client logs in with the right password.
    const int before = recorder.events.size();
    client.connectToServer(QString::fromLatin1(serverAddress), user(), password(), false, false);
    QCOMPARE(recorder.events.size(), before);

    client.disconnectFromServer();
    QCOMPARE(recorder.events.last(), QStringLiteral("disconnected"));
    QVERIFY(recorder.connectTo(serverAddress));
    QVERIFY(recorder.errors.isEmpty());
    QVERIFY(client.isAuthenticated());
}

void tst_CVDBClient::proxyFromSettings_data()
{
    QTest::addColumn<QVariant>("proxyHost");
    QTest::addColumn<QVariant>("proxyPort");
    QTest::addColumn<bool>("useProxy");
    QTest::addColumn<bool>("throughProxy");

    // The proxy host is the server's own address, where m_proxy listens.
    const QVariant host = QString::fromLatin1(serverAddress);
    QTest::newRow("proxy set, asked for") << host << QVariant(proxyPort) << true << true;
    QTest::newRow("proxy set, not asked for") << host << QVariant(proxyPort) << false << false;
    // With no port in settings the client must fall back on the proxy's port. An empty or missing
    // host disables the proxy even when the proxy is asked for.
    QTest::newRow("no port means 1080") << host << QVariant() << true << true;
    QTest::newRow("empty host means none") << QVariant(QString()) << QVariant(proxyPort) << true
                                           << false;
    QTest::newRow("no host means none") << QVariant() << QVariant() << true << false;
}

void tst_CVDBClient::proxyFromSettings()
{
    QFETCH(QVariant, proxyHost);
    QFETCH(QVariant, proxyPort);
    QFETCH(bool, useProxy);
    QFETCH(bool, throughProxy);

    {
        // The block closes the QSettings before the client reads them. clear() removes what the
        // previous row wrote.
        QSettings settings;
        settings.clear();
        if (proxyHost.isValid())
            settings.setValue(QStringLiteral("Proxy/Host"), proxyHost);
        if (proxyPort.isValid())
            settings.setValue(QStringLiteral("Proxy/Port"), proxyPort);
    }
    CVDB::Client client;
    client.setIgnoreVersionMismatch(true);
    ClientRecorder recorder(&client);
    QVERIFY(recorder.connectTo(serverAddress, password(), useProxy));

    // Every row must log in, with or without the proxy; the errors are printed if it fails.
    QVERIFY2(client.isAuthenticated(), qPrintable(recorder.errors.join(QLatin1Char('\n'))));
    const QStringList proxySteps { QStringLiteral("status Establishing proxy connection... 30"),
                                   QStringLiteral("status Requesting connection from proxy... 40") };
    // When the proxy is used, its two steps are events 1 and 2, right after the Connecting status,
    // which stays first either way.
    QCOMPARE(recorder.events.mid(1, 2) == proxySteps, throughProxy);
    QCOMPARE(recorder.events.first(), QStringLiteral("status Connecting to 127.0.0.33... 25"));
}

void tst_CVDBClient::serverKeyPinning_data()
{
    QTest::addColumn<QByteArray>("pin");
    QTest::addColumn<bool>("logsIn");

    QTest::newRow("no pin") << QByteArray() << true;
    // fromHex turns the server's printed fingerprint back into raw bytes, the form
    // setExpectedServerKey is given here.
    QTest::newRow("the server's key")
            << QByteArray::fromHex(m_server.fingerprint().toLatin1()) << true;
    // 32 bytes that differ from the server's key.
    QTest::newRow("another key") << QByteArray(32, '\x5a') << false;
}

void tst_CVDBClient::serverKeyPinning()
{
    QFETCH(QByteArray, pin);
    QFETCH(bool, logsIn);

    // The AUTH count is taken first because earlier tests have already added lines to the shared
    // frame log.
    const int logInsBefore = frameLogLines(m_frameLog, QStringLiteral("AUTH")).size();
    CVDB::Client client;
    client.setIgnoreVersionMismatch(true);
    client.setExpectedServerKey(pin);
    ClientRecorder recorder(&client);
    QVERIFY(recorder.connectTo(serverAddress));

    // The fingerprint is known in every row, whether or not the pin matches.
    QCOMPARE(client.serverKeyFingerprint().toHex(), m_server.fingerprint().toLatin1());
    QCOMPARE(client.isAuthenticated(), logsIn);
    if (logsIn) {
        QVERIFY(recorder.errors.isEmpty());
        // The server writes the log on its own schedule, hence the retrying compare.
        QTRY_COMPARE_WITH_TIMEOUT(frameLogLines(m_frameLog, QStringLiteral("AUTH")).size(),
                                  logInsBefore + 1, waitLimitMs);
        return;
    }
    QCOMPARE(recorder.errors,
             QStringList { QStringLiteral("The server's key %1 is not the expected key %2")
                                   .arg(m_server.fingerprint(),
                                        QString::fromLatin1(pin.toHex())) });
    // A rejected key stops the log-in before the Authenticating step.
    QVERIFY(!recorder.events.contains(QStringLiteral("status Authenticating 75")));
    // Let the server see whatever might come; no log-in may reach it.
    client.disconnectFromServer();
    // Waits until the server has logged a close for every connection it logged, so no frame the
    // client sent before closing can still be pending. Only then is the AUTH count final.
    QTRY_VERIFY_WITH_TIMEOUT(frameLogLines(m_frameLog, QStringLiteral("closed")).size()
                                     >= frameLogLines(m_frameLog, QStringLiteral("connect")).size(),
                             waitLimitMs);
    QCOMPARE(frameLogLines(m_frameLog, QStringLiteral("AUTH")).size(), logInsBefore);
}

// An error reply that carries no command id (here to a frame too short for its header, sent
// before the log-in) is not the answer to the log-in.
void tst_CVDBClient::errorWithoutCommandIdIsNoAuthenticationReply()
{
    CVDB::Client client;
    client.setIgnoreVersionMismatch(true);
    ClientRecorder recorder(&client);
    cv_msg_t *shortFrame = cv_msg_new(CVDB_MSG_SESSION_NEW);
    cv_msg_put_u16(shortFrame, 0);
    // The short frame is queued before connecting, so the error reply it draws arrives around the
    // log-in and must not be taken as the log-in's answer.
    QVERIFY(cvdb_api_handle_queue(client.handle(), shortFrame));
    cv_msg_destroy(shortFrame);
    QVERIFY(recorder.connectTo(serverAddress));

    QVERIFY2(client.isAuthenticated(), qPrintable(recorder.errors.join(QLatin1Char('\n'))));
    // The error is passed on as an ordinary reply with command id 0.
    QCOMPARE(recorder.replies, QStringList { QStringLiteral("type 3 cid 0 Malformed request") });
}

void tst_CVDBClient::repliesOfOtherCommands()
{
    CVDB::Client client;
    client.setIgnoreVersionMismatch(true);
    ClientRecorder recorder(&client);
    QVERIFY(recorder.connectTo(serverAddress));
    QVERIFY(client.isAuthenticated());

    // A command sent after log-in must get a nonzero id. flush pushes it out, and its replies
    // arrive through cvdbReply.
    const cvdb_api_msg_cid_t cid = cvdb_api_session_new(client.handle());
    QVERIFY(cid != 0);
    client.flush();
    // A data reply and then an ok, both for the same id; reason texts are empty.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.replies.size(), 2, waitLimitMs);
    QCOMPARE(recorder.replies,
             (QStringList { QStringLiteral("type 6 cid %1 ").arg(cid),
                            QStringLiteral("type 2 cid %1 ").arg(cid) }));
}

void tst_CVDBClient::connectionClosedByServer()
{
    TestServerProcess server(QString::fromLatin1(scenarioAddress));
    // This server closes the connection in the way its scenario name describes, and the next
    // command runs into the close.
    QVERIFY2(server.start({ QStringLiteral("--scenario=close-after=2") }),
             qPrintable(server.errorString()));
    CVDB::Client client;
    client.setIgnoreVersionMismatch(true);
    ClientRecorder recorder(&client);
    QVERIFY(recorder.connectTo(scenarioAddress));
    QVERIFY(client.isAuthenticated());

    cvdb_api_session_new(client.handle());
    client.flush();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.events.contains(QStringLiteral("disconnected")), waitLimitMs);
    QCOMPARE(recorder.errors,
             QStringList { QStringLiteral("Disconnected from system (Connection closed)") });
    // The close ends with the error and then disconnected, as the last two events.
    QCOMPARE(recorder.events.mid(recorder.events.size() - 2),
             (QStringList { QStringLiteral("error Disconnected from system (Connection closed)"),
                            QStringLiteral("disconnected") }));
    QVERIFY(!client.isAuthenticated());
    QVERIFY2(server.stop(), qPrintable(server.errorString()));
}

void tst_CVDBClient::noticeInTheReadOfTheLogIn()
{
    // The system information, a restarting notice and the log-in reply come in one write:
    // the reply behind the notice is handled at once, not when the server sends more.
    TestServerProcess server(QString::fromLatin1(noticeAddress));
    QVERIFY2(server.start({ QStringLiteral("--scenario=login-notice") }),
             qPrintable(server.errorString()));
    CVDB::Client client;
    client.setIgnoreVersionMismatch(true);
    ClientRecorder recorder(&client);
    QStringList restarts;
    // No context object is given, so this connection lasts as long as client.
    connect(&client, &CVDB::Client::systemRestartInProgress,
            [&restarts](const QString &reason) { restarts << reason; });
    QVERIFY2(recorder.connectTo(noticeAddress), qPrintable(recorder.events.join('\n')));

    QVERIFY2(client.isAuthenticated(), qPrintable(recorder.errors.join(QLatin1Char('\n'))));
    QCOMPARE(restarts, QStringList { QStringLiteral("Scheduled restart") });
    QVERIFY2(server.stop(), qPrintable(server.errorString()));
}

QTEST_GUILESS_MAIN(tst_CVDBClient)
#include "tst_cvdbclient.moc"
