#include "buildrun.h"

#include <QFile>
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

void BuildRun::verifyRunsEndedWell(const QString &banner, const QList<int> &lackingTasks) const
{
    verifyRunEndedWell(graphsInPieces, graphIds().size());
    QCOMPARE(kinds.exitStatus, QProcess::NormalExit);
    QVERIFY2(kinds.exitCode == 0, kinds.err.constData());
    QVERIFY2(kinds.xmlError.isEmpty(), qPrintable(kinds.xmlError));
    QVERIFY2(!kinds.err.contains("Sanitizer"), kinds.err.constData());
    QCOMPARE(kinds.named(QStringLiteral("cvdberror")).size(), 0);
    for (int task = 1; task <= SourceTables::kindIds().size(); ++task) {
        if (!lackingTasks.contains(task))
            QCOMPARE(kinds.status(task), QStringLiteral("Done"));
    }
    QCOMPARE(kinds.elements.first().name, QStringLiteral("verbose"));
    QCOMPARE(kinds.elements.first().value("text"), banner);
}

void BuildRun::verifyLackingKindsSkipped(const QList<LackingKind> &lacking) const
{
    QStringList unknownTypes;
    for (const LackingKind &kind : lacking) {
        unknownTypes << QStringLiteral("Unknown datasource type %1, skipping.")
                            .arg(QLatin1String(kind.type));
    }
    QCOMPARE(kinds.texts(QStringLiteral("error")), unknownTypes);
    const auto errors = kinds.named(QStringLiteral("error"));
    const auto db = runDatabaseReader(false, dir.filePath(QStringLiteral("run.sqlite")));
    for (int i = 0; i < lacking.size(); ++i) {
        QCOMPARE(errors.at(i).value("id"), QString::number(lacking.at(i).task));
        QCOMPARE(kinds.status(lacking.at(i).task), QStringLiteral("Skipped"));
        const Table stored = readTable(db, QLatin1String(lacking.at(i).id));
        QCOMPARE(stored.columns.size(), 1);
        QVERIFY2(stored.columns.first().startsWith(QLatin1String("error")),
                 qPrintable(stored.columns.first()));
    }
}

void BuildRun::verifyRequests(const QList<int> &asked, const QList<int> &neverAsked) const
{
    QFile log(frameLog);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray frames = log.readAll();
    QVERIFY2(!frames.contains(" malformed "), frames.constData());
    const auto frame = [](int code) {
        return " frame 0x" + QByteArray::number(code, 16) + ' ';
    };
    for (int code : asked)
        QVERIFY2(frames.contains(frame(code)), frame(code).constData());
    for (int code : neverAsked)
        QCOMPARE(frames.count(frame(code)), 0);
}

void BuildRun::verifyRefuses(const QString &address, const QString &other,
                             const QString &version)
{
    TestServerProcess otherServer { address };
    QVERIFY2(otherServer.start({ QStringLiteral("--protocol=") + other,
                                 QStringLiteral("--seed=%1").arg(seed) }),
             qPrintable(otherServer.errorString()));
    const FetcherRun refused =
        run(address, QStringLiteral("refused.sqlite"), sharedFixture("empty_sources.xml"));
    QVERIFY2(otherServer.stop(), qPrintable(otherServer.errorString()));
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.texts(QStringLiteral("error")),
             QStringList(QStringLiteral("CVDB connection error: This system is running an "
                                        "incompatible version of Corvane DB protocol.\n"
                                        "Client version is %1, server version is %2")
                             .arg(version, other)));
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

void BuildRun::verifyRowSourceTable()
{
    QFETCH(QString, database);
    QFETCH(QString, id);
    verifySourceTable(database, id);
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
