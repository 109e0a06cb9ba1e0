// Every fetcher build against replies that lose records or definitions, say more than the
// request asked for, or need the reader of the request that asked for them. cvdb-testserver
// plays each part through its --scenario list, on 127.0.0.70 to 127.0.0.74.
#include "fetcherrun.h"
#include "testserverprocess.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Each test starts its own server on one of these addresses: the wildcard list here, damaged
// records on .71, the overrun on .72, sub-item counts on .73 and field definitions on .74.
const char starAddress[] = "127.0.0.70";
const char damagedAddress[] = "127.0.0.71";
const char overrunAddress[] = "127.0.0.72";
const char subitemAddress[] = "127.0.0.73";
const char fieldsAddress[] = "127.0.0.74";
// Two minutes per fetcher run, passed to runFetcherProgram as its time limit.
const int runLimitMs = 120000;

// The rows of a table as texts, sorted; columns limits them to the first ones. Empty when the
// table does not exist (exists tells).
QStringList tableRows(const QString &database, const QString &table, int columns = -1,
                      bool *exists = nullptr)
{
    QStringList rows;
    bool found = false;
    {
        // The connection lives in its own scope so that db and the query are destroyed before
        // removeDatabase below; removing a connection still held by a QSqlDatabase object makes Qt
        // warn that it is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                    QStringLiteral("replies-reader"));
        db.setDatabaseName(database);
        // A file that cannot be opened and a missing table both leave found false and rows empty,
        // so the result alone does not tell them apart.
        if (db.open() && db.tables().contains(table)) {
            found = true;
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT * FROM ") + table)) {
                while (query.next()) {
                    // With columns at 3 a row of a wider table becomes only its first three cells,
                    // for example "a|b|c"; a negative value takes every column of the record.
                    const int width = columns < 0 ? query.record().count() : columns;
                    QStringList cells;
                    for (int i = 0; i < width; ++i)
                        cells << query.value(i).toString();
                    rows << cells.join(QLatin1Char('|'));
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("replies-reader"));
    // Sorting makes the comparisons independent of the order in which SELECT returns the rows.
    rows.sort();
    if (exists)
        *exists = found;
    return rows;
}

// The SQLite output arguments for this address and database, plus the input fixture named by
// input.
QStringList runArguments(const QString &address, const QString &database, const char *input)
{
    return sqliteRunArguments(address, database)
           << QStringLiteral("--input=") + sharedFixture(input);
}

// The run of program against a test server of protocol with the scenario (none when empty).
FetcherRun runAgainst(const char *address, const QString &program, const QString &protocol,
                      const QString &scenario, const QString &database, const char *input)
{
    // Every server starts with seed 7. The scenario option is added only when one is given, so an
    // empty scenario gives the server's plain replies.
    TestServerProcess server { QLatin1String(address) };
    QStringList options = { QStringLiteral("--seed=7"), QStringLiteral("--protocol=") + protocol };
    if (!scenario.isEmpty())
        options << QStringLiteral("--scenario=") + scenario;
    // When the server fails to start, only xmlError is set. Callers that check xmlError.isEmpty()
    // then fail with the server's own message.
    if (!server.start(options)) {
        FetcherRun failed;
        failed.xmlError = QStringLiteral("test server: ") + server.errorString();
        return failed;
    }
    // runFetcherProgram takes the program name as a C string, hence the Latin-1 conversion.
    const FetcherRun run =
        runFetcherProgram(program.toLatin1().constData(),
                          runArguments(QLatin1String(address), database, input), runLimitMs);
    // A server that fails to stop replaces even a good run with a failed one, so its error
    // surfaces in the test.
    if (!server.stop()) {
        FetcherRun failed;
        failed.xmlError = QStringLiteral("test server: ") + server.errorString();
        return failed;
    }
    return run;
}

// Data rows of program and protocol for each build. with150 false leaves out fetcher150, giving
// five rows instead of six.
void addBuilds(bool with150 = true)
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("protocol");

    QTest::newRow("fetcher151") << "fetcher151" << "15.1";
    if (with150)
        QTest::newRow("fetcher150") << "fetcher150" << "15.0";
    QTest::newRow("fetcher141") << "fetcher141" << "14.1";
    QTest::newRow("fetcher140") << "fetcher140" << "14.0";
    QTest::newRow("fetcher131") << "fetcher131" << "13.1";
    QTest::newRow("fetcher130") << "fetcher130" << "13.0";
}

// Newline-joined texts, used only as failure messages.
QString joined(const QStringList &texts)
{
    return texts.join(QLatin1Char('\n'));
}

} // namespace

