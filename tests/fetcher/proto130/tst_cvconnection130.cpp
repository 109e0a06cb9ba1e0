// The 13.0 fetcher's socket and client: six socket states without proxy, through a refused and
// an accepted connection to cvdb-testserver --protocol=13.0 (127.0.0.137; nothing listens on
// 127.0.0.136), the three-argument connect, and a 13.1 server (127.0.0.138) that always ends
// the log-in.
#include "connectiontest.h"
#include "testserverprocess.h"

#include "cvdbclient.h"
#include "cvsocket.h"

#include "cvdb_api.h"

#include "cv_init.h"

#include <QMetaEnum>
#include <QtTest>

#include <errno.h>
#include <utility>

using namespace ConnectionTest;

namespace {

// The two test-server processes are started in initTestCase and stopped in cleanupTestCase, so
// every test between them can expect both to be listening. The socket test is data-driven: each
// row gives an address with the states and status texts the socket must record. The client tests
// attach QSignalSpy objects to the client's signals, start connectToServer, and poll with
// QTRY_VERIFY_WITH_TIMEOUT until the client is authenticated or an error arrives. Then they
// inspect what the spies captured. sixStates checks the State enum through Qt's meta-object data,
// and checks at compile time whether the client has a mismatch switch.
const char silentAddress[] = "127.0.0.136";
const char serverAddress[] = "127.0.0.137";
const char newerServerAddress[] = "127.0.0.138";

// Whether a client class offers the switch that lets a protocol mismatch pass.
template <typename C>
constexpr auto hasMismatchSwitch(int)
    -> decltype(std::declval<C &>().setIgnoreVersionMismatch(true), bool())
{
    // This overload exists only when the call in the trailing return type compiles. The argument 0
    // is an int, so this overload is an exact match and beats the long one whenever it is present.
    return true;
}
// Fallback for classes without setIgnoreVersionMismatch(bool): 0 needs a conversion to long, so
// overload resolution picks this one only when substitution removes the int overload.
template <typename C>
constexpr bool hasMismatchSwitch(long)
{
    return false;
}

} // namespace

class tst_CVConnection130 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sixStates();
    void socketAttempt_data();
    void socketAttempt();
    void clientReportsEachStage();
    void refusedConnectionIsAConnectionError();
    void versionMismatchEndsTheLogIn();

private:
    // Each server gets only its address here; its protocol flag is passed when initTestCase starts
    // it.
    TestServerProcess m_server { QString::fromLatin1(serverAddress) };
    TestServerProcess m_newerServer { QString::fromLatin1(newerServerAddress) };
};

void tst_CVConnection130::initTestCase()
{
    // If initTestCase fails, Qt Test skips all the other tests, so a failed init or server start
    // stops the whole run here.
    QVERIFY(cv_init(0));
    QVERIFY(verndal_random_open());
    // On failure, QVERIFY2 prints the server's errorString, so the reason the process could not
    // start shows in the log.
    QVERIFY2(m_server.start({ QStringLiteral("--protocol=13.0") }),
             qPrintable(m_server.errorString()));
    QVERIFY2(m_newerServer.start({ QStringLiteral("--protocol=13.1") }),
             qPrintable(m_newerServer.errorString()));
}

void tst_CVConnection130::cleanupTestCase()
{
    // Stopping is verified too, so a server that will not shut down fails the run.
    QVERIFY2(m_server.stop(), qPrintable(m_server.errorString()));
    QVERIFY2(m_newerServer.stop(), qPrintable(m_newerServer.errorString()));
}

void tst_CVConnection130::sixStates()
{
    const QMetaEnum states = QMetaEnum::fromType<CVSocket::State>();
    // Adding or removing a state changes this count, and the test fails before the index checks
    // below.
    QCOMPARE(states.keyCount(), 6);
    QCOMPARE(states.value(5), int(CVSocket::Error));
    QCOMPARE(QByteArray(states.key(5)), QByteArray("Error"));
    // Passing 0 selects the int overload when it exists, so false here means CVDB::Client has no
    // setIgnoreVersionMismatch(bool).
    QVERIFY(!hasMismatchSwitch<CVDB::Client>(0));
}

