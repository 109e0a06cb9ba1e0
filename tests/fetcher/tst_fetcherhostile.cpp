// fetcher151 against servers that misbehave: replies that cannot be read, servers that stop
// answering at each step of the connection or in the middle of a run, and a run ended by a
// signal. cvdb-testserver plays each part through its --scenario list, on 127.0.0.140 to
// 127.0.0.149.
#include "fetcherrun.h"
#include "testserverprocess.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

namespace {

// Each address serves one group of tests. buildsAddress is shared by the runs of the older builds,
// and each of those runs stops its server before the next one starts.
const char unreadableAddress[] = "127.0.0.140";
const char hangingAddress[] = "127.0.0.141";
const char idleAddress[] = "127.0.0.142";
const char signalAddress[] = "127.0.0.143";
const char buildsAddress[] = "127.0.0.145";
// This bound is given to runFetcherProgram for every run. At 120 s it is far above the 1 s and 2 s
// phase limits that the tests set, so a fetcher that honoured none of those limits would show up
// in the timing check or in the error texts, not as a hang.
const int runLimitMs = 120000;

// The rows of a table, -1 when it does not exist.
int rowCount(const QString &database, const QString &table)
{
    // The result is -1 when the database cannot be opened, the table is absent, or the count query
    // fails, and 0 when the table is empty. Callers that test "<= 0" therefore accept both a
    // missing table and an empty one.
    int rows = -1;
    {
        // The connection name is fixed, so each call adds the connection afresh and removes it
        // again. The inner block destroys db before removeDatabase runs, which QSqlDatabase needs,
        // because removing a connection that still has a live handle leaves it in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                    QStringLiteral("hostile-reader"));
        db.setDatabaseName(database);
        // The tables() check keeps the COUNT query from failing on a source table that the run
        // never created. In that case rows stays -1.
        if (db.open() && db.tables().contains(table)) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) && query.next())
                rows = query.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("hostile-reader"));
    return rows;
}

} // namespace

// Each test below starts a cvdb-testserver process, runs a fetcher build against it, and stops it
// again. The *_data slots feed the QFETCH columns of the test that shares their name.
class tst_FetcherHostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void unreadableReplyFailsItsSource_data();
    void unreadableReplyFailsItsSource();
    void connectionPhasesEndWithinTheirLimit_data();
    void connectionPhasesEndWithinTheirLimit();
    void silentServerEndsTheRunAfterTheIdleLimit();
    void everyBuildFailsAnUnreadableReply_data();
    void everyBuildFailsAnUnreadableReply();
    void everyBuildHasTheLimitsAndTheSignals_data();
    void everyBuildHasTheLimitsAndTheSignals();
    void terminationSignalClosesTheStream_data();
    void terminationSignalClosesTheStream();
    void timeLimitsAreOptions_data();
    void timeLimitsAreOptions();

private:
    QStringList arguments(const QString &address, const QString &database) const;

    // Holds the run databases and frame files for the whole test object. Most rows name their own
    // database file; everyBuildHasTheLimitsAndTheSignals runs three times into one file per build.
    QTemporaryDir dir;
};

void tst_FetcherHostile::initTestCase()
{
    QVERIFY(dir.isValid());
}

QStringList tst_FetcherHostile::arguments(const QString &address, const QString &database) const
{
    // Every test here uses the unreadable_replies.xml input. The database argument is expected to
    // be a full path already, such as dir.filePath(...).
    return sqliteRunArguments(address, database)
           << QStringLiteral("--input=") + sharedFixture("unreadable_replies.xml");
}

void tst_FetcherHostile::unreadableReplyFailsItsSource_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("task");
    QTest::addColumn<QString>("type");

    // Columns: kind goes to the server as corrupt-data=<kind>; source is both the table name and
    // the name in the error text; task is the id of the source meant to fail; type is the source
    // type quoted in the error. Only the last row spoils source 2.
    QTest::newRow("name count past the payload") << "name-past-end" << "src_list" << 1 << "list";
    QTest::newRow("name count 0xFFFFFFF0") << "name-count-huge" << "src_list" << 1 << "list";
    QTest::newRow("cut inside the first name") << "name-cut" << "src_list" << 1 << "list";
    QTest::newRow("header claims 255 pairs") << "list-pairs" << "src_list" << 1 << "list";
    QTest::newRow("header cut after 2 bytes") << "header-cut" << "src_list" << 1 << "list";
    QTest::newRow("sub-item mask 0xFFFFFFFF, 255 counts")
        << "subitem-counts" << "src_subitems" << 2 << "subitemcountlist";
}

