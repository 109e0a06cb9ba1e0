#include "privatemount.h"
#include "tallyscopeprocess.h"
#include "testserverprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <errno.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// What a scheduler that runs `tallyscope --create-pdf/--create-csv` unattended relies on: exit
// status 0 only with a complete file of the run's own data, and nothing left behind when the
// run is ended. Against cvdb-testserver on 127.0.0.111 (plain), 127.0.0.112 (every reply
// delayed, so that runs overlap) and 127.0.0.113 (silent after the log-in).
class TstCommandLineExportUnattended : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void runsOfOneTemplateTakeTurns();
    void unusableRunDatabaseLock_data();
    void unusableRunDatabaseLock();
    void fileThatCannotBeWritten_data();
    void fileThatCannotBeWritten();
    void unknownColumn_data();
    void unknownColumn();
    void terminationEndsTheFetchers_data();
    void terminationEndsTheFetchers();
    void hangUpUnderNohupLeavesTheExportGoing();
    void killedExportEndsItsFetcher_data();
    void killedExportEndsItsFetcher();
    void exportLogsNoErrorOfItsOwn();
    void unusableKnownSystems_data();
    void unusableKnownSystems();

private:
    typedef TallyscopeRun Run;
    // tallyscope with the arguments, in directory (the work folder by default), its log in
    // log (run.log in the work folder by default), HOME and the temporary folder in the work
    // folder. With a wrapper, that command runs with the program and its arguments appended.
    void startProgram(QProcess *process, const QStringList &arguments,
                      const QString &directory = QString(), const QString &log = QString(),
                      const QStringList &wrapper = QStringList());
    Run finish(QProcess *process);
    Run runProgram(const QStringList &arguments);
    QString logText(const QString &log = QString()) const;
    QString templatePath() const { return work->filePath("reports/host-traffic.rdx"); }
    QStringList exportArguments(const QString &address, const QString &day = "2024-03-01") const;
    QString tempFolder() const { return work->filePath("tmp"); }

    TestServerProcess plain{ QStringLiteral("127.0.0.111") };
    TestServerProcess delayed{ QStringLiteral("127.0.0.112") };
    TestServerProcess silent{ QStringLiteral("127.0.0.113") };
    QTemporaryDir frames;
    std::unique_ptr<QTemporaryDir> work;
};

namespace {

const int runMs = 180000;

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The children of a process, from the kernel's list.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    const QStringList words = readFile(QStringLiteral("/proc/%1/task/%1/children").arg(pid))
                                  .split(' ', Qt::SkipEmptyParts);
    for (const QString &word : words)
        children << word.toLongLong();
    return children;
}

// The end of a log, where a failure shows, for a test's message.
QByteArray tail(const QString &log)
{
    return log.right(1500).toLocal8Bit();
}

// The lines of a log at the level Error or CriticalError.
QString errorLines(const QString &log)
{
    const QStringList lines = log.split('\n');
    return lines.filter(QRegularExpression("^[0-9:.]+ (Error|CriticalError) ")).join('\n');
}

bool isAlive(qint64 pid)
{
    if (kill(pid_t(pid), 0) != 0)
        return errno != ESRCH;
    // A zombie has ended; only its parent has not asked yet.
    return !readFile(QStringLiteral("/proc/%1/stat").arg(pid)).contains(") Z ");
}

} // namespace

