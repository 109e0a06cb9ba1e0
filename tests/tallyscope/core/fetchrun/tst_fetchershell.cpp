#include "fakefetchers.h"
#include "fetchershell.h"
#include "fetchruntest.h"
#include "knownsystemkeys.h"
#include "stderrcapture.h"
#include "terminationsignals.h"
#include "testserverprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

using CV::IPCSerializer;
using CVReportView::FetcherShell;
using CVReportView::KnownSystemKeys;

namespace {

const char serverAddress[] = "127.0.0.150";
// Distinct from every path of the test, so that finding it in a command line means it leaked.
const char serverUser[] = "fetchrun";
const char serverPassword[] = "pw-Xq7vZ!k";
const int eventTimeout = 120000;
const QString keyA = QStringLiteral("3f0c") + QString(60, QLatin1Char('a'));
const QString keyB = QStringLiteral("77e1") + QString(60, QLatin1Char('b'));

QString binDir()
{
    return qEnvironmentVariable("CV_BIN_DIR");
}

QString dataFile(const char *name)
{
    return QFINDTESTDATA("data") + QLatin1Char('/') + QLatin1String(name);
}

// Every signal of a shell as one line, task reports as "taskCreate <id> <parent>" and
// "taskStatus <field> <id> <value>".
class ShellRecorder : public FetchRunTest::MessageLines<FetcherShell>
{
public:
    explicit ShellRecorder(FetcherShell *shell)
        : MessageLines(shell)
    {
        connect(shell, &FetcherShell::taskCreate, this, [this](int id, int parentId) {
            lines << QStringLiteral("taskCreate %1 %2").arg(id).arg(parentId);
        });
        connect(shell, &FetcherShell::taskStatus, this,
                [this](CV::TaskField field, int id, const QVariant &value) {
                    lines << QStringLiteral("taskStatus %1 %2 %3")
                                 .arg(int(field))
                                 .arg(id)
                                 .arg(FetchRunTest::describe(value));
                });
    }
};

// A shell of protocol 15.1 whose fetcher is a stand-in script with the given body.
struct FakeRun
{
    explicit FakeRun(const QByteArray &body)
        : recorder(&shell)
    {
        scriptWritten = fakes.add(15, 1, body);
        FetcherShell::setProgramDirectory(fakes.path());
        shell.protocolMajor = 15;
        shell.protocolMinor = 1;
    }

    // Starts the fetcher and waits for its end.
    bool run()
    {
        shell.start();
        return QTest::qWaitFor([this] { return recorder.ended; }, eventTimeout);
    }

    FakeFetchers fakes;
    FetcherShell shell;
    ShellRecorder recorder;
    bool scriptWritten = false;
};

QByteArray commandLineOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_FetcherShell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void fetcherPath_data();
    void fetcherPath();
    void arguments_data();
    void arguments();
    void loggedArgumentsHidePasswords();
    void messages_data();
    void messages();
    void serverKeyMessages_data();
    void serverKeyMessages();
    void rowsAddUpPerTask();
    void processEnd_data();
    void processEnd();
    void processErrors_data();
    void processErrors();
    void parseErrors_data();
    void parseErrors();
    void statusChangesAreAnnouncedOnce();
    void stopWithoutProcessChangesNothing();

    void passwordsGoThroughStandardInput_data();
    void passwordsGoThroughStandardInput();
    void rememberedKeyIsPinned_data();
    void rememberedKeyIsPinned();
    void unusableKeysStartNoFetcher();
    void exitCodeAborts();
    void crashAborts();
    void missingProgramAbortsWithoutFinished();
    void streamInPiecesAndStandardErrorPassedThrough();
    void stopEndsRunningFetcherAsCrash();
    void pidIsKnownOnceStarted();
    void stopBeforeTheFetcherRuns();

    void realFetcherFillsTasks();
    void realFetcherWithWrongPasswordAborts();

private:
    // fetcher151 from the build, against the test server, as a template run starts it.
    void setUpRealFetcher(FetcherShell &shell, const QString &password);

    std::unique_ptr<TestServerProcess> server;
    QTemporaryDir work;
};