void tst_CVConnection130::socketAttempt_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QList<CVSocket::State>>("states");
    QTest::addColumn<QStringList>("texts");

    // Nothing listens on the silent address, so the socket goes from Connecting straight to Error.
    // The error text embeds the platform's own strerror wording for ECONNREFUSED.
    QTest::newRow("refused")
            << QString::fromLatin1(silentAddress)
            << QList<CVSocket::State> { CVSocket::Connecting, CVSocket::Error }
            << QStringList { "Connecting to 127.0.0.136...",
                             "Failed to connect to host (" + QString::fromLocal8Bit(
                                     strerror(ECONNREFUSED)) + ")" };
    QTest::newRow("accepted")
            << QString::fromLatin1(serverAddress)
            << QList<CVSocket::State> { CVSocket::Connecting, CVSocket::CryptoHandshake,
                                        CVSocket::Connected }
            << QStringList { "Connecting to 127.0.0.137...", "Performing crypto handshake...",
                             "Connected" };
}

void tst_CVConnection130::socketAttempt()
{
    QFETCH(QString, address);
    QFETCH(QList<CVSocket::State>, states);
    QFETCH(QStringList, texts);

    SocketAttempt attempt;
    // Before run is called, the socket reports the Idle state text.
    QCOMPARE(attempt.socket.stateString(), QStringLiteral("Idle"));
    // run is expected to return true for the refused row as well; the outcome is judged only by
    // the recorded states and texts.
    QVERIFY(attempt.run(address));
    QCOMPARE(attempt.recorder.states, states);
    QCOMPARE(attempt.recorder.texts, texts);
}

void tst_CVConnection130::clientReportsEachStage()
{
    CVDB::Client client;
    // The spy records each emission's arguments as a QList<QVariant>: the text and the percentage.
    QSignalSpy status(&client, SIGNAL(connectionStatus(QString,int)));
    QSignalSpy errors(&client, SIGNAL(connectionError(QString)));
    client.connectToServer(QString::fromLatin1(serverAddress),
                           QString::fromLatin1(TestServerProcess::defaultUser),
                           QString::fromLatin1(TestServerProcess::defaultPassword));
    // The wait ends at whichever comes first, authentication or any error, and gives up after
    // waitLimitMs.
    QTRY_VERIFY_WITH_TIMEOUT(client.isAuthenticated() || !errors.isEmpty(), waitLimitMs);

    // value() is used instead of at(), so building the failure message does not index an empty
    // list.
    QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
    QList<QPair<QString, int>> stages;
    // Each status emission becomes a (text, percent) pair. Four stages are expected, at 25, 50, 75
    // and 100.
    for (const QList<QVariant> &signal : qAsConst(status))
        stages << qMakePair(signal.at(0).toString(), signal.at(1).toInt());
    QCOMPARE(stages, (QList<QPair<QString, int>> { { "Connecting to 127.0.0.137...", 25 },
                                                   { "Performing crypto handshake...", 50 },
                                                   { "Authenticating", 75 },
                                                   { "Authenticated", 100 } }));
    client.disconnectFromServer();
}

void tst_CVConnection130::refusedConnectionIsAConnectionError()
{
    CVDB::Client client;
    QSignalSpy errors(&client, SIGNAL(connectionError(QString)));
    // The credentials are never checked, because the connection is refused before any log-in.
    client.connectToServer(QString::fromLatin1(silentAddress), QStringLiteral("user"),
                           QStringLiteral("secret"));
    QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), waitLimitMs);
    // The client's error text is the same as the one the socket records for a refused connection.
    QCOMPARE(errors.at(0).at(0).toString(),
             "Failed to connect to host (" + QString::fromLocal8Bit(strerror(ECONNREFUSED))
                     + ")");
}

void tst_CVConnection130::versionMismatchEndsTheLogIn()
{
    CVDB::Client client;
    QSignalSpy errors(&client, SIGNAL(connectionError(QString)));
    QSignalSpy disconnected(&client, SIGNAL(disconnected()));
    client.connectToServer(QString::fromLatin1(newerServerAddress),
                           QString::fromLatin1(TestServerProcess::defaultUser),
                           QString::fromLatin1(TestServerProcess::defaultPassword));
    QTRY_VERIFY_WITH_TIMEOUT(client.isAuthenticated() || !errors.isEmpty(), waitLimitMs);

    // Exactly one error is expected for the mismatch, not one per stage.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(),
             QStringLiteral("This system is running an incompatible version of Corvane DB "
                            "protocol.\nClient version is 13.0, server version is 13.1"));
    QVERIFY(!client.isAuthenticated());
    // When the wait ends, the client is not authenticated and has not emitted disconnected.
    QVERIFY(disconnected.isEmpty());
}

QTEST_GUILESS_MAIN(tst_CVConnection130)
#include "tst_cvconnection130.moc"
