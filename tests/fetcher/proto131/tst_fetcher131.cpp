// fetcher131 as Tallyscope runs it, against cvdb-testserver --protocol=13.1: one source of every
// kind (tests/fetcher/data/sources_kinds.xml), every table read back through SQL and compared
// with the rows computed from the server's model, the merged list refused as a type this
// protocol lacks while the other sources go on, and the graph sources also with their replies
// cut into small data messages; the requests it sends in the 13.1 layouts; the field definitions
// of a server without NAT statistics; and its refusal of a 14.0 server.
#include "fetcherrun.h"
#include "sourcetables.h"
#include "testserverprocess.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const char mainAddress[] = "127.0.0.186";
const char smallRepliesAddress[] = "127.0.0.187";
const char server140Address[] = "127.0.0.188";
const quint64 seed = 7;
const int bulkHosts = 2000;
const int runLimitMs = 300000;
const int mergedTask = 8;

// The graph sources of sources_kinds.xml, as the 14.0 test runs them in small replies.
QString graphFixture()
{
    return QDir(qEnvironmentVariable("CV_SOURCE_DIR"))
            .filePath(QStringLiteral("tests/fetcher/proto140/data/sources_graphs.xml"));
}

const QStringList graphIds = { QStringLiteral("src_graph"), QStringLiteral("src_graph_day"),
                               QStringLiteral("src_subcountgraph"),
                               QStringLiteral("src_wild_graph") };

QStringList serverArguments(const QStringList &extra)
{
    return QStringList { QStringLiteral("--protocol=13.1"), QStringLiteral("--seed=%1").arg(seed),
                         QStringLiteral("--model-scale=%1").arg(bulkHosts) }
            + extra;
}

// The sources of sources_kinds.xml that a 13.1 server can answer.
QStringList answeredIds()
{
    QStringList ids = SourceTables::kindIds();
    ids.removeAll(QStringLiteral("src_merged"));
    return ids;
}

} // namespace

class tst_Fetcher131 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void runsEndWell();
    void mergedListIsUnknown();
    void tables_data();
    void tables();
    void requestsOfProtocol131();
    void dumpFieldsHasEmptyNatSection();
    void refusesServer140();

private:
    FetcherRun runFetcher(const QString &address, const QString &database,
                          const QString &sources);

    QTemporaryDir dir;
    std::unique_ptr<TestServerProcess> server;
    std::unique_ptr<TestServerProcess> smallReplies;
    TestModel::Model model { seed, bulkHosts };
    SourceTables wantedTables { model, false, SourceTables::GraphValues13 };
    QString frameLog;
    FetcherRun kinds;
    FetcherRun graphsInPieces;
    QString readerDatabase;
};

void tst_Fetcher131::initTestCase()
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
                                QStringLiteral("pieces.sqlite"), graphFixture());
}

void tst_Fetcher131::cleanupTestCase()
{
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    if (server)
        QVERIFY2(server->stop(), qPrintable(server->errorString()));
    if (smallReplies)
        QVERIFY2(smallReplies->stop(), qPrintable(smallReplies->errorString()));
}

FetcherRun tst_Fetcher131::runFetcher(const QString &address, const QString &database,
                                      const QString &sources)
{
    return runFetcherProgram("fetcher131",
                             sqliteRunArguments(address, dir.filePath(database))
                                 << QStringLiteral("--input=") + sources,
                             runLimitMs);
}

void tst_Fetcher131::runsEndWell()
{
    verifyRunEndedWell(graphsInPieces, graphIds.size());
    QCOMPARE(kinds.exitStatus, QProcess::NormalExit);
    QVERIFY2(kinds.exitCode == 0, kinds.err.constData());
    QVERIFY2(kinds.xmlError.isEmpty(), qPrintable(kinds.xmlError));
    QVERIFY2(!kinds.err.contains("Sanitizer"), kinds.err.constData());
    QCOMPARE(kinds.named(QStringLiteral("cvdberror")).size(), 0);
    for (int task = 1; task <= SourceTables::kindIds().size(); ++task) {
        if (task != mergedTask)
            QCOMPARE(kinds.status(task), QStringLiteral("Done"));
    }
    QCOMPARE(kinds.elements.first().name, QStringLiteral("verbose"));
    QCOMPARE(kinds.elements.first().value("text"),
             QStringLiteral("Corvane Data Fetcher 13.1 for Tallyscope 1.2v15"));
}

