// fetcher131 as Tallyscope runs it, against cvdb-testserver --protocol=13.1: one source of every
// kind (tests/fetcher/data/sources_kinds.xml), every table read back through SQL and compared
// with the rows computed from the server's model, the merged list refused as a type this
// protocol lacks while the other sources go on, and the graph sources also with their replies
// cut into small data messages; the requests it sends in the 13.1 layouts; the field definitions
// of a server without NAT statistics; and its refusal of a 14.0 server.
#include "buildrun.h"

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
    build.verifyLackingKindsSkipped({ { mergedTask, "mergedlist", "src_merged" } });
}

void tst_Fetcher131::tables_data()
{
    BuildRun::addTableRows({ QStringLiteral("src_merged") });
}

void tst_Fetcher131::tables()
{
    build.verifyRowSourceTable();
}

void tst_Fetcher131::requestsOfProtocol131()
{
    // The server checks every request against the 13.1 layouts: lists, limited lists, items,
    // graphs and recursive lists without the reserved words of the later versions. No merged
    // list and no NAT field list is ever asked for.
    build.verifyRequests({ 0x19a02, 0x19a03, 0x19a05, 0x19a06, 0x19a13 },
                         { 0x19a1c, 0x19a1f, 0x19a1d });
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