class tst_FetcherReplies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void limitedListUnderAWildcard_data();
    void limitedListUnderAWildcard();
    void lostRecordsFailTheirRequest_data();
    void lostRecordsFailTheirRequest();
    void unreadableFieldDefinitionsFailTheRun_data();
    void unreadableFieldDefinitionsFailTheRun();
    void graphBeyondItsValuesIsRefused_data();
    void graphBeyondItsValuesIsRefused();
    void subitemCountsOfTheHighBitsAreRead_data();
    void subitemCountsOfTheHighBitsAreRead();

private:
    // One temporary directory serves the whole test case. Database names are built from the
    // program and the scenario, so no two rows share a file.
    QTemporaryDir dir;
    // The wildcard list's rows as fetcher151 writes them.
    QStringList starRows;
};

void tst_FetcherReplies::initTestCase()
{
    QVERIFY(dir.isValid());
    // Reference run: fetcher151 with no scenario. Its rows become starRows, which every build's
    // run is compared against.
    const QString database = dir.filePath(QStringLiteral("star-reference.sqlite"));
    const FetcherRun run = runAgainst(starAddress, QStringLiteral("fetcher151"),
                                      QStringLiteral("15.1"), QString(), database,
                                      "star_list_limited.xml");
    // The input holds one task, which must end well.
    verifyRunEndedWell(run, 1);
    // name, parent and split type: the 13.0 values are floats of their own.
    starRows = tableRows(database, QStringLiteral("wild_max"), 3);
    // An empty reference would let two empty tables compare equal, so it must hold rows.
    QVERIFY(!starRows.isEmpty());
}

void tst_FetcherReplies::limitedListUnderAWildcard_data()
{
    addBuilds();
}

void tst_FetcherReplies::limitedListUnderAWildcard()
{
    QFETCH(QString, program);
    QFETCH(QString, protocol);

    // The wildcard's own listing is a plain list; only the lists of its children are limited.
    const QString database = dir.filePath(program + QStringLiteral("-star.sqlite"));
    const FetcherRun run = runAgainst(starAddress, program, protocol, QString(), database,
                                      "star_list_limited.xml");
    // The XML stream and the error texts are checked first so that a failure shows the fetcher's
    // own errors.
    QVERIFY2(run.xmlError.isEmpty(), qPrintable(run.xmlError));
    QVERIFY2(run.texts(QStringLiteral("error")).isEmpty(),
             qPrintable(joined(run.texts(QStringLiteral("error")))));
    verifyRunEndedWell(run, 1);
    QCOMPARE(tableRows(database, QStringLiteral("wild_max"), 3), starRows);
}

void tst_FetcherReplies::lostRecordsFailTheirRequest_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("task");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("path");

    const QString graphPath = QStringLiteral("/Sales?Group/Web?Host/");
    const QString alicePath = QStringLiteral("/Subscribers?Group/alice?Subscriber/");
    // Only graph replies with a header say how many records they have.
    QTest::newRow("fetcher151: graph reply of its header only")
        << "fetcher151" << "15.1" << "graph-header-only" << 1 << "src_graph" << "graph"
        << graphPath;
    QTest::newRow("fetcher141: graph reply of its header only")
        << "fetcher141" << "14.1" << "graph-header-only" << 1 << "src_graph" << "graph"
        << graphPath;
    const QList<QPair<const char *, const char *>> builds = {
        { "fetcher151", "15.1" }, { "fetcher141", "14.1" }, { "fetcher140", "14.0" },
        { "fetcher131", "13.1" }, { "fetcher130", "13.0" }
    };
    for (const auto &build : builds) {
        // addRow formats the build's program into the row name, such as "fetcher131: subscriber
        // count graph cut after its count".
        QTest::addRow("%s: subscriber count graph cut after its count", build.first)
            << build.first << build.second << "subscriber-graph-cut" << 2 << "src_subcountgraph"
            << "subscribercountgraph" << alicePath;
    }
}

