// Every fetcher build as Tallyscope runs it, against cvdb-testserver of its protocol on
// 127.0.0.93 to .98, with the run database as the point: tables of sources whose days write
// one key more than once, read back through SQL and compared with the model's; days whose
// midnight the clock skips (a run in America/Santiago); the subtasks of a wildcard expansion;
// a source id too long for a table name; a lock another program holds on the file; two
// fetchers writing one file; a full disk; and answers that a server on 127.0.0.104 cuts into
// small replies.
#include "fetcherrun.h"
#include "localzone.h"
#include "privatemount.h"
#include "sourcetables.h"
#include "testserverprocess.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <memory>

#include <stdlib.h>
#include <time.h>

namespace {

const quint64 seed = 7;
const int bulkHosts = 2000;
const int runLimitMs = 300000;
const char cuttingAddress[] = "127.0.0.104";

struct Build
{
    const char *program;
    const char *protocol;
    const char *address;
    SourceTables::GraphValues values;
};

const Build builds[] = {
    { "fetcher151", "15.1", "127.0.0.93", SourceTables::GraphValues15 },
    { "fetcher150", "15.0", "127.0.0.94", SourceTables::GraphValues15 },
    { "fetcher141", "14.1", "127.0.0.95", SourceTables::GraphValues14 },
    { "fetcher140", "14.0", "127.0.0.96", SourceTables::GraphValues14 },
    { "fetcher131", "13.1", "127.0.0.97", SourceTables::GraphValues13 },
    { "fetcher130", "13.0", "127.0.0.98", SourceTables::FloatValues13 },
};

QStringList arguments(const Build &build, const QString &input, const QString &database,
                      bool async)
{
    QStringList list = loginArguments(QLatin1String(build.address));
    list << QStringLiteral("--batch") << QStringLiteral("--output-type=sqlite")
         << QStringLiteral("--output=") + database << QStringLiteral("--input=") + input;
    if (async)
        list << QStringLiteral("--async");
    return list;
}

// The ids of the tasks the fetcher made (subtasks), with the last text of each.
QMap<int, QString> subtaskEndings(const FetcherRun &run)
{
    QMap<int, QString> endings;
    for (const StreamElement &element : run.named(QStringLiteral("taskcreate"))) {
        const int id = element.value("id").toInt();
        endings.insert(id, run.status(id));
    }
    return endings;
}

// A row's value in a column of a table that readTable read, as text: the row by its name, the
// column by its name in any case; "missing" for a row or column the table lacks.
QString cellText(const Table &table, const QString &rowName, const QString &column)
{
    QString stored;
    for (const QString &name : table.columns) {
        if (name.compare(column, Qt::CaseInsensitive) == 0)
            stored = name;
    }
    for (const QHash<QString, QVariant> &row : table.rows) {
        if (row.value(QStringLiteral("name")).toString() != rowName || !row.contains(stored))
            continue;
        const QVariant value = row.value(stored);
        return value.isNull() ? QStringLiteral("NULL") : value.toString();
    }
    return QStringLiteral("missing");
}

} // namespace

class tst_FetcherRunDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void periodsMerge_data();
    void periodsMerge();
    void daysWithoutMidnight_data();
    void daysWithoutMidnight();
    void sourceIdTooLong_data();
    void sourceIdTooLong();
    void waitsForTheLockOfAnotherProgram_data();
    void waitsForTheLockOfAnotherProgram();
    void twoFetchersWriteOneFile_data();
    void twoFetchersWriteOneFile();
    void fullDiskIsReported_data();
    void fullDiskIsReported();
    void replyCutsKeepTheTables_data();
    void replyCutsKeepTheTables();

private:
    void addBuildRows();
    const Build &currentBuild() const;
    QString newDatabase();
    // The run of sources_periods.xml ended well: every source done (those of kinds the
    // protocol lacks skipped), every subtask done, and every table as the model says; the
    // table names carry prefix.
    void verifyPeriodsRun(const FetcherRun &run, const QString &database,
                          const QString &prefix = QString());
    void verifyTables(const QString &database, const QStringList &ids,
                      const QString &prefix = QString());

    QTemporaryDir dir;
    std::map<QString, std::unique_ptr<TestServerProcess>> servers;
    TestModel::Model model { seed, bulkHosts };
    int databases = 0;
};

