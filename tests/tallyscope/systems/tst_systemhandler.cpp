#include "systemhandler.h"
#include "systemstestenv.h"
#include "testserverprocess.h"

#include <QtTest>

using namespace CVReportView;

namespace {

const int waitMs = 30000;
const QString serverAddress = QStringLiteral("127.0.0.165");
const QString deadAddress = QStringLiteral("127.0.0.166");

} // namespace

// The registry of connected systems against cvdb-testserver.
class TstSystemHandler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void connectFromFields();
    void secondConnectIsIgnored();
    void connectFromRecord();
    void connectFromUrl_data();
    void connectFromUrl();
    void disconnectRemovesAndAllowsNewConnect();
    void removeOnlyDisconnected();
    void failedAttemptStaysUntilConnectedAgain();
    void failedLogInThenRightPassword();
    void unknownAddresses();
    void relays();
    void debugMode();
    void disconnectAll();

private:
    bool waitBegun(SystemHandler &handler, const QString &address);

    SystemsTestEnv env;
    std::unique_ptr<TestServerProcess> testServer;
};

void TstSystemHandler::initTestCase()
{
    QVERIFY(env.isValid());
    QVERIFY(SystemsTestEnv::openClientLibrary());
    testServer.reset(new TestServerProcess(serverAddress));
    QVERIFY2(testServer->start(), qPrintable(testServer->errorString()));
}

void TstSystemHandler::cleanupTestCase()
{
    if (testServer)
        QVERIFY2(testServer->stop(), qPrintable(testServer->errorString()));
}

bool TstSystemHandler::waitBegun(SystemHandler &handler, const QString &address)
{
    CVDBServer *server = handler.server(address);
    if (!server)
        return false;
    if (server->isReady())
        return true;
    QSignalSpy begun(server, SIGNAL(transactionBegun(QString)));
    return begun.wait(waitMs) && server->isReady();
}

void TstSystemHandler::connectFromFields()
{
    SystemHandler handler;
    QSignalSpy added(&handler, SIGNAL(systemAdded(QString)));
    handler.systemConnect(serverAddress, "tester", "tallyscope", false, false, "Lab");
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.at(0).at(0).toString(), serverAddress);
    CVDBServer *server = handler.server(serverAddress);
    QVERIFY(server);
    QCOMPARE(server->parent(), &handler);
    QCOMPARE(server->name(), QString("Lab"));
    QCOMPARE(handler.servers().keys(), QStringList({ serverAddress }));
    QVERIFY(waitBegun(handler, serverAddress));
}

void TstSystemHandler::secondConnectIsIgnored()
{
    SystemHandler handler;
    QSignalSpy added(&handler, SIGNAL(systemAdded(QString)));
    handler.systemConnect(serverAddress, "tester", "tallyscope", false);
    CVDBServer *first = handler.server(serverAddress);
    handler.systemConnect(serverAddress, "other", "other", true);
    QCOMPARE(added.count(), 1);
    QCOMPARE(handler.server(serverAddress), first);
    QVERIFY(env.logContains("System " + serverAddress + " is already in connected systems list."));
}

void TstSystemHandler::connectFromRecord()
{
    SystemHandler handler;
    handler.systemConnect(SystemStore::System("Core", serverAddress, "tester", "tallyscope", {},
                                              false, false));
    QVERIFY(waitBegun(handler, serverAddress));
    QCOMPARE(handler.server(serverAddress)->name(), QString("Core"));
}

void TstSystemHandler::connectFromUrl_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("proxy");
    QTest::newRow("system record") << SystemStore::System("Lab/Core", serverAddress, "tester",
                                                          "tallyscope", {}, false, false)
                                                  .toUrl()
                                   << "Lab/Core" << false;
    // A proxy in capitals is no proxy, and without "name" the name is empty.
    QUrl capitals = SystemStore::connectionUrl(serverAddress, "tester", "tallyscope", false,
                                               QString(), false);
    capitals.setQuery("proxy=TRUE");
    QTest::newRow("proxy in capitals, no name") << capitals << "" << false;
}

void TstSystemHandler::connectFromUrl()
{
    QFETCH(QUrl, url);
    SystemHandler handler;
    handler.systemConnect(url);
    QVERIFY(waitBegun(handler, serverAddress));
    CVDBServer *server = handler.server(serverAddress);
    QTEST(server->name(), "name");
    QCOMPARE(server->password(), QString("tallyscope"));
    // The connection's own URL leads back to the same system.
    SystemHandler again;
    again.systemConnect(server->url());
    QVERIFY(waitBegun(again, serverAddress));
    QCOMPARE(again.server(serverAddress)->name(), server->name());
}