void tst_FetcherHostile::unreadableReplyFailsItsSource()
{
    QFETCH(QString, kind);
    QFETCH(QString, source);
    QFETCH(int, task);
    QFETCH(QString, type);

    TestServerProcess server { QLatin1String(unreadableAddress) };
    QVERIFY2(server.start({ QStringLiteral("--seed=7"),
                            QStringLiteral("--scenario=corrupt-data=") + kind }),
             qPrintable(server.errorString()));
    const QString database = dir.filePath(kind + QStringLiteral(".sqlite"));
    const FetcherRun run =
        runFetcherProgram("fetcher151", arguments(QLatin1String(unreadableAddress), database),
                          runLimitMs);
    QVERIFY2(server.stop(), qPrintable(server.errorString()));

    // The run itself ends as one with a failed source does.
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    // A failed source does not fail the run, so the exit code stays 0. The standard error output
    // is printed if it is not.
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.xmlError.isEmpty(), qPrintable(run.xmlError));
    QVERIFY2(!run.err.contains("Sanitizer"), run.err.constData());
    QCOMPARE(run.status(task), QStringLiteral("Failed"));
    // 3 - task picks the other of the two sources: task 1 checks source 2, and task 2 checks
    // source 1.
    QCOMPARE(run.status(3 - task), QStringLiteral("Done"));
    // The reason in the parentheses differs for each kind, so only the prefix and the ending are
    // checked. For row 1 the lead is "Source src_list (list): a reply to the request for
    // /Sales?Group/ cannot be read (".
    const QString lead = QStringLiteral("Source %1 (%2): a reply to the request for "
                                        "/Sales?Group/ cannot be read (")
                             .arg(source, type);
    const QStringList errors = run.texts(QStringLiteral("error"));
    // Exactly one match means the spoiled reply is reported once, not once per record read from
    // it.
    QVERIFY2(errors.filter(lead).size() == 1, qPrintable(errors.join(QLatin1Char('\n'))));
    QVERIFY2(errors.filter(lead).first().endsWith(QStringLiteral("); its rows are not written.")),
             qPrintable(errors.join(QLatin1Char('\n'))));
    // Nothing read from the spoiled reply reaches the table.
    QVERIFY(rowCount(database, source) <= 0);
    // The healthy source must still have rows (src_subitems when task is 1, src_list when it is
    // 2). This shows the failure stays within its own source.
    QVERIFY(rowCount(database, task == 1 ? QStringLiteral("src_subitems")
                                         : QStringLiteral("src_list"))
            > 0);
}

void tst_FetcherHostile::connectionPhasesEndWithinTheirLimit_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("error");

    // Each row pairs a server behaviour with the phase whose limit it exhausts: silent gives
    // connecting, greeting-only gives the handshake, and mute-after=1 or garbage gives the log-in.
    // Without --seed the server needs no model here.
    QTest::newRow("accepts and sends nothing")
        << "silent" << "CVDB connection error: Connecting to the server did not end within 1 s.";
    QTest::newRow("sends only the greeting")
        << "greeting-only" << "CVDB connection error: The handshake did not end within 1 s.";
    QTest::newRow("silent after the handshake")
        << "mute-after=1" << "CVDB connection error: The log-in did not end within 1 s.";
    QTest::newRow("garbage for the log-in")
        << "garbage" << "CVDB connection error: The log-in did not end within 1 s.";
}

void tst_FetcherHostile::connectionPhasesEndWithinTheirLimit()
{
    QFETCH(QString, scenario);
    QFETCH(QString, error);

    TestServerProcess server { QLatin1String(hangingAddress) };
    QVERIFY2(server.start({ QStringLiteral("--scenario=") + scenario }),
             qPrintable(server.errorString()));
    // The clock also covers starting and stopping the fetcher process, so the 15 s bound leaves
    // room for that on top of the 1 s phase limits.
    QElapsedTimer clock;
    clock.start();
    const FetcherRun run = runFetcherProgram(
        "fetcher151",
        arguments(QLatin1String(hangingAddress), dir.filePath(QStringLiteral("hang.sqlite")))
            << QStringLiteral("--connect-timeout=1"),
        runLimitMs);
    // The time is taken before server.stop(), so the server's shutdown does not count against the
    // bound.
    const qint64 took = clock.elapsed();
    QVERIFY2(server.stop(), qPrintable(server.errorString()));

    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.xmlError.isEmpty(), qPrintable(run.xmlError));
    QVERIFY2(run.texts(QStringLiteral("error")).contains(error),
             qPrintable(run.texts(QStringLiteral("error")).join(QLatin1Char('\n'))));
    // Each phase has its own limit; a few of them, not the run limit, pass.
    QVERIFY2(took < 15000, qPrintable(QString::number(took)));
}