void tst_FetcherRunDatabase::initTestCase()
{
    QVERIFY(dir.isValid());
    QCOMPARE(qEnvironmentVariable("TZ"), QStringLiteral("UTC"));
    for (const Build &build : builds) {
        auto server = std::make_unique<TestServerProcess>(QLatin1String(build.address));
        QVERIFY2(server->start({ QStringLiteral("--protocol=") + QLatin1String(build.protocol),
                                 QStringLiteral("--seed=%1").arg(seed),
                                 QStringLiteral("--model-scale=%1").arg(bulkHosts) }),
                 qPrintable(server->errorString()));
        servers[QLatin1String(build.protocol)] = std::move(server);
    }
}

void tst_FetcherRunDatabase::cleanupTestCase()
{
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    for (auto &server : servers)
        QVERIFY2(server.second->stop(), qPrintable(server.second->errorString()));
}

void tst_FetcherRunDatabase::addBuildRows()
{
    QTest::addColumn<int>("build");
    for (int i = 0; i < int(sizeof builds / sizeof builds[0]); ++i)
        QTest::newRow(builds[i].program) << i;
}

const Build &tst_FetcherRunDatabase::currentBuild() const
{
    QFETCH(int, build);
    return builds[build];
}

QString tst_FetcherRunDatabase::newDatabase()
{
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    return dir.filePath(QStringLiteral("run%1.sqlite").arg(++databases));
}

void tst_FetcherRunDatabase::verifyTables(const QString &database, const QStringList &ids,
                                          const QString &prefix)
{
    const SourceTables wanted(model, false, currentBuild().values);
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    for (const QString &id : ids) {
        verifyTable(readTable(runDatabaseReader(false, database), prefix + id),
                    wanted.expected(id));
        if (QTest::currentTestFailed()) {
            qWarning("table %s", qPrintable(prefix + id));
            return;
        }
    }
}

void tst_FetcherRunDatabase::verifyPeriodsRun(const FetcherRun &run, const QString &database,
                                              const QString &prefix)
{
    const Build &build = currentBuild();
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.xmlError.isEmpty(), qPrintable(run.xmlError));
    QVERIFY2(!run.err.contains("Sanitizer"), run.err.constData());
    QCOMPARE(run.named(QStringLiteral("cvdberror")).size(), 0);
    const QStringList ids = SourceTables::periodIds(QLatin1String(build.protocol));
    const int all = SourceTables::periodIds().size();
    QStringList errors;
    for (int task = ids.size() + 1; task <= all; ++task) {
        QCOMPARE(run.status(task), QStringLiteral("Skipped"));
        errors << (task == all ? QStringLiteral("Unknown datasource type subitemcount, skipping.")
                               : QStringLiteral("Unknown datasource type subitemcountlist, "
                                                "skipping."));
    }
    QCOMPARE(run.texts(QStringLiteral("error")), errors);
    for (int task = 1; task <= ids.size(); ++task)
        QCOMPARE(run.status(task), QStringLiteral("Done"));
    verifyTables(database, ids, prefix);
    if (QTest::currentTestFailed())
        return;
    // The subtasks end too, the wildcard expansion's among them.
    const QMap<int, QString> endings = subtaskEndings(run);
    QVERIFY(!endings.isEmpty());
    for (auto it = endings.cbegin(); it != endings.cend(); ++it)
        QVERIFY2(it.value() == QLatin1String("Done"),
                 qPrintable(QStringLiteral("task %1: %2").arg(it.key()).arg(it.value())));
}

void tst_FetcherRunDatabase::periodsMerge_data()
{
    addBuildRows();
}

// Three days of a source are three requests whose rows of one key are one row of the table.
void tst_FetcherRunDatabase::periodsMerge()
{
    const Build &build = currentBuild();
    const QString database = newDatabase();
    const FetcherRun run = runFetcherProgram(
        build.program, arguments(build, sharedFixture("sources_periods.xml"), database, true),
        runLimitMs);
    verifyPeriodsRun(run, database);
}

void tst_FetcherRunDatabase::daysWithoutMidnight_data()
{
    addBuildRows();
}

// 2024-09-08 begins at 01:00 in Santiago: its periods begin there too, and no source fails.
void tst_FetcherRunDatabase::daysWithoutMidnight()
{
    if (!QFile::exists(QStringLiteral("/usr/share/zoneinfo/America/Santiago")))
        QSKIP("the time zone data of America/Santiago is not installed");
    const Build &build = currentBuild();
    LocalZone zone("America/Santiago");
    const QString database = newDatabase();
    const FetcherRun run = runFetcherProgram(
        build.program, arguments(build, sharedFixture("sources_midnight.xml"), database, true),
        runLimitMs);
    verifyRunEndedWell(run, SourceTables::midnightIds().size());
    verifyTables(database, SourceTables::midnightIds());
}