void tst_FetcherShell::initTestCase()
{
    QVERIFY(work.isValid());
    // The remembered keys of systems live in the test's own home.
    QVERIFY(QDir().mkpath(work.filePath("home")));
    qputenv("HOME", QFile::encodeName(work.filePath("home")));
    server = std::make_unique<TestServerProcess>(QLatin1String(serverAddress));
    QVERIFY2(server->start({ QStringLiteral("--user=") + QLatin1String(serverUser),
                             QStringLiteral("--password=") + QLatin1String(serverPassword),
                             QStringLiteral("--print-fingerprint") }),
             qPrintable(server->errorString()));
}

void tst_FetcherShell::cleanup()
{
    FetcherShell::setProgramDirectory(QString());
}

void tst_FetcherShell::fetcherPath_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("program");
    QTest::newRow("15.0") << 15 << 0 << "fetcher150";
    QTest::newRow("15.1") << 15 << 1 << "fetcher151";
    QTest::newRow("unknown version") << -1 << -1 << "fetcher141";
    QTest::newRow("only major known") << 15 << -1 << "fetcher15-1";
}

void tst_FetcherShell::fetcherPath()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, program);
    FetcherShell shell;
    shell.protocolMajor = major;
    shell.protocolMinor = minor;
    QCOMPARE(shell.fetcherPath(), QCoreApplication::applicationDirPath() + "/" + program);
    FetcherShell::setProgramDirectory(QStringLiteral("/opt/fetchers"));
    QCOMPARE(shell.fetcherPath(), "/opt/fetchers/" + program);
}

void tst_FetcherShell::arguments_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("defaults") << 0 << QStringList{ "--output-type=sqlite" };
    QTest::newRow("batch and odbc") << 1 << QStringList{ "--batch", "--output-type=odbc" };
    QTest::newRow("everything")
        << 2
        << QStringList{ "--batch", "--debug", "--output-type=sqlite", "--async",
                        "--writeaheadlog", "--replacenulls", "--ignore-version-check",
                        "--server=main office", "--user=tester", "--password=-",
                        "--input=/tmp/CVR-abcdef.xml", "--output=/tmp/run.sqlite",
                        "--output-username=dbuser", "--output-password=-",
                        "--server-key=" + keyA };
}

void tst_FetcherShell::arguments()
{
    QFETCH(int, setting);
    QFETCH(QStringList, expected);
    FetcherShell shell;
    if (setting == 1) {
        shell.interactive = 0;
        shell.outputType = CV::FetcherBase::OutputODBC;
    } else if (setting == 2) {
        shell.interactive = 0;
        shell.debug = true;
        shell.async = true;
        shell.writeAheadLog = true;
        shell.replaceNulls = true;
        shell.ignoreVersionCheck = true;
        shell.dumpFields = true;
        shell.server = QStringLiteral("main office");
        shell.user = QStringLiteral("tester");
        shell.password = QStringLiteral("s3cret word");
        shell.input = QStringLiteral("/tmp/CVR-abcdef.xml");
        shell.output = QStringLiteral("/tmp/run.sqlite");
        shell.outputUsername = QStringLiteral("dbuser");
        shell.outputPassword = QStringLiteral("db s3cret");
        shell.serverKey = keyA;
    }
    QCOMPARE(shell.arguments(), expected);
}

void tst_FetcherShell::loggedArgumentsHidePasswords()
{
    FetcherShell shell;
    shell.user = QStringLiteral("tester");
    shell.password = QStringLiteral("s3cret");
    shell.outputPassword = QStringLiteral("db s3cret");
    QCOMPARE(shell.loggedArguments(),
             QStringList({ "--output-type=sqlite", "--user=tester", "--password=****",
                           "--output-password=****" }));
}

