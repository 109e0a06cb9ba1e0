// The data sources as Tallyscope runs them: fetcher151 as a child process against
// cvdb-testserver, its stream read as XML and every table read back through SQL and compared
// with the rows computed from the server's model. Built twice: for SQLite output (label
// sources) and, with CV_SOURCES_ODBC, for PostgreSQL through unixODBC (label odbc).
#include "fetcherrun.h"
#include "sourcetables.h"
#include "testserverprocess.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <stdlib.h>
#include <time.h>

namespace {

#ifdef CV_SOURCES_ODBC
const bool odbc = true;
// The failing address gets a server started with a fail-path scenario. The main address gets a
// plain server that logs its frames.
const char mainAddress[] = "127.0.0.90";
const char failingAddress[] = "127.0.0.92";
#else
const bool odbc = false;
const char mainAddress[] = "127.0.0.80";
const char failingAddress[] = "127.0.0.82";
// Only the SQLite build declares the slow address, because tenCommandsInFlight is compiled only
// there.
const char slowAddress[] = "127.0.0.81";
#endif
// seed and bulkHosts go both to the local TestModel and to the main server's command line, so the
// expected rows and the served data come from one model. Changing one without the other breaks
// every table comparison.
const quint64 seed = 7;
const int bulkHosts = 2000;
// Upper bound in milliseconds handed to runFetcherProgram for each child run: 300000 ms, five
// minutes.
const int runLimitMs = 300000;

// Builds the path of a fixture inside the data directory that QFINDTESTDATA locates for the test.
QString fixture(const char *name)
{
    return QFINDTESTDATA("data") + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

// Three fetcher runs are made once, in initTestCase, and their results are kept in kinds, failures
// and periods. Most slots only inspect those results and the tables the runs wrote, so they rely
// on initTestCase having run to its end.
class tst_FetcherSources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void runEndsWell();
    void tables_data();
    void tables();
    void periodTables_data();
    void periodTables();
    void daysWithoutMidnight();
    void keys();
    void serverErrorsFailTheirSource();
    void rejectedSources_data();
    void rejectedSources();
#ifndef CV_SOURCES_ODBC
    void tenCommandsInFlight();
    void fetcher150RefusesServer151();
#endif

private:
    FetcherRun runFetcher(const char *program, const QString &address, const QString &input,
                          const QStringList &extra = QStringList());
    QSqlDatabase reader();

    // Holds the frame logs and the SQLite database. All of them go away with the test object.
    QTemporaryDir dir;
    std::unique_ptr<TestServerProcess> server;
    std::unique_ptr<TestServerProcess> failingServer;
    TestModel::Model model { seed, bulkHosts };
    // Built from the same model as the server, so expected(id) gives the rows that a correct run
    // of table id writes.
    SourceTables wantedTables { model, odbc, SourceTables::GraphValues15 };
    // Only SQLite runs write here. ODBC runs pass the DSN instead, although reader still receives
    // this path.
    QString databasePath;
    QString frameLog;
    // Results of the runs made in initTestCase: kinds and periods ran against the main server,
    // failures against the failing one.
    FetcherRun kinds;
    FetcherRun failures;
    FetcherRun periods;
};

void tst_FetcherSources::initTestCase()
{
    QVERIFY(dir.isValid());
    // The environment must already set TZ to UTC. daysWithoutMidnight switches zones only for its
    // own run and then restores this value.
    QCOMPARE(qEnvironmentVariable("TZ"), QStringLiteral("UTC"));
    if (odbc) {
        QVERIFY2(!qEnvironmentVariable("CV_PG_DSN").isEmpty(),
                 "run under ctest: the server comes from the fixture postgres");
    }
    frameLog = dir.filePath(QStringLiteral("frames.log"));
    server.reset(new TestServerProcess(QLatin1String(mainAddress)));
    // The main server logs every frame to frameLog, and its seed and scale match the local model.
    QVERIFY2(server->start({ QStringLiteral("--seed=%1").arg(seed),
                             QStringLiteral("--model-scale=%1").arg(bulkHosts),
                             QStringLiteral("--frame-log=") + frameLog }),
             qPrintable(server->errorString()));
    failingServer.reset(new TestServerProcess(QLatin1String(failingAddress)));
    // This server fails requests for the one path named in the scenario.
    // serverErrorsFailTheirSource expects that path in the single error of the failures run.
    QVERIFY2(failingServer->start({ QStringLiteral("--seed=%1").arg(seed),
                                    QStringLiteral("--scenario=fail-path=/Lab?Group/Gaps?Host/") }),
             qPrintable(failingServer->errorString()));

    // In SQLite builds all three runs write into this one file, so tables from every fixture sit
    // side by side, as keys expects.
    databasePath = dir.filePath(QStringLiteral("run.sqlite"));
    // Runs are made one after another and only stored here. A run that goes wrong is reported by
    // the slots that check it, not by initTestCase.
    kinds = runFetcher("fetcher151", QLatin1String(mainAddress), fixture("sources_kinds.xml"));
    failures = runFetcher("fetcher151", QLatin1String(failingAddress),
                          fixture("sources_failures.xml"));
    periods = runFetcher("fetcher151", QLatin1String(mainAddress),
                         fixture("sources_periods.xml"));
}

void tst_FetcherSources::cleanupTestCase()
{
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    // Either server can still be null if initTestCase stopped before creating it, hence the
    // checks.
    if (server)
        QVERIFY2(server->stop(), qPrintable(server->errorString()));
    if (failingServer)
        QVERIFY2(failingServer->stop(), qPrintable(failingServer->errorString()));
}

FetcherRun tst_FetcherSources::runFetcher(const char *program, const QString &address,
                                          const QString &input, const QStringList &extra)
{
    // Starts from the login arguments for the server address, then adds the input fixture and
    // batch mode.
    QStringList arguments = loginArguments(address);
    arguments << QStringLiteral("--input=") + input << QStringLiteral("--batch");
    if (odbc) {
        // Keys cannot hold NULL on PostgreSQL, so ODBC runs replace null texts.
        arguments << QStringLiteral("--output-type=odbc")
                  << QStringLiteral("--output=") + qEnvironmentVariable("CV_PG_DSN")
                  << QStringLiteral("--output-username=") + qEnvironmentVariable("CV_PG_USER")
                  << QStringLiteral("--output-password=")
                         + qEnvironmentVariable("CV_PG_PASSWORD")
                  << QStringLiteral("--replacenulls");
    } else {
        // SQLite runs write to databasePath and add --async, which ODBC runs do not get.
        arguments << QStringLiteral("--output-type=sqlite")
                  << QStringLiteral("--output=") + databasePath << QStringLiteral("--async");
    }
    arguments << extra;
    return runFetcherProgram(program, arguments, runLimitMs);
}

QSqlDatabase tst_FetcherSources::reader()
{
    return runDatabaseReader(odbc, databasePath);
}

void tst_FetcherSources::runEndsWell()
{
    // Passes the number of kind ids as the source count the kinds run must report.
    verifyRunEndedWell(kinds, SourceTables::kindIds().size());
    // The unknown threshold field is named once.
    QCOMPARE(kinds.texts(QStringLiteral("warning"))
                 .filter(QStringLiteral("threshold field \"Nope\""))
                 .size(),
             1);
}

void tst_FetcherSources::tables_data()
{
    QTest::addColumn<QString>("id");
    // One data row per table id, named after the id, so a failure names the table.
    for (const QString &id : SourceTables::kindIds())
        QTest::newRow(qPrintable(id)) << id;
}

void tst_FetcherSources::tables()
{
    QFETCH(QString, id);
    // Reads table id back through a fresh reader connection and compares it with the rows computed
    // from the model.
    verifyTable(readTable(reader(), id), wantedTables.expected(id));
}

void tst_FetcherSources::periodTables_data()
{
    QTest::addColumn<QString>("id");
    for (const QString &id : SourceTables::periodIds())
        QTest::newRow(qPrintable(id)) << id;
}

// Three days of a source write one row per key: counters added up, counts of the last day.
void tst_FetcherSources::periodTables()
{
    QFETCH(QString, id);
    // Checked in every row, so a bad periods run fails each period table instead of only one.
    verifyRunEndedWell(periods, SourceTables::periodIds().size());
    verifyTable(readTable(reader(), id), wantedTables.expected(id));
}

// A run in America/Santiago over 2024-09-08, a day that begins at 01:00.
void tst_FetcherSources::daysWithoutMidnight()
{
    // Skips rather than fails when the zone data is absent.
    if (!QFile::exists(QStringLiteral("/usr/share/zoneinfo/America/Santiago")))
        QSKIP("the time zone data of America/Santiago is not installed");
    // Saves the current TZ so it can be put back after the run.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "America/Santiago");
    // tzset makes this process reread TZ. The child process inherits the changed environment.
    tzset();
    const FetcherRun run = runFetcher("fetcher151", QLatin1String(mainAddress),
                                      fixture("sources_midnight.xml"));
    // The tables and the expected rows are both taken while the zone is still set. Checking only
    // after TZ is restored means a failing QCOMPARE, which returns from the function, cannot leave
    // the zone changed.
    QList<QPair<Table, Table>> compared;
    for (const QString &id : SourceTables::midnightIds())
        compared << qMakePair(readTable(reader(), id), wantedTables.expected(id));
    qputenv("TZ", zone);
    tzset();
    verifyRunEndedWell(run, SourceTables::midnightIds().size());
    for (const auto &tables : qAsConst(compared)) {
        verifyTable(tables.first, tables.second);
        // verifyTable is a helper, so its failures do not return from here. Checking
        // currentTestFailed stops at the first table that does not match.
        if (QTest::currentTestFailed())
            return;
    }
}

void tst_FetcherSources::keys()
{
    // ODBC tables get their key once the source has ended, a unique key, which lets NULL
    // stand in it as SQLite's primary key does; SQLite ones when they are made.
    QSqlQuery query(reader());
    if (odbc) {
        // In the SQL text the pattern reads src\_%, so the underscore matches literally rather
        // than as any single character.
        QVERIFY(query.exec(QStringLiteral(
            "SELECT table_name FROM information_schema.table_constraints "
            "WHERE constraint_type = 'UNIQUE' AND table_name LIKE 'src\\_%'")));
    } else {
        // In SQLite a table counts as keyed when its CREATE statement, kept in sqlite_master,
        // contains PRIMARY KEY.
        QVERIFY(query.exec(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND sql LIKE '%PRIMARY KEY%'")));
    }
    QStringList keyed;
    while (query.next())
        keyed << query.value(0).toString();
    // Both lists are sorted, so catalog order does not matter. A name listed twice, for example
    // for a table with two unique constraints, still fails the comparison.
    keyed.sort();
    QStringList all = { "src_bulk", "src_duration", "src_graph", "src_graph_day", "src_item",
                        "src_list", "src_list_distribution", "src_list_included",
                        "src_list_max", "src_list_periods", "src_list_thresholds",
                        "src_merged", "src_recursive", "src_subcount", "src_subcountgraph",
                        "src_subcountlist", "src_subitem", "src_subitemlist", "src_totals",
                        "src_wild_graph", "src_wild_items", "src_wild_list", "src_failing",
                        "src_list_paths", "src_list_same_paths" };
    // The comparison is exact: a keyed table outside this list fails, and so does a listed table
    // without a key.
    all << SourceTables::periodIds() << SourceTables::midnightIds();
    all.sort();
    QCOMPARE(keyed, all);
}

void tst_FetcherSources::serverErrorsFailTheirSource()
{
    // The run as a whole still ends normally with code 0 although one source failed.
    QCOMPARE(failures.exitStatus, QProcess::NormalExit);
    QVERIFY2(failures.exitCode == 0, failures.err.constData());
    const QList<StreamElement> errors = failures.named(QStringLiteral("cvdberror"));
    // Exactly one cvdberror element, whose attributes echo the request that failed.
    QCOMPARE(errors.size(), 1);
    const StreamElement &error = errors.first();
    QCOMPARE(error.value("type"), QStringLiteral("graph"));
    QCOMPARE(error.value("path"), QStringLiteral("/Lab?Group/Gaps?Host/"));
    QCOMPARE(error.value("msg"), QStringLiteral("Simulated failure for \"/Lab?Group/Gaps?Host/\""));
    QCOMPARE(error.value("startdate"), QStringLiteral("2024-03-01"));
    QCOMPARE(error.value("splittype"), QStringLiteral("Host"));
    QCOMPARE(error.value("numvalues"), QStringLiteral("2"));
    // Both the source named by the error's id attribute and task 1 must report Failed.
    QCOMPARE(failures.status(error.value("id").toInt()), QStringLiteral("Failed"));
    QCOMPARE(failures.status(1), QStringLiteral("Failed"));

    // The other path of the source is written all the same.
    Table wanted({ "timestamp", "parent", "name" });
    // Matches the --replacenulls option that runFetcher gives ODBC runs.
    wanted.replaceNulls = odbc;
    TestModel::Query q = TestModel::makeQuery("/Lab?Group/Web?Host/", TestModel::HostType);
    q.numValues = 2;
    wantedTables.addGraphRows(wanted, q, QStringLiteral("Lab"), QStringLiteral("Web"), false);
    wanted.fill(QVariant());
    verifyTable(readTable(reader(), QStringLiteral("src_failing")), wanted);
}

void tst_FetcherSources::rejectedSources_data()
{
    QTest::addColumn<int>("task");
    QTest::addColumn<QString>("error");

    // Each row pairs a task of the failures fixture with its exact error text, and every one of
    // these tasks must end as Skipped.
    QTest::newRow("id with a blank") << 2 << "Invalid data source id: src bad id";
    QTest::newRow("no path") << 3 << "No paths are defined in source src_no_path, skipping.";
    QTest::newRow("depth 300") << 4 << "Invalid data source (src_deep), depth 300 is above 255.";
    QTest::newRow("February 30") << 5
        << "Invalid data source (src_unreadable), the interval \"custom,2024-02-30 00:00,"
           "2024-03-02 00:00\" holds a period that cannot be read.";
    QTest::newRow("key clause with a statement") << 6
        << "Invalid data source (src_bad_key), the custom key \"PRIMARY KEY (name)); DROP TABLE "
           "src_failing; --\" is no key over column names.";
    QTest::newRow("id of 129 characters") << 7
        << "Invalid data source id: src_long_id_" + QString(28, QLatin1Char('x'))
               + "... has 129 characters, more than 128.";
}

void tst_FetcherSources::rejectedSources()
{
    QFETCH(int, task);
    QFETCH(QString, error);
    // On failure, prints every error text of the run to show what was reported instead.
    QVERIFY2(failures.texts(QStringLiteral("error")).contains(error),
             qPrintable(failures.texts(QStringLiteral("error")).join(QLatin1Char('\n'))));
    QCOMPARE(failures.status(task), QStringLiteral("Skipped"));
}

#ifndef CV_SOURCES_ODBC
void tst_FetcherSources::tenCommandsInFlight()
{
    // Every reply leaves 300 ms after it was made: all a source sends at once is in the log
    // before the first answer.
    const QString slowLog = dir.filePath(QStringLiteral("slow.log"));
    // A server of its own, whose 300 ms delay and separate frame log leave the main server's log
    // untouched.
    TestServerProcess slow { QLatin1String(slowAddress) };
    QVERIFY2(slow.start({ QStringLiteral("--seed=%1").arg(seed),
                          QStringLiteral("--scenario=delay=300"),
                          QStringLiteral("--frame-log=") + slowLog }),
             qPrintable(slow.errorString()));
    const FetcherRun run = runFetcher("fetcher151", QLatin1String(slowAddress),
                               fixture("sources_many.xml"));
    // Stopped right after the run, before any check can return early and leave it running.
    QVERIFY2(slow.stop(), qPrintable(slow.errorString()));
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(run.status(1), QStringLiteral("Done"));

    QFile log(slowLog);
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Log lines of this frame type count as requests, and answered lines with the same type count
    // as replies.
    const QRegularExpression request(QStringLiteral("^#\\d+ frame 0x19a02 "));
    const QRegularExpression answered(QStringLiteral("^#\\d+ answered 0x19a02 "));
    int inFlight = 0;
    int most = 0;
    int requests = 0;
    // Walks the log in order: each request raises inFlight and each answer lowers it, while most
    // keeps the peak. For example, 20 requests sent in two waves of 10 give a peak of 10 and end
    // at 0.
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (request.match(text).hasMatch()) {
            ++requests;
            most = qMax(most, ++inFlight);
        } else if (answered.match(text).hasMatch()) {
            --inFlight;
        }
    }
    QCOMPARE(requests, 20);
    QCOMPARE(inFlight, 0);
    // The peak must be exactly 10: fewer means commands were held back, more means the limit was
    // passed.
    QCOMPARE(most, 10);
    QCOMPARE(readTable(reader(), QStringLiteral("src_many")).rows.size(), 4);
}

void tst_FetcherSources::fetcher150RefusesServer151()
{
    // The older client is pointed at the main server. It must exit with 1 and report the version
    // mismatch as an error.
    const FetcherRun run = runFetcher("fetcher150", QLatin1String(mainAddress),
                               fixture("sources_many.xml"));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.texts(QStringLiteral("error"))
                 .contains(QStringLiteral("CVDB connection error: This system is running an "
                                          "incompatible version of Corvane DB protocol.\n"
                                          "Client version is 15.0, server version is 15.1")),
             qPrintable(run.texts(QStringLiteral("error")).join(QLatin1Char('\n'))));
}
#endif

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(tst_FetcherSources)
#include "tst_fetchersources.moc"