void tst_FetcherRunDatabase::sourceIdTooLong_data()
{
    addBuildRows();
}

// An id of 5 MiB is refused by its first characters; the other source runs.
void tst_FetcherRunDatabase::sourceIdTooLong()
{
    const Build &build = currentBuild();
    const QString input = dir.filePath(QStringLiteral("long_id_%1.xml").arg(build.program));
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray id(5 * 1024 * 1024, 'i');
    file.write("<Sources><source id=\"" + id
               + "\" task=\"1\" type=\"list\" interval=\"day,2024-03-01\" "
                 "path=\"/Sales?Group/\"/>"
                 "<source id=\"src_list\" task=\"2\" type=\"list\" interval=\"day,2024-03-01\" "
                 "path=\"/Sales?Group/\"/></Sources>");
    file.close();

    const QString database = newDatabase();
    const FetcherRun run =
        runFetcherProgram(build.program, arguments(build, input, database, true), runLimitMs);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.xmlError.isEmpty(), qPrintable(run.xmlError));
    QCOMPARE(run.texts(QStringLiteral("error")),
             QStringList({ "Invalid data source id: " + QString(40, QLatin1Char('i'))
                           + "... has 5242880 characters, more than 128." }));
    QCOMPARE(run.status(1), QStringLiteral("Skipped"));
    QCOMPARE(run.status(2), QStringLiteral("Done"));
    // Nothing else carries the id.
    for (const StreamElement &element : run.elements) {
        for (const QXmlStreamAttribute &attribute : element.attributes)
            QVERIFY(attribute.value().size() < 1000);
    }
    verifyTables(database, { QStringLiteral("src_list") });
}

void tst_FetcherRunDatabase::waitsForTheLockOfAnotherProgram_data()
{
    addBuildRows();
}

// Another program holds the file's write lock for 7 s: the fetcher (without --async, as
// SQLite writes by default) waits for it, and writes every table.
void tst_FetcherRunDatabase::waitsForTheLockOfAnotherProgram()
{
    const Build &build = currentBuild();
    const QString database = newDatabase();
    QProcess holder;
    holder.start(QStringLiteral("sqlite3"), { QStringLiteral("-batch"), database });
    QVERIFY(holder.waitForStarted());
    holder.write("BEGIN IMMEDIATE;\nCREATE TABLE other (v INTEGER);\n"
                 ".shell echo locked; sleep 7\nCOMMIT;\n");
    holder.closeWriteChannel();
    QByteArray said;
    while (!said.contains("locked") && holder.waitForReadyRead(30000))
        said += holder.readAllStandardOutput();
    QVERIFY2(said.contains("locked"), holder.readAllStandardError().constData());

    const FetcherRun run = runFetcherProgram(
        build.program, arguments(build, sharedFixture("sources_periods.xml"), database, false),
        runLimitMs);
    QVERIFY(holder.waitForFinished(30000));
    QCOMPARE(holder.exitCode(), 0);
    verifyPeriodsRun(run, database);
}

void tst_FetcherRunDatabase::twoFetchersWriteOneFile_data()
{
    addBuildRows();
}

// Two fetchers (without --async) write their sources into one file at the same time.
void tst_FetcherRunDatabase::twoFetchersWriteOneFile()
{
    const Build &build = currentBuild();
    QFile periods(sharedFixture("sources_periods.xml"));
    QVERIFY(periods.open(QIODevice::ReadOnly));
    QByteArray other = periods.readAll();
    other.replace("id=\"src_", "id=\"b_src_");
    const QString otherInput = dir.filePath(QStringLiteral("other_%1.xml").arg(build.program));
    QFile otherFile(otherInput);
    QVERIFY(otherFile.open(QIODevice::WriteOnly));
    otherFile.write(other);
    otherFile.close();

    const QString database = newDatabase();
    QProcess first;
    QProcess second;
    first.start(fetcherProgram(build.program),
                arguments(build, sharedFixture("sources_periods.xml"), database, false));
    second.start(fetcherProgram(build.program), arguments(build, otherInput, database, false));
    const FetcherRun firstRun = finishFetcherRun(first, runLimitMs);
    const FetcherRun secondRun = finishFetcherRun(second, runLimitMs);
    verifyPeriodsRun(firstRun, database);
    if (QTest::currentTestFailed())
        return;
    verifyPeriodsRun(secondRun, database, QStringLiteral("b_"));
}

void tst_FetcherRunDatabase::fullDiskIsReported_data()
{
    addBuildRows();
}

