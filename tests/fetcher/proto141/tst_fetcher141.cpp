// fetcher141 as Tallyscope runs it, against cvdb-testserver --protocol=14.1: one source of every
// kind (tests/fetcher/data/sources_kinds.xml), every table read back through SQL and compared
// with the rows computed from the server's model; what it asks for and what it makes of the
// field definitions of a server without NAT statistics; and its refusal of a 15.1 server.
#include "fetcherrun.h"
#include "sourcetables.h"
#include "testserverprocess.h"

#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const char mainAddress[] = "127.0.0.180";
const char server151Address[] = "127.0.0.181";
const quint64 seed = 7;
const int bulkHosts = 2000;
const int runLimitMs = 300000;

QString fixture(const char *name)
{
    return QFINDTESTDATA("data") + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

class tst_Fetcher141 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void runEndsWell();
    void tables_data();
    void tables();
    void requestsOfProtocol14();
    void natTypesTakeTheStatisticsFields();
    void dumpFieldsHasEmptyNatSection();
    void refusesServer151();

private:
    FetcherRun runFetcher(const QString &address, const QStringList &extra);
    QSqlDatabase reader();

    QTemporaryDir dir;
    std::unique_ptr<TestServerProcess> server;
    TestModel::Model model { seed, bulkHosts };
    SourceTables wantedTables { model, false, SourceTables::GraphValues14 };
    QString databasePath;
    QString frameLog;
    FetcherRun kinds;
};

void tst_Fetcher141::initTestCase()
{
    QVERIFY(dir.isValid());
    QCOMPARE(qEnvironmentVariable("TZ"), QStringLiteral("UTC"));
    frameLog = dir.filePath(QStringLiteral("frames.log"));
    server.reset(new TestServerProcess(QLatin1String(mainAddress)));
    QVERIFY2(server->start({ QStringLiteral("--protocol=14.1"),
                             QStringLiteral("--seed=%1").arg(seed),
                             QStringLiteral("--model-scale=%1").arg(bulkHosts),
                             QStringLiteral("--frame-log=") + frameLog }),
             qPrintable(server->errorString()));
    databasePath = dir.filePath(QStringLiteral("run.sqlite"));
    kinds = runFetcher(QLatin1String(mainAddress),
                       { QStringLiteral("--input=") + sharedFixture("sources_kinds.xml") });
}

void tst_Fetcher141::cleanupTestCase()
{
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    if (server)
        QVERIFY2(server->stop(), qPrintable(server->errorString()));
}

FetcherRun tst_Fetcher141::runFetcher(const QString &address, const QStringList &extra)
{
    return runFetcherProgram("fetcher141", sqliteRunArguments(address, databasePath) + extra,
                             runLimitMs);
}

QSqlDatabase tst_Fetcher141::reader()
{
    return runDatabaseReader(false, databasePath);
}

void tst_Fetcher141::runEndsWell()
{
    verifyRunEndedWell(kinds, SourceTables::kindIds().size());
    QCOMPARE(kinds.elements.first().name, QStringLiteral("verbose"));
    QCOMPARE(kinds.elements.first().value("text"),
             QStringLiteral("Corvane Data Fetcher 14.1 for Tallyscope 1.2v15"));
}

void tst_Fetcher141::tables_data()
{
    QTest::addColumn<QString>("id");
    for (const QString &id : SourceTables::kindIds())
        QTest::newRow(qPrintable(id)) << id;
}

void tst_Fetcher141::tables()
{
    QFETCH(QString, id);
    verifyTable(readTable(reader(), id), wantedTables.expected(id));
}

void tst_Fetcher141::requestsOfProtocol14()
{
    QFile log(frameLog);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray frames = log.readAll();
    // Three field-definition requests, no NAT field list; the merged list as 0x19a1c.
    QCOMPARE(frames.count(" frame 0x19a07 "), 1);
    QCOMPARE(frames.count(" frame 0x19a08 "), 1);
    QCOMPARE(frames.count(" frame 0x19a0d "), 1);
    QCOMPARE(frames.count(" frame 0x19a1d "), 0);
    QCOMPARE(frames.count(" frame 0x19a1c "), 1);
    QCOMPARE(frames.count(" frame 0x19a1f "), 0);
    QVERIFY2(!frames.contains(" malformed "), frames.constData());
}

void tst_Fetcher141::natTypesTakeTheStatisticsFields()
{
    const FetcherRun run = runFetcher(QLatin1String(mainAddress),
                                      { QStringLiteral("--input=") + fixture("sources_nat.xml") });
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(run.status(1), QStringLiteral("Done"));
    TestModel::Query query = TestModel::makeQuery("/Nat?NatPool/", TestModel::NatPoolType);
    query.natStatistics = false;
    const Table wanted = wantedTables.listTable(query, QString());
    QVERIFY(wanted.columns.contains(QStringLiteral("Bytes_in")));
    verifyTable(readTable(reader(), QStringLiteral("src_nat")), wanted);
}

void tst_Fetcher141::dumpFieldsHasEmptyNatSection()
{
    const QByteArray document = dumpFields("fetcher141", QLatin1String(mainAddress),
                                           dir.filePath(QStringLiteral("dump.sqlite")),
                                           runLimitMs);
    QCOMPARE(dumpedSection(document, QStringLiteral("NAT")),
             QStringList({ "NAT", "totals max=0", "graphs max=0" }));
    const QStringList statistics = dumpedSection(document, QStringLiteral("fields/totals"));
    QCOMPARE(statistics.first(), QStringLiteral("totals max=12"));
    QCOMPARE(statistics.size(), 13);
}

void tst_Fetcher141::refusesServer151()
{
    TestServerProcess server151 { QLatin1String(server151Address) };
    QVERIFY2(server151.start({ QStringLiteral("--seed=%1").arg(seed) }),
             qPrintable(server151.errorString()));
    const FetcherRun run = runFetcher(QLatin1String(server151Address),
                                      { QStringLiteral("--input=")
                                        + sharedFixture("empty_sources.xml") });
    QVERIFY2(server151.stop(), qPrintable(server151.errorString()));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.texts(QStringLiteral("error")),
             QStringList(QStringLiteral("CVDB connection error: This system is running an "
                                        "incompatible version of Corvane DB protocol.\n"
                                        "Client version is 14.1, server version is 15.1")));
}

QTEST_GUILESS_MAIN(tst_Fetcher141)
#include "tst_fetcher141.moc"