void TstSystemHandler::disconnectRemovesAndAllowsNewConnect()
{
    SystemHandler handler;
    QSignalSpy added(&handler, SIGNAL(systemAdded(QString)));
    handler.systemConnect(serverAddress, "tester", "tallyscope", false);
    QVERIFY(waitBegun(handler, serverAddress));
    QPointer<CVDBServer> server = handler.server(serverAddress);
    handler.systemDisconnect(serverAddress);
    QVERIFY(!handler.server(serverAddress));
    QVERIFY(env.logContains("Removing server " + serverAddress
                            + " from connected systems list."));
    QTRY_VERIFY(!server);
    handler.systemConnect(serverAddress, "tester", "tallyscope", false);
    QCOMPARE(added.count(), 2);
    QVERIFY(waitBegun(handler, serverAddress));
}

void TstSystemHandler::removeOnlyDisconnected()
{
    SystemHandler handler;
    handler.systemConnect(serverAddress, "tester", "tallyscope", false);
    QVERIFY(waitBegun(handler, serverAddress));
    handler.systemRemove(serverAddress);
    QVERIFY(handler.server(serverAddress));
}

void TstSystemHandler::failedAttemptStaysUntilConnectedAgain()
{
    SystemHandler handler;
    QSignalSpy added(&handler, SIGNAL(systemAdded(QString)));
    QSignalSpy critical(&handler, SIGNAL(systemCriticalError(QString,cvdb_api_msg_cid_t,QString)));
    handler.systemConnect(deadAddress, "tester", "tallyscope", false);
    QVERIFY(critical.wait(waitMs));
    QCOMPARE(critical.at(0).at(0).toString(), deadAddress);
    QPointer<CVDBServer> server = handler.server(deadAddress);
    QVERIFY(server);
    QCOMPARE(server->status(), CVDBServer::Disconnected);
    // A new connect starts afresh; the failed connection goes.
    handler.systemConnect(deadAddress, "other", "secret", false);
    CVDBServer *fresh = handler.server(deadAddress);
    QVERIFY(fresh);
    QVERIFY(fresh != server);
    QCOMPARE(fresh->username(), QString("other"));
    QCOMPARE(added.count(), 2);
    QTRY_VERIFY(!server);
    handler.systemDisconnect(deadAddress);
    QVERIFY(!handler.server(deadAddress));
}

// A wrong password used to hold the address until the program ended.
void TstSystemHandler::failedLogInThenRightPassword()
{
    SystemHandler handler;
    QSignalSpy critical(&handler, SIGNAL(systemCriticalError(QString,cvdb_api_msg_cid_t,QString)));
    handler.systemConnect(serverAddress, "tester", "wrong", false);
    QVERIFY(critical.wait(waitMs));
    QCOMPARE(handler.server(serverAddress)->status(), CVDBServer::Disconnected);
    QCOMPARE(critical.count(), 1);
    handler.systemConnect(serverAddress, "tester", "tallyscope", false);
    QVERIFY(waitBegun(handler, serverAddress));
    QCOMPARE(handler.server(serverAddress)->status(), CVDBServer::Connected);
    // What the failed connection still had to say reaches nobody.
    QTest::qWait(100);
    QCOMPARE(critical.count(), 1);
}

void TstSystemHandler::unknownAddresses()
{
    SystemHandler handler;
    handler.systemReconnect("nowhere");
    handler.systemDisconnect("nowhere");
    handler.systemRemove("nowhere");
    QVERIFY(handler.servers().isEmpty());
}

void TstSystemHandler::relays()
{
    SystemHandler handler;
    QSignalSpy listed(&handler, SIGNAL(fileListReceived(QUrl,QList<CVDBServerFile>)));
    handler.systemConnect(serverAddress, "tester", "tallyscope", false);
    QVERIFY(waitBegun(handler, serverAddress));
    QVERIFY(handler.server(serverAddress)->listFiles("Custom") != 0);
    QVERIFY(listed.wait(waitMs));
    QCOMPARE(listed.at(0).at(0).toUrl().host(), serverAddress);

    QSignalSpy critical(&handler, SIGNAL(systemCriticalError(QString,cvdb_api_msg_cid_t,QString)));
    handler.server(serverAddress)->onCriticalError(12, "Session lost");
    QCOMPARE(critical.count(), 1);
    QCOMPARE(critical.at(0).at(2).toString(), QString("Session lost"));
}

void TstSystemHandler::debugMode()
{
    SystemHandler handler;
    handler.systemConnect(serverAddress, "tester", "tallyscope", false);
    handler.setDebugMode(true);
    QVERIFY(handler.server(serverAddress)->debugMode());
    handler.systemConnect(deadAddress, "tester", "tallyscope", false);
    QVERIFY(!handler.server(deadAddress)->debugMode());
}

void TstSystemHandler::disconnectAll()
{
    SystemHandler handler;
    handler.systemConnect(serverAddress, "tester", "tallyscope", false);
    handler.systemConnect(deadAddress, "tester", "tallyscope", false);
    QVERIFY(waitBegun(handler, serverAddress));
    handler.disconnectAll();
    QVERIFY(handler.servers().isEmpty());
}

QTEST_GUILESS_MAIN(TstSystemHandler)
#include "tst_systemhandler.moc"