void tst_FetcherReplies::lostRecordsFailTheirRequest()
{
    QFETCH(QString, program);
    QFETCH(QString, protocol);
    QFETCH(QString, scenario);
    QFETCH(int, task);
    QFETCH(QString, source);
    QFETCH(QString, type);
    QFETCH(QString, path);

    // The file is named after program and scenario, e.g. fetcher141-graph-header-only.sqlite.
    const QString database = dir.filePath(program + QLatin1Char('-') + scenario
                                          + QStringLiteral(".sqlite"));
    // The scenario column is passed to the server as corrupt-data=<scenario>.
    const FetcherRun run =
        runAgainst(damagedAddress, program, protocol, QStringLiteral("corrupt-data=") + scenario,
                   database, "damaged_replies.xml");
    QVERIFY2(run.xmlError.isEmpty(), qPrintable(run.xmlError));
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    // The exit code stays 0: a damaged reply fails only the task that asked for it.
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(!run.err.contains("Sanitizer"), run.err.constData());
    QCOMPARE(run.status(task), QStringLiteral("Failed"));
    // The other graph kind is not touched.
    QCOMPARE(run.status(3 - task), QStringLiteral("Done"));
    const QString lead =
        QStringLiteral("Source %1 (%2): a reply to the request for %3 cannot be read (")
            .arg(source, type, path);
    // With source src_graph and type graph, lead reads "Source src_graph (graph): a reply to the
    // request for /Sales?Group/Web?Host/ cannot be read (". Exactly one error must start this way;
    // its reason sits between the parentheses.
    const QStringList errors = run.texts(QStringLiteral("error")).filter(lead);
    QVERIFY2(errors.size() == 1, qPrintable(joined(run.texts(QStringLiteral("error")))));
    QVERIFY2(errors.first().endsWith(QStringLiteral("); its rows are not written.")),
             qPrintable(errors.first()));
    // An empty result covers both a table without rows and no table at all.
    QCOMPARE(tableRows(database, source), QStringList());
}

void tst_FetcherReplies::unreadableFieldDefinitionsFailTheRun_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("what");

    // Three builds, each with two damaged field-definition replies, make six rows.
    for (const auto &build : QList<QPair<const char *, const char *>> {
             { "fetcher151", "15.1" }, { "fetcher141", "14.1" }, { "fetcher130", "13.0" } }) {
        QTest::addRow("%s: statistics field list cut in half", build.first)
            << build.first << build.second << "fields-cut" << "statistics field list";
        QTest::addRow("%s: value types cut 2 bytes short", build.first)
            << build.first << build.second << "valuetypes-cut" << "statistics value types";
    }
}

void tst_FetcherReplies::unreadableFieldDefinitionsFailTheRun()
{
    QFETCH(QString, program);
    QFETCH(QString, protocol);
    QFETCH(QString, scenario);
    QFETCH(QString, what);

    const QString database = dir.filePath(program + QLatin1Char('-') + scenario
                                          + QStringLiteral(".sqlite"));
    const FetcherRun run =
        runAgainst(fieldsAddress, program, protocol, QStringLiteral("corrupt-data=") + scenario,
                   database, "damaged_replies.xml");
    QVERIFY2(run.xmlError.isEmpty(), qPrintable(run.xmlError));
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QVERIFY2(!run.err.contains("Sanitizer"), run.err.constData());
    // Every table would take its columns from them: no source is fetched.
    QCOMPARE(run.exitCode, 1);
    const QString lead =
        QStringLiteral("A reply to the request for the %1 cannot be read (").arg(what);
    const QStringList errors = run.texts(QStringLiteral("error")).filter(lead);
    QVERIFY2(errors.size() == 1, qPrintable(joined(run.texts(QStringLiteral("error")))));
    QVERIFY2(errors.first().endsWith(
                 QStringLiteral("); without the field definitions no source is fetched.")),
             qPrintable(errors.first()));
    for (const char *table : { "src_graph", "src_subcountgraph", "src_subitems" }) {
        // tableRows always sets exists when given a pointer; the true start only makes a missed
        // assignment fail the check.
        bool exists = true;
        tableRows(database, QLatin1String(table), -1, &exists);
        QVERIFY2(!exists, table);
    }
}

