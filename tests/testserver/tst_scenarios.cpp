#include "rawclient.h"
#include "testserverprocess.h"
#include "verndal_greeting.h"

#include <QtTest>

using namespace Raw;

namespace {

const QString address = QStringLiteral("127.0.0.202");

} // namespace

class tst_Scenarios : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void badGreeting();
    void shortKey();
    void splitHandshake_data();
    void splitHandshake();
    void closeAfter_data();
    void closeAfter();
    void closeAfterAnswer();
    void precedingFrame_data();
    void precedingFrame();
    void truncatedReply();
    void delay();
    void notice_data();
    void notice();
    void failureAfterData_data();
    void failureAfterData();
    void logInReplies_data();
    void logInReplies();
    void beginData_data();
    void beginData();

private:
    void start(const QString &scenario);

    TestServerProcess m_server { address };
};

void tst_Scenarios::start(const QString &scenario)
{
    QVERIFY2(m_server.start({ QStringLiteral("--scenario=") + scenario }),
             qPrintable(m_server.errorString()));
}

void tst_Scenarios::cleanup()
{
    if (m_server.isRunning())
        QVERIFY2(m_server.stop(), qPrintable(m_server.errorString()));
}

void tst_Scenarios::badGreeting()
{
    start(QStringLiteral("bad-greeting"));
    Client client(address);
    QVERIFY(!client.handshake());
    QVERIFY(client.error().startsWith(QLatin1String("greeting ")));
    const QByteArray greeting(reinterpret_cast<const char *>(verndal_greeting), 4);
    QVERIFY(client.error() != QStringLiteral("greeting ") + QLatin1String(greeting.toHex()));
}

void tst_Scenarios::shortKey()
{
    start(QStringLiteral("short-key"));
    Client client(address);
    QVERIFY(client.connectToServer());
    QCOMPARE(client.readRaw(4).size(), 4);
    client.writeRaw(QByteArray(reinterpret_cast<const char *>(verndal_greeting_answer), 4));
    QCOMPARE(client.readRaw(256).size(), 128);
    QVERIFY(client.waitForClosed());
}

void tst_Scenarios::splitHandshake_data()
{
    QTest::addColumn<QString>("scenario");

    QTest::newRow("split-greeting") << QStringLiteral("split-greeting");
    QTest::newRow("split-key") << QStringLiteral("split-key");
    QTest::newRow("split-stream-key") << QStringLiteral("split-stream-key");
    QTest::newRow("all three") << QStringLiteral("split-greeting,split-key,split-stream-key");
}

// The pieces make up a valid handshake: a client that accumulates them logs in.
void tst_Scenarios::splitHandshake()
{
    QFETCH(QString, scenario);

    start(scenario);
    Client client(address);
    QVERIFY2(client.logIn(), qPrintable(client.error()));
    QVERIFY(client.openSession(5) != 0);
}

void tst_Scenarios::closeAfter_data()
{
    QTest::addColumn<int>("frames");

    QTest::newRow("close-after=1 (the log-in)") << 1;
    QTest::newRow("close-after=2 (the first command)") << 2;
}

void tst_Scenarios::closeAfter()
{
    QFETCH(int, frames);

    start(QStringLiteral("close-after=%1").arg(frames));
    Client client(address);
    if (frames == 1) {
        QVERIFY(!client.logIn());
        QCOMPARE(client.error(), QStringLiteral("no system information"));
    } else {
        QVERIFY2(client.logIn(), qPrintable(client.error()));
        client.command(SessionNew, 0);
        QCOMPARE(client.readReply().type, quint32(0));
    }
    QVERIFY(client.waitForClosed());
}

void tst_Scenarios::closeAfterAnswer()
{
    start(QStringLiteral("close-after-answer=2"));
    Client client(address);
    QVERIFY2(client.logIn(), qPrintable(client.error()));
    const quint32 cid = client.command(SessionNew, 0);
    Reply last;
    QCOMPARE(client.collect(cid, &last).size(), 1);
    QCOMPARE(last.type, quint32(Ok));
    QVERIFY(client.waitForClosed());
}

void tst_Scenarios::precedingFrame_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<quint32>("type");
    QTest::addColumn<int>("length");

    QTest::newRow("malformed-reply") << QStringLiteral("malformed-reply") << quint32(Data)
                                     << 32769;
    QTest::newRow("unknown-reply") << QStringLiteral("unknown-reply") << quint32(0x20011) << 4;
}