// The run database on a file system that fills up: the first reply that no longer fits fails
// its source with SQLite's own words, once; the source writes nothing after it.
void tst_FetcherRunDatabase::fullDiskIsReported()
{
    const Build &build = currentBuild();
    const QString full = dir.filePath(QStringLiteral("full_%1").arg(build.program));
    QVERIFY(QDir().mkpath(full));
    // A file system of its own, in a mount namespace of the fetcher's own.
    if (!canMountPrivately())
        QSKIP("a tmpfs cannot be mounted here (the test needs root outside a chroot)");
    const QStringList mounted = privateMountArguments()
                                + QStringList { QStringLiteral("sh"), QStringLiteral("-c"),
                                                QStringLiteral("mount -t tmpfs -o size=128k tmpfs "
                                                               "\"$0\" && exec \"$@\""),
                                                full };

    const QString input = dir.filePath(QStringLiteral("bulk.xml"));
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<Sources><source id=\"src_bulk\" task=\"1\" type=\"list\" "
               "interval=\"day,2024-03-01\" path=\"/Bulk?Group/\"/></Sources>");
    file.close();
    QProcess fetcher;
    fetcher.start(QStringLiteral("unshare"),
                  mounted + QStringList { fetcherProgram(build.program) }
                      + arguments(build, input, full + QStringLiteral("/run.sqlite"), true));
    const FetcherRun run = finishFetcherRun(fetcher, runLimitMs);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QVERIFY2(run.xmlError.isEmpty(), qPrintable(run.xmlError));
    QVERIFY2(!run.err.contains("Sanitizer"), run.err.constData());
    QCOMPARE(run.status(1), QStringLiteral("Failed"));
    const QStringList errors = run.texts(QStringLiteral("error"));
    QVERIFY2(errors.size() == 1,
             qPrintable(QStringLiteral("%1 errors, the last: %2")
                            .arg(errors.size())
                            .arg(errors.isEmpty() ? QString::fromUtf8(run.err) : errors.last())));
    QVERIFY2(errors.first().startsWith(QStringLiteral("Error: Source src_bulk (list): "))
                 && errors.first().contains(QStringLiteral("database or disk is full")),
             qPrintable(errors.first()));
}

void tst_FetcherRunDatabase::replyCutsKeepTheTables_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<int>("replySize");
    for (int i = 0; i < int(sizeof builds / sizeof builds[0]); ++i) {
        for (int size : { 1, 7 }) {
            QTest::newRow(qPrintable(QStringLiteral("%1, reply-size=%2")
                                         .arg(QLatin1String(builds[i].program))
                                         .arg(size)))
                << i << size;
        }
    }
}