void tst_FetcherReplies::graphBeyondItsValuesIsRefused_data()
{
    // fetcher150 is not run against the overrun.
    addBuilds(false);
}

void tst_FetcherReplies::graphBeyondItsValuesIsRefused()
{
    QFETCH(QString, program);
    QFETCH(QString, protocol);

    // The server announces 0xFFFFFFFF records (where its replies have a header) and sends 4096
    // of a series of 289: the command is refused as soon as it has sent more than 289.
    const QString database = dir.filePath(program + QStringLiteral("-overrun.sqlite"));
    const FetcherRun run =
        runAgainst(overrunAddress, program, protocol, QStringLiteral("corrupt-data=graph-overrun"),
                   database, "damaged_replies.xml");
    QVERIFY2(run.xmlError.isEmpty(), qPrintable(run.xmlError));
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(!run.err.contains("Sanitizer"), run.err.constData());
    // Task 1, the graph, is refused, while task 2, the subscriber count graph, still ends Done.
    QCOMPARE(run.status(1), QStringLiteral("Failed"));
    QCOMPARE(run.status(2), QStringLiteral("Done"));
    const QString message =
        QStringLiteral("Source src_graph (graph): the reply to the request for "
                       "/Sales?Group/Web?Host/ holds more than the 289 values it asked for; the "
                       "request is refused and its rows are not written.");
    // count() matches whole texts, so the message must appear exactly once, word for word.
    QVERIFY2(run.texts(QStringLiteral("error")).count(message) == 1,
             qPrintable(joined(run.texts(QStringLiteral("error")))));
    QCOMPARE(tableRows(database, QStringLiteral("src_graph")), QStringList());
    // The untouched source still writes its 24 rows.
    QCOMPARE(tableRows(database, QStringLiteral("src_subcountgraph")).size(), 24);
}

void tst_FetcherReplies::subitemCountsOfTheHighBitsAreRead_data()
{
    // fetcher150 and fetcher130 have no rows here.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("protocol");

    // The builds with sub-item counts.
    QTest::newRow("fetcher151") << "fetcher151" << "15.1";
    QTest::newRow("fetcher141") << "fetcher141" << "14.1";
    QTest::newRow("fetcher140") << "fetcher140" << "14.0";
    QTest::newRow("fetcher131") << "fetcher131" << "13.1";
}

void tst_FetcherReplies::subitemCountsOfTheHighBitsAreRead()
{
    QFETCH(QString, program);
    QFETCH(QString, protocol);

    // The first record carries counts for the mask bits 29 to 31 too, one per set bit as the
    // count byte says: it and the records after it are read; no value type has those bits.
    const QString plain = dir.filePath(program + QStringLiteral("-subitems.sqlite"));
    // Baseline run with no scenario. Its four rows are what the spoiled run must reproduce.
    FetcherRun run = runAgainst(subitemAddress, program, protocol, QString(), plain,
                                "damaged_replies.xml");
    verifyRunEndedWell(run, 3);
    const QStringList expected = tableRows(plain, QStringLiteral("src_subitems"));
    QCOMPARE(expected.size(), 4);

    const QString spoiled = dir.filePath(program + QStringLiteral("-highbits.sqlite"));
    // The same run variable is reused for the run with the high bits set.
    run = runAgainst(subitemAddress, program, protocol,
                     QStringLiteral("corrupt-data=subitem-high-bits"), spoiled,
                     "damaged_replies.xml");
    verifyRunEndedWell(run, 3);
    // Counts for bits no value type has change no row: the table equals the baseline.
    QCOMPARE(tableRows(spoiled, QStringLiteral("src_subitems")), expected);
}

// The test needs no GUI, so main creates only a core application before running the slots.
QTEST_GUILESS_MAIN(tst_FetcherReplies)
#include "tst_fetcherreplies.moc"