void TstCommandLineExportUnattended::initTestCase()
{
    // A fetcher left behind by tallyscope comes to the test, which can then end it.
    QCOMPARE(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    QVERIFY(frames.isValid());
    QVERIFY2(plain.start({ "--seed=1", "--frame-log=" + frames.filePath("plain.log") }),
             qPrintable(plain.errorString()));
    QVERIFY2(delayed.start({ "--seed=1", "--scenario=delay=250",
                             "--frame-log=" + frames.filePath("delayed.log") }),
             qPrintable(delayed.errorString()));
    // The log-in is answered, the session it asks for next never.
    QVERIFY2(silent.start({ "--seed=1", "--scenario=mute-after=2",
                            "--frame-log=" + frames.filePath("silent.log") }),
             qPrintable(silent.errorString()));
}

void TstCommandLineExportUnattended::cleanupTestCase()
{
    QVERIFY2(plain.stop(), qPrintable(plain.errorString()));
    QVERIFY2(delayed.stop(), qPrintable(delayed.errorString()));
    QVERIFY2(silent.stop(), qPrintable(silent.errorString()));
}

void TstCommandLineExportUnattended::init()
{
    work.reset(new QTemporaryDir);
    QVERIFY(work->isValid());
    QVERIFY(QDir().mkpath(tempFolder()));
    QVERIFY(QDir().mkpath(work->filePath("reports")));
    QVERIFY(QFile::copy(qEnvironmentVariable("CV_SOURCE_DIR") + "/examples/host-traffic.rdx",
                        templatePath()));
}

void TstCommandLineExportUnattended::startProgram(QProcess *process, const QStringList &arguments,
                                                  const QString &directory, const QString &log,
                                                  const QStringList &wrapper)
{
    TallyscopeStart start;
    start.home = work->path();
    start.directory = directory.isEmpty() ? work->path() : directory;
    start.log = log.isEmpty() ? work->filePath("run.log") : log;
    start.tempFolder = tempFolder();
    start.display = false;
    start.wrapper = wrapper;
    startTallyscope(process, arguments, start);
}

TstCommandLineExportUnattended::Run TstCommandLineExportUnattended::finish(QProcess *process)
{
    return finishTallyscope(process, runMs);
}

TstCommandLineExportUnattended::Run
TstCommandLineExportUnattended::runProgram(const QStringList &arguments)
{
    QProcess process;
    startProgram(&process, arguments);
    return finish(&process);
}

QString TstCommandLineExportUnattended::logText(const QString &log) const
{
    return readFile(log.isEmpty() ? work->filePath("run.log") : log);
}

QStringList TstCommandLineExportUnattended::exportArguments(const QString &address,
                                                            const QString &day) const
{
    return { "--template=" + templatePath(), "--input-server=" + address,
             "--input-day=" + day };
}

// Two exports of one template for different days, started together, share its run database
// beside it: the second waits until the first has ended, and each file holds its own day.
void TstCommandLineExportUnattended::runsOfOneTemplateTakeTurns()
{
    const QStringList csv{ "--create-csv", "--table=hosts", "--columns=name,Bytes_in,Bytes_out" };
    const QStringList days{ "2024-03-01", "2024-03-02" };

    // Each day alone, from templates of their own.
    QStringList alone;
    for (const QString &day : days) {
        const QString folder = work->filePath("alone-" + day);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(templatePath(), folder + "/host-traffic.rdx"));
        QProcess process;
        startProgram(&process,
                     csv + QStringList{ "--template=" + folder + "/host-traffic.rdx",
                                        "--input-server=" + delayed.address(),
                                        "--input-day=" + day },
                     folder, folder + "/run.log");
        const Run run = finish(&process);
        QVERIFY2(run.exitCode == 0, tail(logText(folder + "/run.log")).constData());
        alone << readFile(folder + "/host-traffic.csv");
        QVERIFY(alone.last().contains("Web,"));
    }
    QVERIFY2(alone.at(0) != alone.at(1), qPrintable(alone.at(0)));

    // Both days at once, from the one template.
    QProcess processes[2];
    QStringList folders;
    for (int i = 0; i < 2; ++i) {
        folders << work->filePath("together-" + days.at(i));
        QVERIFY(QDir().mkpath(folders.last()));
        startProgram(&processes[i], csv + exportArguments(delayed.address(), days.at(i)),
                     folders.last(), folders.last() + "/run.log");
    }
    int waited = 0;
    for (int i = 0; i < 2; ++i) {
        const Run run = finish(&processes[i]);
        const QString log = logText(folders.at(i) + "/run.log");
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QVERIFY2(run.exitCode == 0, tail(log).constData());
        QCOMPARE(readFile(folders.at(i) + "/host-traffic.csv"), alone.at(i));
        if (log.contains("The run database " + work->filePath("reports/host-traffic.sqlite")
                         + " is in use by another run: waiting until that run has ended."))
            ++waited;
    }
    QCOMPARE(waited, 1);
    // Nothing of the lock stays.
    QCOMPARE(QDir(work->filePath("reports")).entryList({ "*.lock" }, QDir::Files),
             QStringList());
}

void TstCommandLineExportUnattended::unusableRunDatabaseLock_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::newRow("folder") << "folder" << "is a folder";
    QTest::newRow("link to a folder") << "link to a folder" << "is a symbolic link";
}

