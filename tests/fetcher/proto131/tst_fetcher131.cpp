// fetcher131 as Tallyscope runs it, against cvdb-testserver --protocol=13.1: one source of every
// kind (tests/fetcher/data/sources_kinds.xml), every table read back through SQL and compared
// with the rows computed from the server's model, the merged list refused as a type this
// protocol lacks while the other sources go on, and the graph sources also with their replies
// cut into small data messages; the requests it sends in the 13.1 layouts; the field definitions
// of a server without NAT statistics; and its refusal of a 14.0 server.
#include "buildrun.h"

#include <QFile>
#include <QtTest>

namespace {

const char server140Address[] = "127.0.0.188";
const int mergedTask = 8;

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
    BuildRun build { "fetcher131", QStringLiteral("13.1"), QStringLiteral("127.0.0.186"),
                     QStringLiteral("127.0.0.187"), SourceTables::GraphValues13 };
};

void tst_Fetcher131::initTestCase()
{
    build.start();
}

void tst_Fetcher131::cleanupTestCase()
{
    build.stop();
}

void tst_Fetcher131::runsEndWell()
{
    build.verifyRunsEndedWell(QStringLiteral("Corvane Data Fetcher 13.1 for Tallyscope 1.2v15"),
                              { mergedTask });
}

void tst_Fetcher131::mergedListIsUnknown()
{
    const FetcherRun &kinds = build.kinds;
    QCOMPARE(kinds.texts(QStringLiteral("error")),
             QStringList(QStringLiteral("Unknown datasource type mergedlist, skipping.")));
    QCOMPARE(kinds.named(QStringLiteral("error")).first().value("id"),
             QString::number(mergedTask));
    QCOMPARE(kinds.status(mergedTask), QStringLiteral("Skipped"));
    const Table stored =
        readTable(runDatabaseReader(false, build.dir.filePath(QStringLiteral("run.sqlite"))),
                  QStringLiteral("src_merged"));
    QCOMPARE(stored.columns.size(), 1);
    QVERIFY2(stored.columns.first().startsWith(QLatin1String("error")),
             qPrintable(stored.columns.first()));
}

void tst_Fetcher131::tables_data()
{
    BuildRun::addTableRows({ QStringLiteral("src_merged") });
}

void tst_Fetcher131::tables()
{
    QFETCH(QString, database);
    QFETCH(QString, id);
    build.verifySourceTable(database, id);
}

void tst_Fetcher131::requestsOfProtocol131()
{
    QFile log(build.frameLog);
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
    const QByteArray document = dumpFields("fetcher131", build.mainAddress,
                                           build.dir.filePath(QStringLiteral("dump.sqlite")),
                                           BuildRun::runLimitMs);
    QCOMPARE(dumpedSection(document, QStringLiteral("NAT")),
             QStringList({ "NAT", "totals max=0", "graphs max=0" }));
    const QStringList graphs = dumpedSection(document, QStringLiteral("fields/graphs"));
    QCOMPARE(graphs.first(), QStringLiteral("graphs max=16"));
    QCOMPARE(graphs.size(), 17);
}

void tst_Fetcher131::refusesServer140()
{
    build.verifyRefuses(QLatin1String(server140Address), QStringLiteral("14.0"),
                        QStringLiteral("13.1"));
}

QTEST_GUILESS_MAIN(tst_Fetcher131)
#include "tst_fetcher131.moc"
