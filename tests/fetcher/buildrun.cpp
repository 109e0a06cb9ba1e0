#include "buildrun.h"

#include <QSqlDatabase>
#include <QtTest>

BuildRun::BuildRun(const char *program, const QString &protocol, const QString &mainAddress,
                   const QString &smallRepliesAddress, SourceTables::GraphValues graphValues)
    : program(program), protocol(protocol), mainAddress(mainAddress),
      smallRepliesAddress(smallRepliesAddress), wantedTables(model, false, graphValues)
{
}

BuildRun::~BuildRun() = default;

QStringList BuildRun::serverArguments(const QStringList &extra) const
{
    return QStringList { QStringLiteral("--protocol=") + protocol,
                         QStringLiteral("--seed=%1").arg(seed),
                         QStringLiteral("--model-scale=%1").arg(bulkHosts) }
            + extra;
}

void BuildRun::start()
{
    QVERIFY(dir.isValid());
    QCOMPARE(qEnvironmentVariable("TZ"), QStringLiteral("UTC"));
    frameLog = dir.filePath(QStringLiteral("frames.log"));
    server.reset(new TestServerProcess(mainAddress));
    QVERIFY2(server->start(serverArguments({ QStringLiteral("--frame-log=") + frameLog })),
             qPrintable(server->errorString()));
    // Every answer in data messages of at most 100 bytes: a graph reply comes in pieces.
    smallReplies.reset(new TestServerProcess(smallRepliesAddress));
    QVERIFY2(smallReplies->start(serverArguments({ QStringLiteral("--scenario=reply-size=100") })),
             qPrintable(smallReplies->errorString()));
    kinds = run(mainAddress, QStringLiteral("run.sqlite"), sharedFixture("sources_kinds.xml"));
    graphsInPieces = run(smallRepliesAddress, QStringLiteral("pieces.sqlite"),
                         sharedFixture("sources_graphs.xml"));
}

void BuildRun::stop()
{
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    if (server)
        QVERIFY2(server->stop(), qPrintable(server->errorString()));
    if (smallReplies)
        QVERIFY2(smallReplies->stop(), qPrintable(smallReplies->errorString()));
}

FetcherRun BuildRun::run(const QString &address, const QString &database, const QString &sources)
{
    return runFetcherProgram(program,
                             sqliteRunArguments(address, dir.filePath(database))
                                 << QStringLiteral("--input=") + sources,
                             runLimitMs);
}

void BuildRun::verifySourceTable(const QString &database, const QString &id)
{
    // The reader connection keeps the file it was opened on.
    if (database != readerDatabase) {
        QSqlDatabase::removeDatabase(QStringLiteral("reader"));
        readerDatabase = database;
    }
    verifyTable(readTable(runDatabaseReader(false, dir.filePath(database)), id),
                wantedTables.expected(id));
}

QStringList BuildRun::graphIds()
{
    return { QStringLiteral("src_graph"), QStringLiteral("src_graph_day"),
             QStringLiteral("src_subcountgraph"), QStringLiteral("src_wild_graph") };
}

void BuildRun::addTableRows(const QStringList &leftOut)
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("id");
    for (const QString &id : SourceTables::kindIds()) {
        if (!leftOut.contains(id))
            QTest::addRow("%s", qPrintable(id)) << QStringLiteral("run.sqlite") << id;
    }
    for (const QString &id : graphIds()) {
        QTest::addRow("%s in small replies", qPrintable(id)) << QStringLiteral("pieces.sqlite")
                                                             << id;
    }
}