// Runs that cannot take the run database's lock do not run without it, where they would mix
// their days: the export ends 1, names the lock file and what is wrong with it, and writes
// neither its file nor into the run database.
void TstCommandLineExportUnattended::unusableRunDatabaseLock()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    const QString reports = QFileInfo(work->filePath("reports")).canonicalFilePath();
    const QString lockFile = reports + "/host-traffic.sqlite.lock";
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(lockFile));
    } else {
        QVERIFY(QDir().mkdir(work->filePath("a folder")));
        QVERIFY(QFile::link(work->filePath("a folder"), lockFile));
    }
    const Run run = runProgram(QStringList{ "--create-csv", "--table=hosts" }
                               + exportArguments(plain.address()));
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!QFile::exists(work->filePath("host-traffic.csv")));
    QVERIFY(!QFile::exists(reports + "/host-traffic.sqlite"));
    const QString log = logText();
    QVERIFY2(log.contains(QRegularExpression(
                 " (Error|CriticalError) .*The run database "
                 + QRegularExpression::escape(work->filePath("reports/host-traffic.sqlite"))
                 + " cannot be locked for this run: " + QRegularExpression::escape(lockFile)
                 + " " + problem + "\\.")),
             tail(log).constData());
}

void TstCommandLineExportUnattended::fileThatCannotBeWritten_data()
{
    QTest::addColumn<QStringList>("mode");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("fill");

    // The example report as PDF is larger than 16 KiB; the CSV of its table is not, so its
    // folder is filled up.
    QTest::newRow("pdf, 16 KiB free") << QStringList{ "--create-pdf" } << "host-traffic.pdf"
                                      << false;
    QTest::newRow("csv, folder full")
        << QStringList{ "--create-csv", "--table=hosts" } << "host-traffic.csv" << true;
}

// The current folder is a small tmpfs of the program's own mount namespace, holding an
// earlier file of the export's name; the script reports what the folder holds after the run.
void TstCommandLineExportUnattended::fileThatCannotBeWritten()
{
    QFETCH(QStringList, mode);
    QFETCH(QString, file);
    QFETCH(bool, fill);
    if (!canMountPrivately())
        QSKIP("A small tmpfs for the output folder cannot be mounted here (needs root outside "
              "a chroot).");
    const QString folder = work->filePath("small");
    QVERIFY(QDir().mkpath(folder));
    const QString script = QStringLiteral(
        "mount -t tmpfs -o size=20k tmpfs \"$PWD\" && cd \"$PWD\" || exit 99\n"
        "printf 'earlier file\\n' > %1\n"
        "if [ %2 = 1 ]; then head -c 1048576 /dev/zero > filler 2>/dev/null; fi\n"
        "\"$@\"\n"
        "status=$?\n"
        "echo \"== exit $status\"\n"
        "ls -A\n"
        "echo '== earlier'\n"
        "cat %1\n")
        .arg(file, fill ? "1" : "0");
    QProcess process;
    startProgram(&process, mode + exportArguments(plain.address()), folder, QString(),
                 QStringList{ "unshare" } + privateMountArguments()
                     + QStringList{ "--", "sh", "-c", script, "sh" });
    const Run run = finish(&process);
    if (run.exitCode == 99)
        QSKIP("No tmpfs could be mounted here.");
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    const int report = run.out.indexOf("== exit ");
    QVERIFY2(report >= 0, qPrintable(run.out + run.err));
    const QStringList lines = run.out.mid(report).split('\n', Qt::SkipEmptyParts);
    // The export failed, and said so; the folder holds what it held, the earlier file as it was.
    QCOMPARE(lines.value(0), QString("== exit 1"));
    QStringList listed = lines.mid(1, lines.indexOf("== earlier") - 1);
    listed.sort();
    QCOMPARE(listed, fill ? QStringList({ "filler", file }) : QStringList{ file });
    QCOMPARE(lines.mid(lines.indexOf("== earlier") + 1), QStringList{ "earlier file" });
    const QString log = logText();
    QVERIFY2(log.contains(QRegularExpression(" CriticalError .*Unable to write the (PDF|CSV) "
                                             "file " + QRegularExpression::escape(file)
                                             + ": .*space")),
             qPrintable(errorLines(log)));
}

void TstCommandLineExportUnattended::unknownColumn_data()
{
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("line");
    QTest::newRow("no such column") << "name,Bytes_in,Volume" << "Volume" << QString();
    QTest::newRow("a quote in the name") << "name,x\"y" << "x\"y" << QString();
    // The database compares column names without regard to case.
    QTest::newRow("another case") << "NAME,bytes_in" << QString() << "Web,";
}

