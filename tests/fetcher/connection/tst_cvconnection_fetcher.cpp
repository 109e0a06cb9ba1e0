// The fetcher's build of the connection classes (protocol word 15.1, the 15.x library
// revision): a socket made at connect time for the target's family, reaching cvdb-testserver
// on ::1 as on 127.0.0.37 (a 15.0 server on 127.0.0.38), and handles that report unparsable
// replies.
#include "connectiontest.h"
#include "testserverprocess.h"

#include "cvdbclient.h"
#include "cvsocket.h"

#include "cvdb_api.h"

#include "cv_init.h"

#include <QtTest>

using namespace ConnectionTest;

namespace {

const char serverAddress[] = "127.0.0.37";
const char olderServerAddress[] = "127.0.0.38";
const char ipv6Address[] = "::1";

} // namespace

class tst_CVConnectionFetcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void buildProtocolWord();
    void connectsToIPv6Literal();
    void logsInOverIPv6();
    void lookupAnswer_data();
    void lookupAnswer();
    void descriptorIsMadeAtConnect();
    void versionCheck_data();
    void versionCheck();
    void handlesReportUnparsableReplies();

private:
    TestServerProcess m_server { QString::fromLatin1(serverAddress) };
    TestServerProcess m_ipv6Server { QString::fromLatin1(ipv6Address) };
    TestServerProcess m_olderServer { QString::fromLatin1(olderServerAddress) };
};

void tst_CVConnectionFetcher::initTestCase()
{
    QVERIFY(cv_init(0));
    QVERIFY(verndal_random_open());
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    QVERIFY2(m_ipv6Server.start(), qPrintable(m_ipv6Server.errorString()));
    QVERIFY2(m_olderServer.start({ QStringLiteral("--protocol=15.0") }),
             qPrintable(m_olderServer.errorString()));
}

void tst_CVConnectionFetcher::cleanupTestCase()
{
    QVERIFY2(m_server.stop(), qPrintable(m_server.errorString()));
    QVERIFY2(m_ipv6Server.stop(), qPrintable(m_ipv6Server.errorString()));
    QVERIFY2(m_olderServer.stop(), qPrintable(m_olderServer.errorString()));
}

void tst_CVConnectionFetcher::buildProtocolWord()
{
    QCOMPARE(CVDB::Client::CLIENT_PROTOCOL_VERSION, quint32(CVDB_API_PROTOCOL_VERSION_15_1));
}

void tst_CVConnectionFetcher::connectsToIPv6Literal()
{
    SocketAttempt attempt;
    QVERIFY(attempt.run(QString::fromLatin1(ipv6Address)));

    QCOMPARE(attempt.recorder.states, (QList<CVSocket::State> { CVSocket::Connecting,
                                                                CVSocket::CryptoHandshake,
                                                                CVSocket::Connected }));
    QCOMPARE(attempt.recorder.texts.first(), QStringLiteral("Connecting to ::1..."));
}

void tst_CVConnectionFetcher::logsInOverIPv6()
{
    CVDB::Client client;
    QSignalSpy information(&client, SIGNAL(systemInformation(QString,QString)));
    QSignalSpy errors(&client, SIGNAL(connectionError(QString)));
    client.connectToServer(QString::fromLatin1(ipv6Address),
                           QString::fromLatin1(TestServerProcess::defaultUser),
                           QString::fromLatin1(TestServerProcess::defaultPassword), false, false);
    QTRY_VERIFY_WITH_TIMEOUT(client.isAuthenticated() || !errors.isEmpty(), waitLimitMs);

    QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
    QCOMPARE(information.size(), 1);
    QCOMPARE(information.at(0).at(1).toString(), QStringLiteral("15.1.0"));
}

void tst_CVConnectionFetcher::lookupAnswer_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("connectingText");
    QTest::addColumn<QString>("lastText");

    QTest::newRow("IPv6 first") << QStringList { QString::fromLatin1(ipv6Address),
                                                 QString::fromLatin1(serverAddress) }
                                << "Connecting to ::1..." << "Connected";
    QTest::newRow("IPv4 first") << QStringList { QString::fromLatin1(serverAddress),
                                                 QString::fromLatin1(ipv6Address) }
                                << "Connecting to 127.0.0.37..." << "Connected";
    // A failure before any descriptor exists.
    QTest::newRow("no address")
            << QStringList() << QString() << "Host cvtest-answer.invalid has no address";
}

