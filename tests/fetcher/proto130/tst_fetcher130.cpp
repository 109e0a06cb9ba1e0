// fetcher130 as Tallyscope runs it, against cvdb-testserver --protocol=13.0: one source of every
// kind (tests/fetcher/data/sources_kinds.xml), every table read back through SQL and compared
// with the rows computed from the server's model, whose values arrive as 32-bit floats; the
// merged list and both sub-item count kinds refused as types this protocol lacks while the other
// sources go on; the graph sources also with their replies cut into small data messages; the
// requests it sends; and its refusal of a 13.1 server.
#include "buildrun.h"

#include <QtTest>

namespace {

const char server131Address[] = "127.0.0.192";
const int mergedTask = 8;
const int subItemTask = 18;
const int subItemListTask = 19;

} // namespace

class tst_Fetcher130 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void runsEndWell();
    void missingKindsAreUnknown();
    void tables_data();
    void tables();
    void requestsOfProtocol130();
    void refusesServer131();

private:
    BuildRun build { "fetcher130", QStringLiteral("13.0"), QStringLiteral("127.0.0.190"),
                     QStringLiteral("127.0.0.191"), SourceTables::FloatValues13 };
};

void tst_Fetcher130::initTestCase()
{
    build.start();
}

void tst_Fetcher130::cleanupTestCase()
{
    build.stop();
}

void tst_Fetcher130::runsEndWell()
{
    build.verifyRunsEndedWell(QStringLiteral("Corvane Data Fetcher 13.0 for Tallyscope 1.2v15"),
                              { mergedTask, subItemTask, subItemListTask });
}

void tst_Fetcher130::missingKindsAreUnknown()
{
    build.verifyLackingKindsSkipped({ { mergedTask, "mergedlist", "src_merged" },
                                      { subItemTask, "subitemcount", "src_subitem" },
                                      { subItemListTask, "subitemcountlist", "src_subitemlist" } });
}

void tst_Fetcher130::tables_data()
{
    BuildRun::addTableRows({ QStringLiteral("src_merged"), QStringLiteral("src_subitem"),
                             QStringLiteral("src_subitemlist") });
}

void tst_Fetcher130::tables()
{
    build.verifyRowSourceTable();
}

void tst_Fetcher130::requestsOfProtocol130()
{
    // The server checks every request against the 13.0 layouts, which are those of 13.1. No
    // sub-item count, merged list or NAT field list is ever asked for.
    build.verifyRequests({ 0x19a02, 0x19a03, 0x19a05, 0x19a06, 0x19a13 },
                         { 0x19a09, 0x19a16, 0x19a1c, 0x19a1f, 0x19a1d });
}

void tst_Fetcher130::refusesServer131()
{
    build.verifyRefuses(QLatin1String(server131Address), QStringLiteral("13.1"),
                        QStringLiteral("13.0"));
}

QTEST_GUILESS_MAIN(tst_Fetcher130)
#include "tst_fetcher130.moc"