void tst_FetcherShell::messages_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("id");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("progress") << 0 << 4 << QVariant::fromValue(FetchRunTest::progress(0, 30, 100))
                              << "taskStatus 1 4 0/30/100";
    QTest::newRow("rate") << 1 << 4 << QVariant(800) << "taskStatus 4 4 800";
    QTest::newRow("bytes") << 2 << 4 << QVariant(4096) << "taskStatus 6 4 4096";
    QTest::newRow("text") << 3 << 4 << QVariant("Done") << "taskStatus 2 4 Done";
    QTest::newRow("time") << 4 << 4 << QVariant(12) << "taskStatus 3 4 12";
    QTest::newRow("rows") << 5 << 4 << QVariant(120) << "taskStatus 5 4 120";
    QTest::newRow("error") << 6 << 4 << QVariant("bad") << "error 4 bad";
    QTest::newRow("cvdberror") << 7 << 5 << QVariant("CVDB Error: x") << "error 5 CVDB Error: x";
    QTest::newRow("warning") << 8 << -1 << QVariant("w") << "warning -1 w";
    QTest::newRow("verbose") << 9 << 2 << QVariant("v") << "verbose 2 v";
    QTest::newRow("data") << 10 << 9 << QVariant("raw")
                          << "error -1 Internal error (FetcherShell): Unhandled message type "
                             "'data'.";
    QTest::newRow("taskcreate 12 under 7") << 11 << 12 << QVariant(7) << "taskCreate 12 7";
    QTest::newRow("tasktitle") << 12 << 12 << QVariant("Fetch") << "taskStatus 0 12 Fetch";
    QTest::newRow("debug") << 13 << -1 << QVariant("d") << "debug d";
    QTest::newRow("type 14") << 14 << 1 << QVariant("x") << "";
}

void tst_FetcherShell::messages()
{
    QFETCH(int, type);
    QFETCH(int, id);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    FetcherShell shell;
    ShellRecorder recorder(&shell);
    shell.onParsed(IPCSerializer::MessageTypes(type), id, value);
    QCOMPARE(recorder.lines, expected.isEmpty() ? QStringList() : QStringList(expected));
}

void tst_FetcherShell::serverKeyMessages_data()
{
    QTest::addColumn<QString>("pinned");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("error");

    const QString mismatch = KnownSystemKeys::mismatchText("keyed.example", keyA, keyB);
    QTest::newRow("first log-in") << "" << "Server key: " + keyA << keyA << "";
    QTest::newRow("pinned key seen") << keyA << "Server key: " + keyA << "" << "";
    QTest::newRow("pinned key refused") << keyA << "Server key: " + keyB << "" << mismatch;
    QTest::newRow("63 digits") << "" << "Server key: " + keyA.left(63) << "" << "";
    QTest::newRow("capitals") << "" << "Server key: " + keyA.toUpper() << "" << "";
    QTest::newRow("text after the key") << "" << "Server key: " + keyA + " x" << "" << "";
    QTest::newRow("other verbose text") << "" << "CVDB status: Authenticated" << "" << "";
}

// The fetcher names the key of the server it logged in to, or that it refused.
void tst_FetcherShell::serverKeyMessages()
{
    QFETCH(QString, pinned);
    QFETCH(QString, text);
    QFETCH(QString, remembered);
    QFETCH(QString, error);
    QFile::remove(KnownSystemKeys::filePath());

    FetcherShell shell;
    shell.server = QStringLiteral("keyed.example");
    shell.serverKey = pinned;
    ShellRecorder recorder(&shell);
    shell.onParsed(IPCSerializer::MessageTypeVerbose, -1, text);
    QStringList expected{ "verbose -1 " + text };
    if (!error.isEmpty())
        expected << "error -1 " + error;
    QCOMPARE(recorder.lines, expected);
    QCOMPARE(KnownSystemKeys::fingerprint("keyed.example"), remembered);
}

// Each rows message names one batch; the task shows the rows written so far.
void tst_FetcherShell::rowsAddUpPerTask()
{
    FetcherShell shell;
    ShellRecorder recorder(&shell);
    shell.onParsed(IPCSerializer::MessageTypeRows, 4, QVariant(10));
    shell.onParsed(IPCSerializer::MessageTypeRows, 4, QVariant(10));
    shell.onParsed(IPCSerializer::MessageTypeRows, 2, QVariant(5));
    shell.onParsed(IPCSerializer::MessageTypeRows, 4, QVariant(280));
    shell.onParsed(IPCSerializer::MessageTypeRows, 2, QVariant(2147483647));
    QCOMPARE(recorder.lines, QStringList({ "taskStatus 5 4 10", "taskStatus 5 4 20",
                                           "taskStatus 5 2 5", "taskStatus 5 4 300",
                                           "taskStatus 5 2 2147483647" }));
}