// The odd frame comes first, then the real replies.
void tst_Scenarios::precedingFrame()
{
    QFETCH(QString, scenario);
    QFETCH(quint32, type);
    QFETCH(int, length);

    start(scenario);
    Client client(address);
    QVERIFY2(client.logIn(), qPrintable(client.error()));
    const quint32 cid = client.command(SessionNew, 0);
    quint32 oddType = 0;
    QByteArray payload;
    QVERIFY(client.readFrame(&oddType, &payload));
    QCOMPARE(oddType, type);
    QCOMPARE(payload, QByteArray(length, '\0'));
    const Reply data = client.readReply();
    QCOMPARE(data.type, quint32(Data));
    QCOMPARE(data.cid, cid);
    QCOMPARE(client.readReply().type, quint32(Ok));
}

void tst_Scenarios::truncatedReply()
{
    start(QStringLiteral("truncated-reply"));
    Client client(address);
    QVERIFY2(client.logIn(), qPrintable(client.error()));
    client.command(SessionNew, 0);
    Reply data = client.readReply();
    QCOMPARE(data.type, quint32(Data));
    QCOMPARE(data.body.bytes.size(), 8 + 2);
    QCOMPARE(client.readReply().type, quint32(Ok));
    // Only the first data reply is cut.
    client.command(SessionNew, 0);
    data = client.readReply();
    QCOMPARE(data.body.bytes.size(), 8 + 4);
}

void tst_Scenarios::delay()
{
    start(QStringLiteral("delay=1500"));
    Client client(address);
    QVERIFY2(client.logIn(), qPrintable(client.error()));
    const quint32 cid = client.command(SessionNew, 0);
    // Held back 1500 ms: nothing can be there after 300.
    QVERIFY(!client.socket().waitForReadyRead(300));
    const Reply data = client.readReply();
    QCOMPARE(data.type, quint32(Data));
    QCOMPARE(data.cid, cid);
}

void tst_Scenarios::notice_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<quint32>("type");
    QTest::addColumn<bool>("carriesSession");
    QTest::addColumn<QByteArray>("reason");

    QTest::newRow("notice-restart") << QStringLiteral("notice-restart")
            << quint32(SystemRestarting) << false << QByteArray("Scheduled restart");
    QTest::newRow("notice-reload") << QStringLiteral("notice-reload")
            << quint32(ConfigurationReloading) << false << QByteArray("Configuration changed");
    QTest::newRow("session-detached") << QStringLiteral("session-detached")
            << quint32(SessionDetached) << true << QByteArray("Session detached");
    QTest::newRow("session-destroyed") << QStringLiteral("session-destroyed")
            << quint32(SessionDestroyed) << true << QByteArray("Session destroyed");
}

void tst_Scenarios::notice()
{
    QFETCH(QString, scenario);
    QFETCH(quint32, type);
    QFETCH(bool, carriesSession);
    QFETCH(QByteArray, reason);

    start(scenario);
    Client client(address);
    QVERIFY2(client.logIn(), qPrintable(client.error()));
    const quint32 session = client.openSession(5);
    QVERIFY(session != 0);

    quint32 noticeType = 0;
    QByteArray payload;
    QVERIFY(client.readFrame(&noticeType, &payload));
    QCOMPARE(noticeType, type);
    QCOMPARE(payload, (carriesSession ? u32(session) : QByteArray()) + str(reason));

    // What the notice did to the session, and no second notice on this connection.
    Reply last;
    if (scenario == QLatin1String("session-destroyed")) {
        client.collect(client.command(SessionVersion, session), &last);
        QCOMPARE(last.reason, QByteArray("No such session ") + QByteArray::number(session));
        QVERIFY(client.openSession(5) != 0);
    } else {
        if (scenario != QLatin1String("session-detached"))
            client.collect(client.command(Commit, session, str("done")), &last);
        client.collect(client.command(Begin, session, u32(5) + u8(0)), &last);
        QCOMPARE(last.type, quint32(Ok));
    }
    const quint32 probe = client.command(SessionVersion, client.openSession(10));
    QCOMPARE(client.readReply().cid, probe);
}

void tst_Scenarios::failureAfterData_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<quint32>("failure");

    QTest::newRow("error-after-data, file listing") << QStringLiteral("error-after-data")
            << quint32(FileList) << quint32(Error);
    QTest::newRow("error-after-data, diagnostics") << QStringLiteral("error-after-data")
            << quint32(SessionDiag) << quint32(Error);
    QTest::newRow("critical-after-data, file listing") << QStringLiteral("critical-after-data")
            << quint32(FileList) << quint32(CriticalError);
    QTest::newRow("critical-after-data, diagnostics") << QStringLiteral("critical-after-data")
            << quint32(SessionDiag) << quint32(CriticalError);
}