void TstCommandLineExportUnattended::unknownColumn()
{
    QFETCH(QString, columns);
    QFETCH(QString, missing);
    QFETCH(QString, line);
    const Run run =
        runProgram(QStringList{ "--create-csv", "--table=hosts", "--columns=" + columns }
                   + exportArguments(plain.address()));
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    const QString csv = work->filePath("host-traffic.csv");
    if (missing.isEmpty()) {
        QVERIFY2(run.exitCode == 0, tail(logText()).constData());
        QVERIFY2(readFile(csv).contains(line), qPrintable(readFile(csv)));
        return;
    }
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!QFile::exists(csv));
    QVERIFY2(logText().contains(QRegularExpression(
                 " CriticalError .*Table hosts has no column "
                 + QRegularExpression::escape(missing) + " \\(its columns: name, ")),
             tail(logText()).constData());
}

void TstCommandLineExportUnattended::terminationEndsTheFetchers_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("name");
    QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM";
    QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT";
    // The terminal of the session that started it was closed.
    QTest::newRow("SIGHUP") << int(SIGHUP) << "SIGHUP";
}

// Ended while its fetcher waits for a server that answers no more: the fetcher ends with it,
// and neither leaves a file behind.
void TstCommandLineExportUnattended::terminationEndsTheFetchers()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, name);
    const QString frameLog = frames.filePath("silent.log");
    const int logIns = readFile(frameLog).count(" AUTH ");
    QProcess process;
    startProgram(&process, QStringList{ "--create-pdf" } + exportArguments(silent.address()));
    QVERIFY(process.waitForStarted());
    // The fetcher has logged in and waits.
    QTRY_VERIFY_WITH_TIMEOUT(readFile(frameLog).count(" AUTH ") > logIns, runMs);
    const QList<qint64> children = childrenOf(process.processId());
    QCOMPARE(children.size(), 1);
    const qint64 fetcher = children.first();
    QVERIFY(readFile(QStringLiteral("/proc/%1/cmdline").arg(fetcher)).contains("fetcher151"));
    QVERIFY(!QDir(tempFolder()).entryList({ "CVR-*" }, QDir::Files).isEmpty());

    QCOMPARE(kill(pid_t(process.processId()), signalNumber), 0);
    const Run run = finish(&process);
    const bool fetcherLeft = isAlive(fetcher);
    if (fetcherLeft)
        kill(pid_t(fetcher), SIGKILL);
    if (fetcherLeft)
        waitpid(pid_t(fetcher), nullptr, 0);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!fetcherLeft);
    QCOMPARE(QDir(tempFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(!QFile::exists(work->filePath("host-traffic.pdf")));
    QCOMPARE(QDir(work->filePath("reports")).entryList({ "*.lock" }, QDir::Files),
             QStringList());
    const QString log = logText();
    QVERIFY2(log.contains(" CriticalError Terminated by " + name), tail(log).constData());
    QVERIFY(log.contains("Exited main event loop."));
}

// The terminal of an export started under nohup is closed: the hang-up, which the shell sends
// to the export and its fetcher alike, stays ignored by both, and the export ends as usual.
void TstCommandLineExportUnattended::hangUpUnderNohupLeavesTheExportGoing()
{
    const QString frameLog = frames.filePath("delayed.log");
    const int logIns = readFile(frameLog).count(" AUTH ");
    QProcess process;
    startProgram(&process, QStringList{ "--create-csv", "--table=hosts" }
                               + exportArguments(delayed.address()),
                 QString(), QString(), { "nohup" });
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(readFile(frameLog).count(" AUTH ") > logIns, runMs);
    const QList<qint64> children = childrenOf(process.processId());
    QCOMPARE(children.size(), 1);
    QCOMPARE(kill(pid_t(process.processId()), SIGHUP), 0);
    QCOMPARE(kill(pid_t(children.first()), SIGHUP), 0);

    const Run run = finish(&process);
    const QString log = logText();
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QVERIFY2(run.exitCode == 0, tail(log).constData());
    QVERIFY(!log.contains("Terminated by"));
    // The header and the day's hosts.
    QVERIFY(readFile(work->filePath("host-traffic.csv")).count('\n') > 1);
}

void TstCommandLineExportUnattended::killedExportEndsItsFetcher_data()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("waiting for a silent server") << "silent";
    QTest::newRow("during a slow fetch") << "delayed";
}