void tst_Fetcher131::mergedListIsUnknown()
{
    QCOMPARE(kinds.texts(QStringLiteral("error")),
             QStringList(QStringLiteral("Unknown datasource type mergedlist, skipping.")));
    QCOMPARE(kinds.named(QStringLiteral("error")).first().value("id"),
             QString::number(mergedTask));
    QCOMPARE(kinds.status(mergedTask), QStringLiteral("Skipped"));
    const Table stored =
        readTable(runDatabaseReader(false, dir.filePath(QStringLiteral("run.sqlite"))),
                  QStringLiteral("src_merged"));
    QCOMPARE(stored.columns.size(), 1);
    QVERIFY2(stored.columns.first().startsWith(QLatin1String("error")),
             qPrintable(stored.columns.first()));
}

void tst_Fetcher131::tables_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("id");
    for (const QString &id : answeredIds())
        QTest::addRow("%s", qPrintable(id)) << QStringLiteral("run.sqlite") << id;
    for (const QString &id : graphIds) {
        QTest::addRow("%s in small replies", qPrintable(id)) << QStringLiteral("pieces.sqlite")
                                                             << id;
    }
}

void tst_Fetcher131::tables()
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

void tst_Fetcher131::requestsOfProtocol131()
{
    QFile log(frameLog);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray frames = log.readAll();
    // The server checks every request against the 13.1 layouts: lists, limited lists, items,
    // graphs and recursive lists without the reserved words of the later versions.
    QVERIFY2(!frames.contains(" malformed "), frames.constData());
    for (const char *code : { " frame 0x19a02 ", " frame 0x19a03 ", " frame 0x19a05 ",
                              " frame 0x19a06 ", " frame 0x19a13 " })
        QVERIFY2(frames.contains(code), code);
    // No merged list and no NAT field list is ever asked for.
    QCOMPARE(frames.count(" frame 0x19a1c "), 0);
    QCOMPARE(frames.count(" frame 0x19a1f "), 0);
    QCOMPARE(frames.count(" frame 0x19a1d "), 0);
}

void tst_Fetcher131::dumpFieldsHasEmptyNatSection()
{
    const QByteArray document = dumpFields("fetcher131", QLatin1String(mainAddress),
                                           dir.filePath(QStringLiteral("dump.sqlite")),
                                           runLimitMs);
    QCOMPARE(dumpedSection(document, QStringLiteral("NAT")),
             QStringList({ "NAT", "totals max=0", "graphs max=0" }));
    const QStringList graphs = dumpedSection(document, QStringLiteral("fields/graphs"));
    QCOMPARE(graphs.first(), QStringLiteral("graphs max=16"));
    QCOMPARE(graphs.size(), 17);
}

void tst_Fetcher131::refusesServer140()
{
    TestServerProcess server140 { QLatin1String(server140Address) };
    QVERIFY2(server140.start({ QStringLiteral("--protocol=14.0"),
                               QStringLiteral("--seed=%1").arg(seed) }),
             qPrintable(server140.errorString()));
    const FetcherRun run = runFetcher(QLatin1String(server140Address),
                                      QStringLiteral("refused.sqlite"),
                                      sharedFixture("empty_sources.xml"));
    QVERIFY2(server140.stop(), qPrintable(server140.errorString()));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.texts(QStringLiteral("error")),
             QStringList(QStringLiteral("CVDB connection error: This system is running an "
                                        "incompatible version of Corvane DB protocol.\n"
                                        "Client version is 13.1, server version is 14.0")));
}

QTEST_GUILESS_MAIN(tst_Fetcher131)
#include "tst_fetcher131.moc"