void tst_FetcherShell::processEnd_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("code 0 crash")
        << 0 << int(QProcess::CrashExit)
        << QStringList{ "errorCritical -1 Fetcher exited with code 0 and status: crash exit.",
                        "status 8", "finished 8" };
    QTest::newRow("code 3 normal")
        << 3 << int(QProcess::NormalExit)
        << QStringList{ "errorCritical -1 Fetcher exited with code 3 and status: normal exit.",
                        "status 8", "finished 8" };
    QTest::newRow("code 0 normal") << 0 << int(QProcess::NormalExit)
                                   << QStringList{ "status 9", "finished 9" };
}

void tst_FetcherShell::processEnd()
{
    QFETCH(int, exitCode);
    QFETCH(int, exitStatus);
    QFETCH(QStringList, expected);
    FetcherShell shell;
    ShellRecorder recorder(&shell);
    shell.onFinished(exitCode, QProcess::ExitStatus(exitStatus));
    QCOMPARE(recorder.lines, expected);
}

void tst_FetcherShell::processErrors_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    QTest::newRow("FailedToStart") << int(QProcess::FailedToStart) << "Failed to start.";
    QTest::newRow("Crashed") << int(QProcess::Crashed) << "Crashed.";
    QTest::newRow("Timedout") << int(QProcess::Timedout) << "Timedout.";
    QTest::newRow("ReadError") << int(QProcess::ReadError) << "Read error.";
    QTest::newRow("WriteError") << int(QProcess::WriteError) << "Write error.";
    QTest::newRow("UnknownError") << int(QProcess::UnknownError) << "Unknown error.";
    QTest::newRow("value 42") << 42 << "";
}

void tst_FetcherShell::processErrors()
{
    QFETCH(int, error);
    QFETCH(QString, text);
    FetcherShell shell;
    ShellRecorder recorder(&shell);
    shell.onError(QProcess::ProcessError(error));
    QCOMPARE(recorder.lines, QStringList({ "error -1 Fetcher error: " + text }));
    QCOMPARE(shell.status(), FetchStatusNotStarted);

    recorder.lines.clear();
    shell.onCriticalError(QProcess::ProcessError(error));
    QCOMPARE(recorder.lines,
             QStringList({ "status 8", "errorCritical -1 Fetcher critical error: " + text }));

    // A clean end after a read, write or time-out error still finishes the run.
    recorder.lines.clear();
    shell.onFinished(0, QProcess::NormalExit);
    QCOMPARE(recorder.lines, QStringList({ "status 9", "finished 9" }));
}

void tst_FetcherShell::parseErrors_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("expected");
    QTest::newRow("line and column") << 3 << 14 << "Internal parse error: %1 on line 3, column 14.";
    QTest::newRow("no column") << 3 << -1 << "Internal parse error: %1 on line 3.";
    QTest::newRow("no line") << -1 << 14 << "Internal parse error: %1";
}

void tst_FetcherShell::parseErrors()
{
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, expected);
    FetcherShell shell;
    ShellRecorder recorder(&shell);
    const QString text = QStringLiteral("IPCParser: Error: Unexpected text: \"%2\"");
    shell.onParseError(text, line, column);
    QCOMPARE(recorder.lines, QStringList({ "error -1 " + expected.arg(text) }));
}

void tst_FetcherShell::statusChangesAreAnnouncedOnce()
{
    FetcherShell shell;
    ShellRecorder recorder(&shell);
    shell.setStatus(FetchStatusNotStarted);
    QCOMPARE(recorder.lines, QStringList());
    shell.setStatus(FetchStatusAborted);
    shell.setStatus(FetchStatusAborted);
    QCOMPARE(recorder.lines, QStringList({ "status 8" }));
}

void tst_FetcherShell::stopWithoutProcessChangesNothing()
{
    FetcherShell shell;
    ShellRecorder recorder(&shell);
    shell.stop();
    QCoreApplication::processEvents();
    QCOMPARE(recorder.lines, QStringList());
    QCOMPARE(shell.status(), FetchStatusNotStarted);
    QCOMPARE(shell.pid(), qint64(0));
}