void tst_Scenarios::failureAfterData()
{
    QFETCH(QString, scenario);
    QFETCH(quint32, code);
    QFETCH(quint32, failure);

    start(scenario);
    Client client(address);
    QVERIFY2(client.logIn(), qPrintable(client.error()));
    const quint32 fileServerKind = 10;
    const quint32 customStore = 17;
    const bool listing = code == FileList;
    const quint32 session = client.openSession(listing ? fileServerKind : 5);
    QVERIFY(session != 0);
    Reply last;
    const QList<QByteArray> data = client.collect(
            client.command(code, session, listing ? u32(customStore) : QByteArray()), &last);
    QCOMPARE(data.size(), 1);
    QCOMPARE(last.type, failure);
    QCOMPARE(last.reason, QByteArray("Simulated failure after data"));
    // Only these two answers fail: the session itself goes on.
    client.collect(client.command(SessionDestroy, 0, u32(session)), &last);
    QCOMPARE(last.type, quint32(Ok));
}

void tst_Scenarios::logInReplies_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QList<quint32>>("types");
    QTest::addColumn<QList<QByteArray>>("payloads");

    const QByteArray fullReply = u8(1) + u64(0xFF) + u64(0x0F) + u64(0x01) + u32(0x02);
    QTest::newRow("login-notice") << QStringLiteral("login-notice")
            << QList<quint32> { SystemRestarting, AuthReply }
            << QList<QByteArray> { str("Scheduled restart"), fullReply };
    QTest::newRow("short-login") << QStringLiteral("short-login")
            << QList<quint32> { AuthReply } << QList<QByteArray> { u8(1) + u64(0xFF) };
    QTest::newRow("bare-commit") << QStringLiteral("bare-commit")
            << QList<quint32> { BroadcastCommit, AuthReply }
            << QList<QByteArray> { u32(0), fullReply };
}

// What follows the system information of an accepted log-in.
void tst_Scenarios::logInReplies()
{
    QFETCH(QString, scenario);
    QFETCH(QList<quint32>, types);
    QFETCH(QList<QByteArray>, payloads);

    start(scenario);
    Client client(address);
    QVERIFY2(client.handshake(), qPrintable(client.error()));
    client.sendFrame(Auth, str("tester") + str("tallyscope"));
    quint32 type = 0;
    QByteArray payload;
    QVERIFY(client.readFrame(&type, &payload));
    QCOMPARE(type, quint32(SystemInformation));
    for (int i = 0; i < types.size(); ++i) {
        QVERIFY(client.readFrame(&type, &payload));
        QCOMPARE(type, types.at(i));
        QCOMPARE(payload, payloads.at(i));
    }
    // Logged in: commands are answered.
    const quint32 cid = client.command(SessionNew, 0);
    QCOMPARE(client.readReply().cid, cid);
}

void tst_Scenarios::beginData_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<int>("bodySize");

    // 13.x has no commit id to send; the later versions send theirs anyway.
    QTest::newRow("13.1") << QStringLiteral("13.1") << 0;
    QTest::newRow("13.0") << QStringLiteral("13.0") << 0;
    QTest::newRow("14.0") << QStringLiteral("14.0") << -1;
}

void tst_Scenarios::beginData()
{
    QFETCH(QString, protocol);
    QFETCH(int, bodySize);

    QVERIFY2(m_server.start({ QStringLiteral("--protocol=") + protocol,
                              QStringLiteral("--scenario=begin-data") }),
             qPrintable(m_server.errorString()));
    Client client(address);
    QVERIFY2(client.logIn(), qPrintable(client.error()));
    Reply last;
    const QList<QByteArray> created = client.collect(client.command(SessionNew, 0), &last);
    QCOMPARE(created.size(), 1);
    Cursor id { created.first() };
    const quint32 session = id.u32();
    const QList<QByteArray> data =
            client.collect(client.command(Begin, session, u32(5) + u8(0)), &last);
    QCOMPARE(last.type, quint32(Ok));
    QCOMPARE(data.size(), 1);
    if (bodySize >= 0)
        QCOMPARE(data.first().size(), bodySize);
    else
        QVERIFY(!data.first().isEmpty());
}

QTEST_GUILESS_MAIN(tst_Scenarios)
#include "tst_scenarios.moc"