void tst_FetcherHostile::silentServerEndsTheRunAfterTheIdleLimit()
{
    // Log-in, session and transaction are answered; from the first field-definition request
    // on nothing is.
    TestServerProcess server { QLatin1String(idleAddress) };
    QVERIFY2(server.start({ QStringLiteral("--seed=7"),
                            QStringLiteral("--scenario=mute-after=4") }),
             qPrintable(server.errorString()));
    // The number in the expected error text must follow the option: --idle-timeout=2 gives "2 s".
    const FetcherRun run = runFetcherProgram(
        "fetcher151",
        arguments(QLatin1String(idleAddress), dir.filePath(QStringLiteral("idle.sqlite")))
            << QStringLiteral("--idle-timeout=2"),
        runLimitMs);
    QVERIFY2(server.stop(), qPrintable(server.errorString()));

    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.xmlError.isEmpty(), qPrintable(run.xmlError));
    QVERIFY2(run.texts(QStringLiteral("error"))
                 .contains(QStringLiteral("CVDB connection error: the server sent nothing for "
                                          "2 s while the run waited for it.")),
             qPrintable(run.texts(QStringLiteral("error")).join(QLatin1Char('\n'))));
}

void tst_FetcherHostile::everyBuildFailsAnUnreadableReply_data()
{
    // The rows are the same five builds that the limits test uses. fetcher151 is left out, because
    // the tests above already cover it.
    everyBuildHasTheLimitsAndTheSignals_data();
}

void tst_FetcherHostile::everyBuildFailsAnUnreadableReply()
{
    QFETCH(QString, program);
    QFETCH(QString, protocol);

    // The 14.x and 13.x readers report nothing, but their replies still say what they lack.
    TestServerProcess server { QLatin1String(buildsAddress) };
    // header-cut spoils the reply to src_list. Only source 1 is checked as Failed here, not the
    // state of source 2.
    QVERIFY2(server.start({ QStringLiteral("--seed=7"), QStringLiteral("--protocol=") + protocol,
                            QStringLiteral("--scenario=corrupt-data=header-cut") }),
             qPrintable(server.errorString()));
    const QString database = dir.filePath(program + QStringLiteral("-cut.sqlite"));
    const FetcherRun run = runFetcherProgram(
        program.toLatin1().constData(), arguments(QLatin1String(buildsAddress), database),
        runLimitMs);
    QVERIFY2(server.stop(), qPrintable(server.errorString()));
    // As with fetcher151, the spoiled source does not make the run end with 1.
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.xmlError.isEmpty(), qPrintable(run.xmlError));
    QCOMPARE(run.status(1), QStringLiteral("Failed"));
    QVERIFY2(!run.texts(QStringLiteral("error"))
                  .filter(QStringLiteral("Source src_list (list): a reply to the request for "
                                         "/Sales?Group/ cannot be read ("))
                  .isEmpty(),
             qPrintable(run.texts(QStringLiteral("error")).join(QLatin1Char('\n'))));
    QVERIFY(rowCount(database, QStringLiteral("src_list")) <= 0);
}

void tst_FetcherHostile::everyBuildHasTheLimitsAndTheSignals_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("protocol");

    QTest::newRow("fetcher150") << "fetcher150" << "15.0";
    QTest::newRow("fetcher141") << "fetcher141" << "14.1";
    QTest::newRow("fetcher140") << "fetcher140" << "14.0";
    QTest::newRow("fetcher131") << "fetcher131" << "13.1";
    QTest::newRow("fetcher130") << "fetcher130" << "13.0";
}