void tst_FetcherShell::passwordsGoThroughStandardInput_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("outputPassword");
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("both") << "s3cret word" << "db s3cret" << QByteArray("s3cret word\ndb s3cret\n");
    QTest::newRow("log-in only") << "s3cret" << "" << QByteArray("s3cret\n");
    QTest::newRow("output only") << "" << "db s3cret" << QByteArray("db s3cret\n");
    QTest::newRow("none") << "" << "" << QByteArray();
}

void tst_FetcherShell::passwordsGoThroughStandardInput()
{
    QFETCH(QString, password);
    QFETCH(QString, outputPassword);
    QFETCH(QByteArray, input);
    FakeRun fake(FakeFetchers::recorder());
    QVERIFY(fake.scriptWritten);
    fake.shell.interactive = 0;
    fake.shell.user = QStringLiteral("tester");
    fake.shell.password = password;
    fake.shell.outputPassword = outputPassword;
    QVERIFY(fake.run());

    QCOMPARE(fake.recorder.lines, QStringList({ "status 9", "finished 9" }));
    QCOMPARE(fake.fakes.read("stdin"), input);
    const QByteArray args = fake.fakes.read("args");
    QVERIFY2(password.isEmpty() || !args.contains(password.toUtf8()), args.constData());
    QVERIFY2(outputPassword.isEmpty() || !args.contains(outputPassword.toUtf8()),
             args.constData());
    QCOMPARE(args.contains("--password=-\n"), !password.isEmpty());
    QCOMPARE(args.contains("--output-password=-\n"), !outputPassword.isEmpty());
    QVERIFY(fake.shell.pid() > 0);
}

void tst_FetcherShell::rememberedKeyIsPinned_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("option");
    QTest::newRow("remembered") << "keyed.example" << "--server-key=" + keyA;
    QTest::newRow("address in capitals") << "KEYED.example" << "--server-key=" + keyA;
    QTest::newRow("not remembered") << "other.example" << "";
}

void tst_FetcherShell::rememberedKeyIsPinned()
{
    QFETCH(QString, server);
    QFETCH(QString, option);
    QFile::remove(KnownSystemKeys::filePath());
    QCOMPARE(KnownSystemKeys::remember("keyed.example", keyA), KnownSystemKeys::Remembered);
    FakeRun fake(FakeFetchers::recorder());
    QVERIFY(fake.scriptWritten);
    fake.shell.server = server;
    QVERIFY(fake.run());
    const QByteArray args = fake.fakes.read("args");
    QCOMPARE(args.contains("--server-key="), !option.isEmpty());
    if (!option.isEmpty())
        QVERIFY2(args.contains(option.toLatin1() + '\n'), args.constData());
}

// Keys that cannot be read cannot be checked: no fetcher is started to log in, and the shell
// ends as one that could not be started, with an error naming the file.
void tst_FetcherShell::unusableKeysStartNoFetcher()
{
    QFile::remove(KnownSystemKeys::filePath());
    QVERIFY(QDir().mkpath(QFileInfo(KnownSystemKeys::filePath()).path()));
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), KnownSystemKeys::filePath()));
    FakeRun fake(FakeFetchers::recorder());
    QVERIFY(fake.scriptWritten);
    fake.shell.server = QStringLiteral("keyed.example");
    fake.shell.start();
    QFile::remove(KnownSystemKeys::filePath());
    QCOMPARE(fake.recorder.lines,
             QStringList({ "status 8",
                           "errorCritical -1 "
                               + KnownSystemKeys::unusableText("keyed.example",
                                                               "is a symbolic link") }));
    QCOMPARE(fake.shell.pid(), qint64(0));
    QCOMPARE(fake.shell.serverKey, QString());
    QCOMPARE(fake.fakes.read("args"), QByteArray());
}

void tst_FetcherShell::exitCodeAborts()
{
    FakeRun fake("exit 3");
    QVERIFY(fake.scriptWritten);
    QVERIFY(fake.run());
    QCOMPARE(fake.recorder.lines,
             QStringList({ "errorCritical -1 Fetcher exited with code 3 and status: normal exit.",
                           "status 8", "finished 8" }));
}