// The first address of a look-up is taken whatever its family.
void tst_CVConnectionFetcher::lookupAnswer()
{
    QFETCH(QStringList, addresses);
    QFETCH(QString, connectingText);
    QFETCH(QString, lastText);

    SocketAttempt attempt;
    QVERIFY(attempt.runWithLookupAnswer(QStringLiteral("cvtest-answer.invalid"), addresses));

    QCOMPARE(attempt.recorder.texts.last(), lastText);
    if (!connectingText.isEmpty())
        QCOMPARE(attempt.recorder.texts.at(1), connectingText);
    else
        QCOMPARE(attempt.recorder.states,
                 (QList<CVSocket::State> { CVSocket::LookingUpHost, CVSocket::Error }));
}

// Nothing can fail when the socket is made; a descriptor that cannot be had at connect time
// is reported like any other failure, and the client passes it on.
void tst_CVConnectionFetcher::descriptorIsMadeAtConnect()
{
    std::unique_ptr<CVSocket> socket;
    QVERIFY(withoutDescriptors([&] { socket = std::make_unique<CVSocket>(); }));
    QCOMPARE(socket->state(), CVSocket::Idle);

    CVDB::Client client;
    QSignalSpy errors(&client, SIGNAL(connectionError(QString)));
    QVERIFY(withoutDescriptors([&] {
        client.connectToServer(QString::fromLatin1(serverAddress),
                               QString::fromLatin1(TestServerProcess::defaultUser),
                               QString::fromLatin1(TestServerProcess::defaultPassword), false,
                               false);
    }));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Failed to create socket"));
}

void tst_CVConnectionFetcher::versionCheck_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("error");

    QTest::newRow("15.1 server") << QString::fromLatin1(serverAddress) << QString();
    QTest::newRow("15.0 server")
            << QString::fromLatin1(olderServerAddress)
            << "This system is running an incompatible version of Corvane DB protocol.\n"
               "Client version is 15.1, server version is 15.0";
}

void tst_CVConnectionFetcher::versionCheck()
{
    QFETCH(QString, address);
    QFETCH(QString, error);

    CVDB::Client client;
    QSignalSpy errors(&client, SIGNAL(connectionError(QString)));
    QSignalSpy disconnected(&client, SIGNAL(disconnected()));
    client.connectToServer(address, QString::fromLatin1(TestServerProcess::defaultUser),
                           QString::fromLatin1(TestServerProcess::defaultPassword), false, false);
    QTRY_VERIFY_WITH_TIMEOUT(client.isAuthenticated() || !errors.isEmpty(), waitLimitMs);

    if (error.isEmpty()) {
        QVERIFY(errors.isEmpty());
        return;
    }
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), error);
    QVERIFY(!client.isAuthenticated());
    QVERIFY(disconnected.isEmpty());
}

// Every handle the client makes, also after a disconnection, reports replies it cannot parse
// as a debug message.
void tst_CVConnectionFetcher::handlesReportUnparsableReplies()
{
    CVDB::Client client;
    for (int round = 0; round < 2; ++round) {
        cvdb_api_handle_t *handle = client.handle();
        QVERIFY(handle && handle->error_callback);
        QTest::ignoreMessage(QtDebugMsg, "Error parsing CVDB message  auth.c : 33");
        handle->error_callback(nullptr, "cvdb_api_auth_handle", "auth.c", 33,
                               handle->error_user_data);
        client.connectToServer(QString::fromLatin1(serverAddress),
                               QString::fromLatin1(TestServerProcess::defaultUser),
                               QString::fromLatin1(TestServerProcess::defaultPassword), false,
                               false);
        client.disconnectFromServer();
    }
}

QTEST_GUILESS_MAIN(tst_CVConnectionFetcher)
#include "tst_cvconnection_fetcher.moc"
