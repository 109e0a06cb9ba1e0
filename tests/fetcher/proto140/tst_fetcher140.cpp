// fetcher140 as Tallyscope runs it, against cvdb-testserver --protocol=14.0: one source of every
// kind (tests/fetcher/data/sources_kinds.xml), every table read back through SQL and compared
// with the rows computed from the server's model, and the graph sources also with their replies
// cut into small data messages; the requests it sends in the 14.0 layouts; and its refusal of a
// 14.1 server.
#include "fetcherrun.h"
#include "sourcetables.h"
#include "testserverprocess.h"

#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const char mainAddress[] = "127.0.0.182";
const char smallRepliesAddress[] = "127.0.0.183";
const char server141Address[] = "127.0.0.184";
const quint64 seed = 7;
const int bulkHosts = 2000;
const int runLimitMs = 300000;

QString fixture(const char *name)
{
    return QFINDTESTDATA("data") + QLatin1Char('/') + QLatin1String(name);
}

// The sources of data/sources_graphs.xml.
const QStringList graphIds = { QStringLiteral("src_graph"), QStringLiteral("src_graph_day"),
                               QStringLiteral("src_subcountgraph"),
                               QStringLiteral("src_wild_graph") };

QStringList serverArguments(const QStringList &extra)
{
    return QStringList { QStringLiteral("--protocol=14.0"), QStringLiteral("--seed=%1").arg(seed),
                         QStringLiteral("--model-scale=%1").arg(bulkHosts) }
            + extra;
}

} // namespace

class tst_Fetcher140 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void runsEndWell();
    void tables_data();
    void tables();
    void requestsOfProtocol140();
    void refusesServer141();

private:
    FetcherRun runFetcher(const QString &address, const QString &database,
                          const QString &sources);

    QTemporaryDir dir;
    std::unique_ptr<TestServerProcess> server;
    std::unique_ptr<TestServerProcess> smallReplies;
    TestModel::Model model { seed, bulkHosts };
    SourceTables wantedTables { model, false, SourceTables::GraphValues14 };
    QString frameLog;
    FetcherRun kinds;
    FetcherRun graphsInPieces;
    QString readerDatabase;
};

void tst_Fetcher140::initTestCase()
{
    QVERIFY(dir.isValid());
    QCOMPARE(qEnvironmentVariable("TZ"), QStringLiteral("UTC"));
    frameLog = dir.filePath(QStringLiteral("frames.log"));
    server.reset(new TestServerProcess(QLatin1String(mainAddress)));
    QVERIFY2(server->start(serverArguments({ QStringLiteral("--frame-log=") + frameLog })),
             qPrintable(server->errorString()));
    // Every answer in data messages of at most 100 bytes: a graph reply comes in pieces.
    smallReplies.reset(new TestServerProcess(QLatin1String(smallRepliesAddress)));
    QVERIFY2(smallReplies->start(serverArguments({ QStringLiteral("--scenario=reply-size=100") })),
             qPrintable(smallReplies->errorString()));
    kinds = runFetcher(QLatin1String(mainAddress), QStringLiteral("run.sqlite"),
                       sharedFixture("sources_kinds.xml"));
    graphsInPieces = runFetcher(QLatin1String(smallRepliesAddress),
                                QStringLiteral("pieces.sqlite"), fixture("sources_graphs.xml"));
}

void tst_Fetcher140::cleanupTestCase()
{
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    if (server)
        QVERIFY2(server->stop(), qPrintable(server->errorString()));
    if (smallReplies)
        QVERIFY2(smallReplies->stop(), qPrintable(smallReplies->errorString()));
}

FetcherRun tst_Fetcher140::runFetcher(const QString &address, const QString &database,
                                      const QString &sources)
{
    return runFetcherProgram("fetcher140",
                             sqliteRunArguments(address, dir.filePath(database))
                                 << QStringLiteral("--input=") + sources,
                             runLimitMs);
}

void tst_Fetcher140::runsEndWell()
{
    verifyRunEndedWell(kinds, SourceTables::kindIds().size());
    verifyRunEndedWell(graphsInPieces, graphIds.size());
    QCOMPARE(kinds.elements.first().name, QStringLiteral("verbose"));
    QCOMPARE(kinds.elements.first().value("text"),
             QStringLiteral("Corvane Data Fetcher 14.0 for Tallyscope 1.2v15"));
}

void tst_Fetcher140::tables_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("id");
    for (const QString &id : SourceTables::kindIds())
        QTest::addRow("%s", qPrintable(id)) << QStringLiteral("run.sqlite") << id;
    for (const QString &id : graphIds) {
        QTest::addRow("%s in small replies", qPrintable(id)) << QStringLiteral("pieces.sqlite")
                                                             << id;
    }
}

void tst_Fetcher140::tables()
{
    QFETCH(QString, database);
    QFETCH(QString, id);
    // The reader connection keeps the file it was opened on.
    if (database != readerDatabase) {
        QSqlDatabase::removeDatabase(QStringLiteral("reader"));
        readerDatabase = database;
    }
    verifyTable(readTable(runDatabaseReader(false, dir.filePath(database)), id),
                wantedTables.expected(id));
}

void tst_Fetcher140::requestsOfProtocol140()
{
    QFile log(frameLog);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray frames = log.readAll();
    // The server checks every request against the 14.0 layouts: the graph requests of the
    // sources with and without usage end after the u32 that follows the mode.
    QVERIFY2(!frames.contains(" malformed "), frames.constData());
    QVERIFY(frames.count(" frame 0x19a03 ") >= 3);
    QCOMPARE(frames.count(" frame 0x19a1c "), 1);
    QCOMPARE(frames.count(" frame 0x19a1d "), 0);
}

void tst_Fetcher140::refusesServer141()
{
    TestServerProcess server141 { QLatin1String(server141Address) };
    QVERIFY2(server141.start({ QStringLiteral("--protocol=14.1"),
                               QStringLiteral("--seed=%1").arg(seed) }),
             qPrintable(server141.errorString()));
    const FetcherRun run = runFetcher(QLatin1String(server141Address),
                                      QStringLiteral("refused.sqlite"),
                                      sharedFixture("empty_sources.xml"));
    QVERIFY2(server141.stop(), qPrintable(server141.errorString()));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.texts(QStringLiteral("error")),
             QStringList(QStringLiteral("CVDB connection error: This system is running an "
                                        "incompatible version of Corvane DB protocol.\n"
                                        "Client version is 14.0, server version is 14.1")));
}

QTEST_GUILESS_MAIN(tst_Fetcher140)
#include "tst_fetcher140.moc"