void tst_FetcherShell::crashAborts()
{
    FakeRun fake("kill -SEGV $$");
    QVERIFY(fake.scriptWritten);
    QVERIFY(fake.run());
    const QStringList &lines = fake.recorder.lines;
    QCOMPARE(lines.value(0), QStringLiteral("status 8"));
    QCOMPARE(lines.value(1), QStringLiteral("errorCritical -1 Fetcher critical error: Crashed."));
    QVERIFY2(lines.value(2).startsWith("errorCritical -1 Fetcher exited with code "),
             qPrintable(lines.join('\n')));
    QVERIFY(lines.value(2).endsWith(" and status: crash exit."));
    QCOMPARE(lines.mid(3), QStringList({ "finished 8" }));
}

void tst_FetcherShell::missingProgramAbortsWithoutFinished()
{
    QTemporaryDir empty;
    FetcherShell::setProgramDirectory(empty.path());
    FetcherShell shell;
    ShellRecorder recorder(&shell);
    QSignalSpy critical(&shell, &FetcherShell::errorCritical);
    shell.start();
    QVERIFY(critical.count() > 0 || critical.wait(eventTimeout));
    QCoreApplication::processEvents();
    QCOMPARE(recorder.lines, QStringList({ "status 8",
                                           "errorCritical -1 Fetcher critical error: Failed to "
                                           "start." }));
    QCOMPARE(shell.status(), FetchStatusAborted);
    QCOMPARE(shell.pid(), qint64(0));
}

void tst_FetcherShell::streamInPiecesAndStandardErrorPassedThrough()
{
    FakeRun fake("printf '<?xml version=\"1.0\"?><cvipc version=\"1.1\"><progress id=\"2\" "
                 "min=\"0\" va'\n"
                 "printf 'fetcher says hi\\n' >&2\n"
                 "sleep 0.2\n"
                 "printf 'lue=\"7\" max=\"10\"/><rows id=\"2\" value=\"3\"/></cvipc>'\n");
    QVERIFY(fake.scriptWritten);
    StderrCapture capture;
    const bool ended = fake.run();
    const QByteArray errors = capture.text();
    QVERIFY(ended);
    QCOMPARE(fake.recorder.lines, QStringList({ "taskStatus 1 2 0/7/10", "taskStatus 5 2 3",
                                                "status 9", "finished 9" }));
    QVERIFY2(errors.contains("fetcher says hi\n"), errors.constData());
}

void tst_FetcherShell::stopEndsRunningFetcherAsCrash()
{
    FakeRun fake("printf '<?xml version=\"1.0\"?><cvipc version=\"1.1\">'\n"
                 "exec sleep 600");
    QVERIFY(fake.scriptWritten);
    fake.shell.start();
    QTRY_VERIFY_WITH_TIMEOUT(fake.shell.pid() > 0, eventTimeout);
    fake.shell.stop();
    QTRY_VERIFY_WITH_TIMEOUT(fake.recorder.ended, eventTimeout);
    QCOMPARE(fake.recorder.lines.value(1),
             QStringLiteral("errorCritical -1 Fetcher critical error: Crashed."));
    QCOMPARE(fake.recorder.lines.last(), QStringLiteral("finished 8"));
}

// The fetcher's first messages can be read in the same turn of the event loop as the news
// that it runs, so its pid is known before any event is processed, and kept after its end.
void tst_FetcherShell::pidIsKnownOnceStarted()
{
    FakeRun fake("echo $$ > \"$(dirname \"$0\")/pid\"");
    QVERIFY(fake.scriptWritten);
    fake.shell.start();
    const qint64 pid = fake.shell.pid();
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(fake.recorder.ended, eventTimeout);
    QCOMPARE(fake.recorder.lines, QStringList({ "status 9", "finished 9" }));
    QCOMPARE(fake.fakes.read("pid").trimmed(), QByteArray::number(pid));
    QCOMPARE(fake.shell.pid(), pid);
}

// Until its exec the child is a copy of the program, with the program's own signal handlers:
// a stop at once after the start must reach the fetcher, not tell the program that it is to end.
void tst_FetcherShell::stopBeforeTheFetcherRuns()
{
    CV::TerminationSignals termination({ SIGTERM });
    QVERIFY(termination.isWatching());
    QSignalSpy received(&termination, &CV::TerminationSignals::received);
    FakeRun fake("exec sleep 600");
    QVERIFY(fake.scriptWritten);
    fake.shell.start();
    fake.shell.stop();
    QVERIFY(fake.shell.stopRequested());
    QTRY_VERIFY_WITH_TIMEOUT(fake.recorder.ended, eventTimeout);
    QCOMPARE(fake.recorder.lines.value(1),
             QStringLiteral("errorCritical -1 Fetcher critical error: Crashed."));
    QCOMPARE(fake.recorder.lines.last(), QStringLiteral("finished 8"));
    QCOMPARE(received.count(), 0);
}