// Killed outright once its fetcher has logged in: the fetcher does not go on to write into a
// run database whose lock has gone with the export, but ends as on SIGTERM.
void TstCommandLineExportUnattended::killedExportEndsItsFetcher()
{
    QFETCH(QString, server);
    const bool slow = server == QLatin1String("delayed");
    const QString frameLog = frames.filePath(server + ".log");
    const int logIns = readFile(frameLog).count(" AUTH ");
    QProcess process;
    startProgram(&process, QStringList{ "--create-csv", "--table=hosts" }
                               + exportArguments(slow ? delayed.address() : silent.address()));
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(readFile(frameLog).count(" AUTH ") > logIns, runMs);
    const QList<qint64> children = childrenOf(process.processId());
    QCOMPARE(children.size(), 1);
    const qint64 fetcher = children.first();

    QCOMPARE(kill(pid_t(process.processId()), SIGKILL), 0);
    QVERIFY(process.waitForFinished(runMs));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    // The test is the subreaper of what the export leaves: the fetcher is its child now. Left
    // running, it would wait for the silent server for minutes, or finish the slow fetch.
    QDeadlineTimer deadline(60000);
    while (isAlive(fetcher) && !deadline.hasExpired())
        QTest::qWait(50);
    const bool fetcherLeft = isAlive(fetcher);
    if (fetcherLeft)
        kill(pid_t(fetcher), SIGKILL);
    int status = 0;
    QCOMPARE(waitpid(pid_t(fetcher), &status, 0), pid_t(fetcher));
    QVERIFY2(!fetcherLeft, "the fetcher went on without the export");
    // Not a finished fetch: the run was ended, by the stream that lost its reader or by
    // SIGTERM. The signal may come only after the run has ended, while the fetcher closes.
    QVERIFY2((WIFEXITED(status) && WEXITSTATUS(status) == 1)
                 || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM),
             qPrintable(QString::number(status, 16)));
    QVERIFY(!QFile::exists(work->filePath("host-traffic.csv")));
}

// A run in which nothing failed reports no error: a scheduler reads its log for them.
void TstCommandLineExportUnattended::exportLogsNoErrorOfItsOwn()
{
    const Run run = runProgram(QStringList{ "--create-pdf" } + exportArguments(plain.address()));
    QVERIFY2(run.exitCode == 0, tail(logText()).constData());
    QVERIFY(QFile::exists(work->filePath("host-traffic.pdf")));
    const QString log = logText();
    QVERIFY2(errorLines(log).isEmpty(), qPrintable(errorLines(log)));
    QVERIFY(log.contains("No style sheet found"));
}

void TstCommandLineExportUnattended::unusableKnownSystems_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::newRow("symbolic link") << "link" << "is a symbolic link";
    QTest::newRow("larger than 1 MiB") << "large" << "is larger than 1 MiB";
}

// A file of remembered keys that cannot be used checks no key: the fetcher is sent to no
// server, the export ends 1 and the log names the file and what is wrong with it.
void TstCommandLineExportUnattended::unusableKnownSystems()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    const QString known = work->filePath(".Valmora/known_systems");
    // Another server's key for the address, where the file can be read.
    const QByteArray line = plain.address().toLatin1() + ' ' + QByteArray(64, 'e') + '\n';
    if (kind == QLatin1String("link")) {
        QVERIFY(writeFile(work->filePath("elsewhere"), line));
        QVERIFY(QDir().mkpath(QFileInfo(known).path()));
        QVERIFY(QFile::link(work->filePath("elsewhere"), known));
    } else {
        QVERIFY(writeFile(known, line + QByteArray(1024 * 1024, '#') + '\n'));
    }
    const QString frameLog = frames.filePath("plain.log");
    const int logIns = readFile(frameLog).count(" AUTH ");
    const Run run = runProgram(QStringList{ "--create-pdf" } + exportArguments(plain.address()));
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!QFile::exists(work->filePath("host-traffic.pdf")));
    QCOMPARE(readFile(frameLog).count(" AUTH "), logIns);
    const QString log = logText();
    QVERIFY2(log.contains("The key of system " + plain.address() + " cannot be checked: " + known
                          + " " + problem + ". No log-in was sent."),
             tail(log).constData());
}

QTEST_GUILESS_MAIN(TstCommandLineExportUnattended)
#include "tst_commandlineexport_unattended.moc"