// The answers of the Lab group, whose hosts' children are of two kinds, cut into replies of a
// record each or of a few bytes: every table holds what the whole replies make of them, a
// value a row lacks 0 whichever reply of its request brought its column. Sources of several
// days, paths or a wildcard's expansion merge the rows of their requests: rows that another
// request wrote before a column came keep NULL in it, as with whole replies.
// In the Lab group only the second host brings a column late, so a request there has written
// one row when it comes. Of the root's children, Subscribers and Links, the third and fourth,
// each bring a column that the two and three rows of their request before them need a 0 in,
// while the rows of the Subscribers group, whose request came first, keep NULL.
void tst_FetcherRunDatabase::replyCutsKeepTheTables()
{
    QFETCH(int, replySize);
    const Build &build = currentBuild();
    QStringList ids = { QStringLiteral("cut_list"), QStringLiteral("cut_recursive"),
                        QStringLiteral("cut_list_days"), QStringLiteral("cut_list_wild"),
                        QStringLiteral("cut_list_paths"), QStringLiteral("cut_list_root") };
    QByteArray sources =
        "<Sources><source id=\"cut_list\" task=\"1\" type=\"list\" "
        "interval=\"day,2024-03-01\" path=\"/Lab?Group/\"/>"
        "<source id=\"cut_recursive\" task=\"2\" type=\"recursivelist\" "
        "interval=\"day,2024-03-01\" path=\"/Lab?Group/\" depth=\"2\"/>"
        "<source id=\"cut_list_days\" task=\"3\" type=\"list\" "
        "interval=\"custom,2024-03-01 00:00,2024-03-04 00:00,00:00-23:59\" "
        "path=\"/Lab?Group/\"/>"
        "<source id=\"cut_list_paths\" task=\"4\" type=\"list\" "
        "interval=\"day,2024-03-01\" path=\"/Lab?Group/;/Subscribers?Group/\"/>"
        "<source id=\"cut_list_wild\" task=\"5\" type=\"list\" "
        "interval=\"day,2024-03-01\" path=\"/La*?Group/\"/>"
        "<source id=\"cut_list_root\" task=\"6\" type=\"list\" "
        "interval=\"day,2024-03-01\" path=\"/Subscribers?Group/;/\"/>";
    // 13.0 has no sub-item counts.
    if (QLatin1String(build.protocol) != QLatin1String("13.0")) {
        ids << QStringLiteral("cut_children") << QStringLiteral("cut_children_days");
        sources += "<source id=\"cut_children\" task=\"7\" type=\"subitemcountlist\" "
                   "interval=\"day,2024-03-01\" path=\"/Lab?Group/\"/>"
                   "<source id=\"cut_children_days\" task=\"8\" type=\"subitemcountlist\" "
                   "interval=\"custom,2024-03-01 00:00,2024-03-04 00:00,00:00-23:59\" "
                   "path=\"/Lab?Group/\"/>";
    }
    const QString input = dir.filePath(QStringLiteral("cuts_%1.xml").arg(build.program));
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(sources + "</Sources>");
    file.close();

    const QString whole = newDatabase();
    const FetcherRun wholeRun = runFetcherProgram(
        build.program, arguments(build, input, whole, true), runLimitMs);
    verifyRunEndedWell(wholeRun, ids.size());
    if (QTest::currentTestFailed())
        return;

    TestServerProcess cutting { QLatin1String(cuttingAddress) };
    QVERIFY2(cutting.start({ QStringLiteral("--protocol=") + QLatin1String(build.protocol),
                             QStringLiteral("--seed=%1").arg(seed),
                             QStringLiteral("--model-scale=%1").arg(bulkHosts),
                             QStringLiteral("--scenario=reply-size=%1").arg(replySize) }),
             qPrintable(cutting.errorString()));
    Build cut = build;
    cut.address = cuttingAddress;
    const QString cutDatabase = newDatabase();
    const FetcherRun cutRun = runFetcherProgram(
        build.program, arguments(cut, input, cutDatabase, true), runLimitMs);
    QVERIFY2(cutting.stop(), qPrintable(cutting.errorString()));
    verifyRunEndedWell(cutRun, ids.size());
    if (QTest::currentTestFailed())
        return;

    QList<Table> wanted;
    for (const QString &id : qAsConst(ids))
        wanted << readTable(runDatabaseReader(false, whole), id);
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    // The root's source has the shape it is there for: the rows its request wrote before the
    // Subscriber and the Channel column came hold 0 in them, the Subscribers group's rows NULL.
    const Table &root = wanted.at(ids.indexOf(QStringLiteral("cut_list_root")));
    const auto cells = [&root](const QString &column, const QStringList &rows) {
        QStringList texts;
        for (const QString &row : rows)
            texts << row + QLatin1Char('=') + cellText(root, row, column);
        return texts.join(QLatin1Char(' '));
    };
    const QStringList group = { QStringLiteral("alice"), QStringLiteral("bob"),
                                QStringLiteral("carol") };
    const QStringList before = { QStringLiteral("Sales"), QStringLiteral("Lab"),
                                 QStringLiteral("Subscribers") };
    QCOMPARE(cells(QStringLiteral("subscriber"), before.mid(0, 2)),
             QStringLiteral("Sales=0 Lab=0"));
    QCOMPARE(cells(QStringLiteral("channel"), before),
             QStringLiteral("Sales=0 Lab=0 Subscribers=0"));
    QCOMPARE(cells(QStringLiteral("subscriber"), group) + QLatin1Char(' ')
                 + cells(QStringLiteral("channel"), group),
             QStringLiteral("alice=NULL bob=NULL carol=NULL alice=NULL bob=NULL carol=NULL"));
    // The model says 0 where a node of the recursive list lacks a value, too.
    verifyTable(wanted.at(1), SourceTables(model, false, build.values)
                                  .expected(QStringLiteral("src_recursive")));
    if (QTest::currentTestFailed())
        return;
    for (int i = 0; i < ids.size(); ++i) {
        verifyTable(readTable(runDatabaseReader(false, cutDatabase), ids.at(i)), wanted.at(i));
        if (QTest::currentTestFailed()) {
            qWarning("table %s", qPrintable(ids.at(i)));
            return;
        }
    }
}

QTEST_GUILESS_MAIN(tst_FetcherRunDatabase)
#include "tst_fetcherrundatabase.moc"