void tst_FetcherShell::setUpRealFetcher(FetcherShell &shell, const QString &password)
{
    FetcherShell::setProgramDirectory(binDir());
    shell.protocolMajor = 15;
    shell.protocolMinor = 1;
    shell.interactive = 0;
    shell.server = QLatin1String(serverAddress);
    shell.user = QLatin1String(serverUser);
    shell.password = password;
    shell.input = dataFile("two_sources.xml");
    static int runs = 0;
    shell.output = work.filePath(QStringLiteral("run-%1.sqlite").arg(++runs));
}

void tst_FetcherShell::realFetcherFillsTasks()
{
    FetcherShell shell;
    setUpRealFetcher(shell, QLatin1String(serverPassword));
    ShellRecorder recorder(&shell);

    // The command line as the system shows it, read as soon as the fetcher runs (its stream
    // may only arrive when it ends).
    QByteArray commandLine;
    shell.start();
    QProcess *process = shell.findChild<QProcess *>();
    QVERIFY(process);
    connect(process, &QProcess::started, this, [&] {
        commandLine = commandLineOf(process->processId());
    });
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended, eventTimeout);

    QCOMPARE(recorder.lines.mid(recorder.lines.size() - 2),
             QStringList({ "status 9", "finished 9" }));
    QCOMPARE(shell.status(), FetchStatusFinished);
    QVERIFY2(!commandLine.isEmpty(), "no command line read from /proc");
    QVERIFY2(!commandLine.contains(serverPassword), commandLine.constData());
    QVERIFY(commandLine.contains(QByteArray("--password=-") + '\0'));
    const QStringList processArguments = shell.findChild<QProcess *>()->arguments();
    QVERIFY(processArguments.contains(QStringLiteral("--password=-")));
    QVERIFY(!processArguments.join(' ').contains(serverPassword));

    // The fetcher created tasks below both sources and reported their ends.
    const QStringList created = recorder.starting(QStringLiteral("taskCreate "));
    QVERIFY(!created.filter(QRegularExpression("^taskCreate \\d+ 1$")).isEmpty());
    QVERIFY(!created.filter(QRegularExpression("^taskCreate \\d+ 2$")).isEmpty());
    QVERIFY(recorder.lines.contains(QStringLiteral("taskStatus 1 1 0/100/100")));
    QVERIFY(recorder.lines.contains(QStringLiteral("taskStatus 2 1 Done")));
    QVERIFY(recorder.lines.contains(QStringLiteral("taskStatus 2 2 Done")));
    QVERIFY(!recorder.starting(QStringLiteral("taskStatus 5 ")).isEmpty());
    QVERIFY(recorder.lines.contains(
        QStringLiteral("verbose -1 Corvane Data Fetcher 15.1 for Tallyscope 1.2v15")));
    QCOMPARE(recorder.starting(QStringLiteral("error")), QStringList());

    // The fetcher named the key it logged in with, and the shell remembered it.
    QVERIFY(recorder.lines.contains("verbose -1 Server key: " + server->fingerprint()));
    QCOMPARE(KnownSystemKeys::fingerprint(QLatin1String(serverAddress)), server->fingerprint());
}

void tst_FetcherShell::realFetcherWithWrongPasswordAborts()
{
    FetcherShell shell;
    setUpRealFetcher(shell, QStringLiteral("wrong"));
    ShellRecorder recorder(&shell);
    shell.start();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended, eventTimeout);

    QCOMPARE(recorder.starting(QStringLiteral("error")),
             QStringList({ "error -1 CVDB connection error: Authentication Failed",
                           "errorCritical -1 Fetcher exited with code 1 and status: normal "
                           "exit." }));
    QCOMPARE(recorder.lines.mid(recorder.lines.size() - 2),
             QStringList({ "status 8", "finished 8" }));
}

QTEST_GUILESS_MAIN(tst_FetcherShell)
#include "tst_fetchershell.moc"
