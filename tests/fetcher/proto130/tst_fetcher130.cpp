// fetcher130 as Tallyscope runs it, against cvdb-testserver --protocol=13.0: one source of every
// kind (tests/fetcher/data/sources_kinds.xml), every table read back through SQL and compared
// with the rows computed from the server's model, whose values arrive as 32-bit floats; the
// merged list and both sub-item count kinds refused as types this protocol lacks while the other
// sources go on; the graph sources also with their replies cut into small data messages; the
// requests it sends; and its refusal of a 13.1 server.
#include "buildrun.h"

#include <QFile>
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
    const FetcherRun &kinds = build.kinds;
    QCOMPARE(kinds.texts(QStringLiteral("error")),
             QStringList({ QStringLiteral("Unknown datasource type mergedlist, skipping."),
                           QStringLiteral("Unknown datasource type subitemcount, skipping."),
                           QStringLiteral("Unknown datasource type subitemcountlist, skipping.") }));
    const auto db = runDatabaseReader(false, build.dir.filePath(QStringLiteral("run.sqlite")));
    for (int task : { mergedTask, subItemTask, subItemListTask })
        QCOMPARE(kinds.status(task), QStringLiteral("Skipped"));
    for (const QString &id : { QStringLiteral("src_merged"), QStringLiteral("src_subitem"),
                               QStringLiteral("src_subitemlist") }) {
        const Table stored = readTable(db, id);
        QCOMPARE(stored.columns.size(), 1);
        QVERIFY2(stored.columns.first().startsWith(QLatin1String("error")),
                 qPrintable(stored.columns.first()));
    }
}

void tst_Fetcher130::tables_data()
{
    BuildRun::addTableRows({ QStringLiteral("src_merged"), QStringLiteral("src_subitem"),
                             QStringLiteral("src_subitemlist") });
}

void tst_Fetcher130::tables()
{
    QFETCH(QString, database);
    QFETCH(QString, id);
    build.verifySourceTable(database, id);
}

void tst_Fetcher130::requestsOfProtocol130()
{
    QFile log(build.frameLog);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray frames = log.readAll();
    // The server checks every request against the 13.0 layouts, which are those of 13.1.
    QVERIFY2(!frames.contains(" malformed "), frames.constData());
    for (const char *code : { " frame 0x19a02 ", " frame 0x19a03 ", " frame 0x19a05 ",
                              " frame 0x19a06 ", " frame 0x19a13 " })
        QVERIFY2(frames.contains(code), code);
    // No sub-item count, merged list or NAT field list is ever asked for.
    for (const char *code : { " frame 0x19a09 ", " frame 0x19a16 ", " frame 0x19a1c ",
                              " frame 0x19a1f ", " frame 0x19a1d " })
        QCOMPARE(frames.count(code), 0);
}

void tst_Fetcher130::refusesServer131()
{
    build.verifyRefuses(QLatin1String(server131Address), QStringLiteral("13.1"),
                        QStringLiteral("13.0"));
}

QTEST_GUILESS_MAIN(tst_Fetcher130)
#include "tst_fetcher130.moc"