void tst_FetcherHostile::everyBuildHasTheLimitsAndTheSignals()
{
    QFETCH(QString, program);
    QFETCH(QString, protocol);

    // The name is kept as a QByteArray so that constData() stays valid for all three
    // runFetcherProgram calls.
    const QByteArray name = program.toLatin1();
    const QString database = dir.filePath(program + QStringLiteral(".sqlite"));
    {
        TestServerProcess server { QLatin1String(buildsAddress) };
        QVERIFY2(server.start({ QStringLiteral("--protocol=") + protocol,
                                QStringLiteral("--scenario=mute-after=1") }),
                 qPrintable(server.errorString()));
        const FetcherRun run = runFetcherProgram(
            name.constData(),
            arguments(QLatin1String(buildsAddress), database)
                << QStringLiteral("--connect-timeout=1"),
            runLimitMs);
        QVERIFY2(server.stop(), qPrintable(server.errorString()));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.texts(QStringLiteral("error"))
                     .contains(QStringLiteral("CVDB connection error: The log-in did not end "
                                              "within 1 s.")),
                 qPrintable(run.texts(QStringLiteral("error")).join(QLatin1Char('\n'))));
    }
    // This one server, mute after its fourth frame, serves both the idle-limit run and the signal
    // run that follows it.
    TestServerProcess server { QLatin1String(buildsAddress) };
    QVERIFY2(server.start({ QStringLiteral("--protocol=") + protocol,
                            QStringLiteral("--scenario=mute-after=4") }),
             qPrintable(server.errorString()));
    // Not const, because the signal run below reuses the variable.
    FetcherRun run = runFetcherProgram(
        name.constData(),
        arguments(QLatin1String(buildsAddress), database) << QStringLiteral("--idle-timeout=1"),
        runLimitMs);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.texts(QStringLiteral("error"))
                 .contains(QStringLiteral("CVDB connection error: the server sent nothing for "
                                          "1 s while the run waited for it.")),
             qPrintable(run.texts(QStringLiteral("error")).join(QLatin1Char('\n'))));
    // No --idle-timeout is given here, so the expected ending is the SIGTERM passed with the 2000
    // argument, not an idle-limit error.
    run = runFetcherProgram(name.constData(),
                            arguments(QLatin1String(buildsAddress), database), runLimitMs, 2000,
                            SIGTERM);
    QVERIFY2(server.stop(), qPrintable(server.errorString()));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.xmlError.isEmpty(), qPrintable(run.xmlError));
    QVERIFY2(run.texts(QStringLiteral("error")).contains(QStringLiteral("Terminated by SIGTERM.")),
             qPrintable(run.texts(QStringLiteral("error")).join(QLatin1Char('\n'))));
}

void tst_FetcherHostile::terminationSignalClosesTheStream_data()
{
    // The error column names the signal the fetcher is expected to report, for example "Terminated
    // by SIGTERM.".
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("error");

    QTest::newRow("SIGTERM") << int(SIGTERM) << "Terminated by SIGTERM.";
    QTest::newRow("SIGINT") << int(SIGINT) << "Terminated by SIGINT.";
}

void tst_FetcherHostile::terminationSignalClosesTheStream()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, error);

    TestServerProcess server { QLatin1String(signalAddress) };
    QVERIFY2(server.start({ QStringLiteral("--seed=7"),
                            QStringLiteral("--scenario=mute-after=4") }),
             qPrintable(server.errorString()));
    // Batch mode: the stream is fully buffered, so only an orderly end shows anything.
    const FetcherRun run = runFetcherProgram(
        "fetcher151",
        arguments(QLatin1String(signalAddress), dir.filePath(QStringLiteral("signal.sqlite"))),
        runLimitMs, 2000, signalNumber);
    QVERIFY2(server.stop(), qPrintable(server.errorString()));

    // A normal exit with code 1 shows that the fetcher handled the signal and exited by itself,
    // rather than being killed by it.
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.xmlError.isEmpty(), qPrintable(run.xmlError));
    // At least one verbose element must appear in the parsed output, so a fetcher that dies
    // without writing its buffered stream fails here.
    QVERIFY2(!run.named(QStringLiteral("verbose")).isEmpty(), "the stream is empty");
    QVERIFY2(run.texts(QStringLiteral("error")).contains(error),
             qPrintable(run.texts(QStringLiteral("error")).join(QLatin1Char('\n'))));
}

void tst_FetcherHostile::timeLimitsAreOptions_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("error");

    // The rows show that zero, non-numeric and negative values are all refused, each naming its
    // option in the error.
    QTest::newRow("connect-timeout=0")
        << "--connect-timeout=0" << "Invalid command line: invalid value for connect-timeout";
    QTest::newRow("connect-timeout=x")
        << "--connect-timeout=x" << "Invalid command line: invalid value for connect-timeout";
    QTest::newRow("idle-timeout=-5") << "--idle-timeout=-5"
                                     << "Invalid command line: invalid value for idle-timeout";
}

void tst_FetcherHostile::timeLimitsAreOptions()
{
    QFETCH(QString, option);
    QFETCH(QString, error);

    // Refused before any connection: no server is needed.
    const FetcherRun run = runFetcherProgram(
        "fetcher151",
        arguments(QStringLiteral("127.0.0.144"), dir.filePath(QStringLiteral("opt.sqlite")))
            << option,
        runLimitMs);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.texts(QStringLiteral("error")).contains(error),
             qPrintable(run.texts(QStringLiteral("error")).join(QLatin1Char('\n'))));
}

// The test runs on a QCoreApplication, with no GUI. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_FetcherHostile)
#include "tst_fetcherhostile.moc"
