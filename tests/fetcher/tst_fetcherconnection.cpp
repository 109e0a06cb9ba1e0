// The fetcher programs against servers whose connection surprises them: notices that come in
// one read with further replies, a session detached or destroyed by the server, a connection
// closed at each frame of a run, a flood of replies ended by a signal or by a stream without
// reader, no server address, and the short forms of the older protocols. cvdb-testserver plays
// each part through its --scenario list, on 127.0.0.53 to 127.0.0.57; a slow server for the
// stream as a reader sees it and for a hang-up on 127.0.0.75 and 127.0.0.76; a plain one for a
// stream that cannot be written on 127.0.0.77.
#include "fetcherrun.h"
#include "privatemount.h"
#include "testserverprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

const char noticeAddress[] = "127.0.0.53";
const char sessionAddress[] = "127.0.0.54";
const char closingAddress[] = "127.0.0.55";
const char floodAddress[] = "127.0.0.56";
const char shortFormsAddress[] = "127.0.0.57";
const char slowAddress[] = "127.0.0.75";
const char hangUpAddress[] = "127.0.0.76";
const char unwritableAddress[] = "127.0.0.77";
const int runLimitMs = 120000;
// How long a signalled fetcher may take to end; far more than it needs, far less than a
// flood of a million records takes to read.
const int signalLimitMs = 10000;

// The frame lines of a frame log, "0x10101 SESSION_NEW" and so on, in the order received.
QStringList receivedFrames(const QString &frameLog)
{
    QFile file(frameLog);
    QStringList frames;
    if (!file.open(QIODevice::ReadOnly))
        return frames;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const int at = line.indexOf(" frame ");
        if (at >= 0)
            frames << QString::fromLatin1(line.mid(at + 7).split(' ').mid(0, 2).join(' '));
    }
    return frames;
}

bool frameLogSaysClosed(const QString &frameLog)
{
    QFile file(frameLog);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(" closed\n");
}

// A program whose standard output is the given descriptor rather than the process's channel.
class ProcessWritingTo : public QProcess
{
public:
    explicit ProcessWritingTo(int output) : m_output(output) {}

protected:
    void setupChildProcess() override { ::dup2(m_output, STDOUT_FILENO); }

private:
    const int m_output;
};

// An element of the stream and the read of the pipe that completed it (0 for the first).
struct Arrival
{
    QString name;
    QXmlStreamAttributes attributes;
    int read = 0;
};

// Reads a running program's standard output as it comes, the way Tallyscope does, and tells
// after which read each message of the stream was whole.
QList<Arrival> readAsItArrives(QProcess &process, int limitMs)
{
    QList<Arrival> arrivals;
    QByteArray stream;
    QElapsedTimer clock;
    clock.start();
    int reads = 0;
    while (process.state() != QProcess::NotRunning && !clock.hasExpired(limitMs)) {
        if (!process.waitForReadyRead(100))
            continue;
        stream += process.readAllStandardOutput();
        QXmlStreamReader xml(stream);
        int seen = 0;
        while (xml.readNext() != QXmlStreamReader::Invalid && !xml.atEnd()) {
            if (xml.tokenType() != QXmlStreamReader::StartElement
                || xml.name() == QLatin1String("cvipc"))
                continue;
            if (++seen > arrivals.size())
                arrivals << Arrival { xml.name().toString(), xml.attributes(), reads };
        }
        ++reads;
    }
    return arrivals;
}

// The read that completed the first element of the name whose attribute has the value.
int firstArrival(const QList<Arrival> &arrivals, const QString &name, const char *attribute,
                 const QString &value)
{
    for (const Arrival &arrival : arrivals) {
        if (arrival.name == name && arrival.attributes.value(QLatin1String(attribute)) == value)
            return arrival.read;
    }
    return -1;
}

QString errorsOf(const FetcherRun &run)
{
    return run.texts(QStringLiteral("error")).join(QLatin1Char('\n')) + QLatin1Char('\n')
            + QString::fromLocal8Bit(run.err);
}

} // namespace

class tst_FetcherConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void noticeAndLogInReplyInOneRead();
    void detachedSessionStartsNothingMore();
    void destroyedSessionEndsTheRun();
    void noServerAddress();
    void closedAtEveryFrame_data();
    void closedAtEveryFrame();
    void signalEndsAFlood_data();
    void signalEndsAFlood();
    void streamWithoutReaderEndsTheRun();
    void streamReachesThePipeAsWritten();
    void unwritableStreamEndsTheRun_data();
    void unwritableStreamEndsTheRun();
    void hangUp_data();
    void hangUp();
    void olderShortFormsAreNoErrors_data();
    void olderShortFormsAreNoErrors();

private:
    QStringList arguments(const QString &address, const QString &database,
                          const char *sources) const;

    QTemporaryDir dir;
};

void tst_FetcherConnection::initTestCase()
{
    QVERIFY(dir.isValid());
    // The fetchers' parse-error reports are debug messages: let them through.
    qputenv("QT_LOGGING_RULES", "*.debug=true");
}

QStringList tst_FetcherConnection::arguments(const QString &address, const QString &database,
                                             const char *sources) const
{
    return sqliteRunArguments(address, dir.filePath(database))
           << QStringLiteral("--input=") + sharedFixture(sources);
}

void tst_FetcherConnection::noticeAndLogInReplyInOneRead()
{
    // The system information, a restarting notice and the log-in reply arrive together: the
    // reply behind the notice is handled without waiting for more from the server.
    TestServerProcess server { QLatin1String(noticeAddress) };
    QVERIFY2(server.start({ QStringLiteral("--seed=7"), QStringLiteral("--scenario=login-notice") }),
             qPrintable(server.errorString()));
    const FetcherRun run = runFetcherProgram(
        "fetcher151", arguments(QLatin1String(noticeAddress), "notice.sqlite", "small_run.xml"),
        runLimitMs);
    QVERIFY2(server.stop(), qPrintable(server.errorString()));

    QVERIFY2(run.exitCode == 0, qPrintable(errorsOf(run)));
    verifyRunEndedWell(run, 2);
    QCOMPARE(run.texts(QStringLiteral("warning")),
             QStringList { QStringLiteral("System restart, reason: Scheduled restart") });
}

void tst_FetcherConnection::detachedSessionStartsNothingMore()
{
    // The detach fails the run while the transaction is being begun; the session's new
    // transaction must not lead to field requests, sources or statistics commands.
    const QString frameLog = dir.filePath(QStringLiteral("detached.log"));
    TestServerProcess server { QLatin1String(sessionAddress) };
    QVERIFY2(server.start({ QStringLiteral("--seed=7"),
                            QStringLiteral("--scenario=session-detached"),
                            QStringLiteral("--frame-log=") + frameLog }),
             qPrintable(server.errorString()));
    const FetcherRun run = runFetcherProgram(
        "fetcher151", arguments(QLatin1String(sessionAddress), "detached.sqlite",
                                "small_run.xml"),
        runLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(frameLogSaysClosed(frameLog), runLimitMs);
    QVERIFY2(server.stop(), qPrintable(server.errorString()));

    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.xmlError.isEmpty(), qPrintable(run.xmlError));
    QCOMPARE(run.texts(QStringLiteral("error")),
             QStringList { QStringLiteral("Server command 0 failed: Session detached") });
    const QStringList frames = receivedFrames(frameLog);
    QCOMPARE(frames.filter(QStringLiteral("TRANSACTION_BEGIN")).size(), 1);
    QVERIFY2(frames.filter(QStringLiteral("0x19a")).isEmpty(),
             qPrintable(frames.join(QLatin1Char('\n'))));
}

void tst_FetcherConnection::destroyedSessionEndsTheRun()
{
    // Without a session nothing can answer the run: it ends at once, not after the idle
    // limit (given here, so that a run that waits for it still ends).
    TestServerProcess server { QLatin1String(sessionAddress) };
    QVERIFY2(server.start({ QStringLiteral("--seed=7"),
                            QStringLiteral("--scenario=session-destroyed") }),
             qPrintable(server.errorString()));
    const FetcherRun run = runFetcherProgram(
        "fetcher151",
        arguments(QLatin1String(sessionAddress), "destroyed.sqlite", "small_run.xml")
            << QStringLiteral("--idle-timeout=30"),
        runLimitMs);
    QVERIFY2(server.stop(), qPrintable(server.errorString()));

    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.xmlError.isEmpty(), qPrintable(run.xmlError));
    // Session ids count from 1001 on a fresh server.
    QCOMPARE(run.texts(QStringLiteral("error")),
             QStringList { QStringLiteral("The server destroyed session 1001: "
                                          "Session destroyed") });
}

void tst_FetcherConnection::noServerAddress()
{
    // Nothing to connect to: no server is needed. The attempt is made all the same, and its
    // own failure follows the missing address in the stream.
    QStringList options = arguments(QString(), "noserver.sqlite", "small_run.xml");
    options.removeFirst(); // --server=
    const FetcherRun run = runFetcherProgram("fetcher151", options, runLimitMs);

    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.xmlError.isEmpty(), qPrintable(run.xmlError));
    const QStringList errors = run.texts(QStringLiteral("error"));
    QCOMPARE(errors.size(), 2);
    QCOMPARE(errors.first(), QStringLiteral("No server address/hostname supplied."));
    QVERIFY2(errors.last().startsWith(QStringLiteral("CVDB connection error: ")),
             qPrintable(errors.last()));
}

void tst_FetcherConnection::closedAtEveryFrame_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("protocol");

    QTest::newRow("fetcher151") << "fetcher151" << "15.1";
    QTest::newRow("fetcher150") << "fetcher150" << "15.0";
    QTest::newRow("fetcher141") << "fetcher141" << "14.1";
    QTest::newRow("fetcher140") << "fetcher140" << "14.0";
    QTest::newRow("fetcher131") << "fetcher131" << "13.1";
    QTest::newRow("fetcher130") << "fetcher130" << "13.0";
}

void tst_FetcherConnection::closedAtEveryFrame()
{
    QFETCH(QString, program);
    QFETCH(QString, protocol);

    const QByteArray name = program.toLatin1();
    const QString protocolOption = QStringLiteral("--protocol=") + protocol;
    // A whole run first, to know its frames.
    const QString frameLog = dir.filePath(program + QStringLiteral("-whole.log"));
    QStringList whole;
    {
        TestServerProcess server { QLatin1String(closingAddress) };
        QVERIFY2(server.start({ QStringLiteral("--seed=7"), protocolOption,
                                QStringLiteral("--frame-log=") + frameLog }),
                 qPrintable(server.errorString()));
        const FetcherRun run = runFetcherProgram(
            name.constData(),
            arguments(QLatin1String(closingAddress), program + QStringLiteral("-whole.sqlite"),
                      "small_run.xml"),
            runLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(frameLogSaysClosed(frameLog), runLimitMs);
        QVERIFY2(server.stop(), qPrintable(server.errorString()));
        verifyRunEndedWell(run, 2);
        whole = receivedFrames(frameLog);
        // Log-in, session, transaction, version, field definitions, two lists.
        QVERIFY2(whole.size() >= 9, qPrintable(whole.join(QLatin1Char('\n'))));
    }

    // The connection closes when the N-th frame arrives, unanswered (close-after), or once it
    // is answered (close-after-answer), so that the fetcher also finds it closed while it
    // sends. Either way the run cannot finish, unless that frame is the end of a session that
    // the fetcher closes as it ends, or the answer to the last request of the run.
    const int frames = whole.size();
    const bool endsWithDestroy = whole.last().contains(QLatin1String("SESSION_DESTROY"));
    for (int closeAt = 1; closeAt <= frames; ++closeAt) {
        for (const char *scenario : { "close-after", "close-after-answer" }) {
            const bool answered = scenario == QLatin1String("close-after-answer");
            if (answered && closeAt >= frames - (endsWithDestroy ? 1 : 0))
                continue;
            const QString at = QStringLiteral("%1=%2").arg(QLatin1String(scenario)).arg(closeAt);
            TestServerProcess server { QLatin1String(closingAddress) };
            QVERIFY2(server.start({ QStringLiteral("--seed=7"), protocolOption,
                                    QStringLiteral("--scenario=") + at }),
                     qPrintable(server.errorString()));
            const FetcherRun run = runFetcherProgram(
                name.constData(),
                arguments(QLatin1String(closingAddress),
                          program + QStringLiteral("-closed.sqlite"), "small_run.xml"),
                runLimitMs);
            QVERIFY2(server.stop(), qPrintable(server.errorString()));

            QVERIFY2(run.exitStatus == QProcess::NormalExit, qPrintable(at + errorsOf(run)));
            QVERIFY2(!run.err.contains("Sanitizer"), qPrintable(at + errorsOf(run)));
            QVERIFY2(run.xmlError.isEmpty(), qPrintable(at + QLatin1Char(' ') + run.xmlError));
            if (closeAt == frames && endsWithDestroy) {
                QVERIFY2(run.exitCode == 0, qPrintable(at + errorsOf(run)));
                continue;
            }
            QVERIFY2(run.exitCode == 1, qPrintable(at + errorsOf(run)));
            QVERIFY2(!run.texts(QStringLiteral("error"))
                          .filter(QRegularExpression(
                              QStringLiteral("^CVDB connection error: Disconnected from ")))
                          .isEmpty(),
                     qPrintable(at + errorsOf(run)));
        }
    }
}

void tst_FetcherConnection::signalEndsAFlood_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("error");

    QTest::newRow("SIGTERM") << int(SIGTERM) << "Terminated by SIGTERM.";
    QTest::newRow("SIGINT") << int(SIGINT) << "Terminated by SIGINT.";
    QTest::newRow("SIGHUP") << int(SIGHUP) << "Terminated by SIGHUP.";
}

void tst_FetcherConnection::signalEndsAFlood()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, error);

    // A million records, sent as fast as the fetcher takes them.
    const QString frameLog = dir.filePath(QStringLiteral("flood.log"));
    TestServerProcess server { QLatin1String(floodAddress) };
    QVERIFY2(server.start({ QStringLiteral("--seed=7"), QStringLiteral("--model-scale=1000000"),
                            QStringLiteral("--frame-log=") + frameLog }),
             qPrintable(server.errorString()));
    // Without --async every reply is written through to the file, so the server stays ahead.
    QProcess fetcher;
    fetcher.start(QDir(qEnvironmentVariable("CV_BIN_DIR")).filePath(QStringLiteral("fetcher151")),
                  loginArguments(QLatin1String(floodAddress))
                      << QStringLiteral("--batch") << QStringLiteral("--output-type=sqlite")
                      << QStringLiteral("--output=") + dir.filePath(QStringLiteral("flood.sqlite"))
                      << QStringLiteral("--input=") + sharedFixture("bulk_list.xml"));
    QVERIFY2(fetcher.waitForStarted(runLimitMs), qPrintable(fetcher.errorString()));
    // The signal comes once the list has been asked for and its records are arriving.
    QTRY_VERIFY_WITH_TIMEOUT(!receivedFrames(frameLog).filter(QStringLiteral("0x19a02")).isEmpty(),
                             runLimitMs);
    QTest::qWait(500);
    QCOMPARE(fetcher.state(), QProcess::Running);
    ::kill(pid_t(fetcher.processId()), signalNumber);
    const bool ended = fetcher.waitForFinished(signalLimitMs);
    if (!ended)
        fetcher.kill();
    fetcher.waitForFinished(runLimitMs);
    QVERIFY2(server.stop(), qPrintable(server.errorString()));
    QVERIFY2(ended, "the fetcher was still reading the flood");

    QCOMPARE(fetcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(fetcher.exitCode(), 1);
    QStringList errors;
    QXmlStreamReader xml(fetcher.readAllStandardOutput());
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("error"))
            errors << xml.attributes().value(QLatin1String("text")).toString();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY2(errors.contains(error), qPrintable(errors.join(QLatin1Char('\n'))));
}

// Standard output is a pipe whose reader has gone, as when the program that started the
// fetcher has ended: the run ends as on SIGTERM instead of reading a flood into its database.
// A reader on a pipe gets each message when the fetcher writes it: against a server whose
// every reply leaves late, the banner comes while the log-in waits for its answer, and a
// source's first progress before the source is done.
void tst_FetcherConnection::streamReachesThePipeAsWritten()
{
    TestServerProcess server { QLatin1String(slowAddress) };
    QVERIFY2(server.start({ QStringLiteral("--seed=7"), QStringLiteral("--scenario=delay=1000") }),
             qPrintable(server.errorString()));
    QProcess fetcher;
    fetcher.start(fetcherProgram("fetcher151"),
                  arguments(QLatin1String(slowAddress), "slow.sqlite", "small_run.xml"));
    QVERIFY2(fetcher.waitForStarted(runLimitMs), qPrintable(fetcher.errorString()));
    const QList<Arrival> arrivals = readAsItArrives(fetcher, runLimitMs);
    QCOMPARE(fetcher.state(), QProcess::NotRunning);
    QVERIFY2(server.stop(), qPrintable(server.errorString()));
    QCOMPARE(fetcher.exitCode(), 0);

    const int banner = firstArrival(arrivals, QStringLiteral("verbose"), "id",
                                    QStringLiteral("-1"));
    const int request = firstArrival(arrivals, QStringLiteral("taskcreate"), "parentid",
                                     QStringLiteral("1"));
    int done = -1;
    for (const Arrival &arrival : arrivals) {
        if (arrival.name == QLatin1String("text") && arrival.attributes.value("id") == "1"
            && arrival.attributes.value("value") == QLatin1String("Done"))
            done = arrival.read;
    }
    QVERIFY2(banner == 0 && request > banner && done > request,
             qPrintable(QStringLiteral("banner in read %1, the first request of source 1 in "
                                       "read %2, its end in read %3")
                            .arg(banner).arg(request).arg(done)));
}

void tst_FetcherConnection::unwritableStreamEndsTheRun_data()
{
    QTest::addColumn<bool>("fillsDuringTheRun");
    QTest::addColumn<bool>("interactive");
    QTest::newRow("/dev/full") << false << false;
    QTest::newRow("/dev/full, interactive") << false << true;
    // A file system of 16 KiB takes about half of the stream, the first sources done.
    QTest::newRow("a disk that fills during the run") << true << false;
}

// Standard output takes no more of the stream: the run ends 1, saying why on standard error,
// since its reports of failed sources would be lost. One whose stream fails at once does not
// start; one whose stream fails later keeps its run database as written, whole.
void tst_FetcherConnection::unwritableStreamEndsTheRun()
{
    QFETCH(bool, fillsDuringTheRun);
    QFETCH(bool, interactive);
    const QString name = QStringLiteral("unwritable-%1-%2.sqlite")
                             .arg(fillsDuringTheRun)
                             .arg(interactive);
    const QString database = dir.filePath(name);
    QStringList command = arguments(QLatin1String(unwritableAddress), name, "sources_kinds.xml");
    if (interactive)
        command.removeAll(QStringLiteral("--batch"));
    command.prepend(fetcherProgram("fetcher151"));
    QProcess fetcher;
    if (fillsDuringTheRun) {
        if (!canMountPrivately())
            QSKIP("a tmpfs cannot be mounted here (the test needs root outside a chroot)");
        const QString disk = dir.filePath(QStringLiteral("small-disk"));
        QVERIFY(QDir().mkpath(disk));
        command = privateMountArguments()
                  + QStringList { QStringLiteral("sh"), QStringLiteral("-c"),
                                  QStringLiteral("mount -t tmpfs -o size=16k tmpfs \"$0\" && "
                                                 "exec \"$@\" >\"$0/stream\""),
                                  disk }
                  + command;
        command.prepend(QStringLiteral("unshare"));
    } else {
        fetcher.setStandardOutputFile(QStringLiteral("/dev/full"));
    }
    TestServerProcess server { QLatin1String(unwritableAddress) };
    QVERIFY2(server.start({ QStringLiteral("--seed=7") }), qPrintable(server.errorString()));
    fetcher.start(command.takeFirst(), command);
    QVERIFY2(fetcher.waitForStarted(runLimitMs), qPrintable(fetcher.errorString()));
    const bool ended = fetcher.waitForFinished(runLimitMs);
    QVERIFY2(server.stop(), qPrintable(server.errorString()));
    QVERIFY(ended);

    QCOMPARE(fetcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(fetcher.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(fetcher.readAllStandardError());
    QCOMPARE(err, QStringLiteral("Critical error: Unable to write to stdout: No space left on "
                                 "device. The run is aborted.\n"));
    QCOMPARE(QFile::exists(database), fillsDuringTheRun);
    if (!fillsDuringTheRun)
        return;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(database);
        QVERIFY(db.open());
        QSqlQuery check(QStringLiteral("PRAGMA integrity_check"), db);
        QVERIFY(check.next());
        QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
        QVERIFY2(!db.tables().isEmpty(), "the run wrote no table before its stream failed");
    }
    QSqlDatabase::removeDatabase(name);
}

void tst_FetcherConnection::hangUp_data()
{
    QTest::addColumn<bool>("underNohup");
    QTest::addColumn<int>("exitCode");
    // The terminal that started it was closed.
    QTest::newRow("from a terminal") << false << 1;
    // nohup had it ignore the hang-up: the run outlives the terminal.
    QTest::newRow("under nohup") << true << 0;
}

void tst_FetcherConnection::hangUp()
{
    QFETCH(bool, underNohup);
    QFETCH(int, exitCode);
    const QString frameLog = dir.filePath(QStringLiteral("hangup-%1.log").arg(underNohup));
    TestServerProcess server { QLatin1String(hangUpAddress) };
    QVERIFY2(server.start({ QStringLiteral("--seed=7"), QStringLiteral("--scenario=delay=500"),
                            QStringLiteral("--frame-log=") + frameLog }),
             qPrintable(server.errorString()));
    QStringList command = arguments(QLatin1String(hangUpAddress),
                                    underNohup ? "hangup-nohup.sqlite" : "hangup.sqlite",
                                    "small_run.xml");
    command.prepend(fetcherProgram("fetcher151"));
    if (underNohup)
        command.prepend(QStringLiteral("nohup"));
    QProcess fetcher;
    fetcher.start(command.takeFirst(), command);
    QVERIFY2(fetcher.waitForStarted(runLimitMs), qPrintable(fetcher.errorString()));
    // Logged in, with the sources still to come.
    QTRY_VERIFY_WITH_TIMEOUT(!receivedFrames(frameLog).filter(QStringLiteral(" AUTH")).isEmpty(),
                             runLimitMs);
    ::kill(pid_t(fetcher.processId()), SIGHUP);
    const FetcherRun run = finishFetcherRun(fetcher, runLimitMs);
    QVERIFY2(server.stop(), qPrintable(server.errorString()));

    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, exitCode);
    if (exitCode == 0)
        verifyRunEndedWell(run, 2);
    else
        QVERIFY(run.texts(QStringLiteral("error")).contains(QStringLiteral("Terminated by SIGHUP.")));
}

void tst_FetcherConnection::streamWithoutReaderEndsTheRun()
{
    TestServerProcess server { QLatin1String(floodAddress) };
    QVERIFY2(server.start({ QStringLiteral("--seed=7"), QStringLiteral("--model-scale=1000000") }),
             qPrintable(server.errorString()));
    int ends[2];
    QCOMPARE(pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    ProcessWritingTo fetcher(ends[1]);
    fetcher.start(QDir(qEnvironmentVariable("CV_BIN_DIR")).filePath(QStringLiteral("fetcher151")),
                  loginArguments(QLatin1String(floodAddress))
                      << QStringLiteral("--batch") << QStringLiteral("--output-type=sqlite")
                      << QStringLiteral("--output=") + dir.filePath(QStringLiteral("r.sqlite"))
                      << QStringLiteral("--input=") + sharedFixture("bulk_list.xml"));
    const bool started = fetcher.waitForStarted(runLimitMs);
    ::close(ends[1]);
    QVERIFY2(started, qPrintable(fetcher.errorString()));
    const bool ended = fetcher.waitForFinished(signalLimitMs);
    if (!ended)
        fetcher.kill();
    fetcher.waitForFinished(runLimitMs);
    QVERIFY2(server.stop(), qPrintable(server.errorString()));
    QVERIFY2(ended, "the fetcher went on reading the flood without a reader of its stream");
    QCOMPARE(fetcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(fetcher.exitCode(), 1);
}

void tst_FetcherConnection::olderShortFormsAreNoErrors_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("versionRequests");

    // 14.0 reads the begin's data reply as its commit id; 13.x has none to read, and asks
    // for the session version on each reply of the begin.
    QTest::newRow("fetcher140") << "fetcher140" << "14.0" << "short-login,begin-data" << 1;
    QTest::newRow("fetcher131") << "fetcher131" << "13.1"
                                << "short-login,begin-data,bare-commit" << 2;
    QTest::newRow("fetcher130") << "fetcher130" << "13.0"
                                << "short-login,begin-data,bare-commit" << 2;
}

void tst_FetcherConnection::olderShortFormsAreNoErrors()
{
    QFETCH(QString, program);
    QFETCH(QString, protocol);
    QFETCH(QString, scenario);
    QFETCH(int, versionRequests);

    // A log-in reply of the ok byte and one permission word, a broadcast commit without a
    // reason text, and a begin answered by a data reply and an ok are what these protocols
    // allow: none of them is a parse error.
    const QString frameLog = dir.filePath(program + QStringLiteral("-short.log"));
    TestServerProcess server { QLatin1String(shortFormsAddress) };
    QVERIFY2(server.start({ QStringLiteral("--seed=7"), QStringLiteral("--protocol=") + protocol,
                            QStringLiteral("--scenario=") + scenario,
                            QStringLiteral("--frame-log=") + frameLog }),
             qPrintable(server.errorString()));
    const FetcherRun run = runFetcherProgram(
        program.toLatin1().constData(),
        arguments(QLatin1String(shortFormsAddress), program + QStringLiteral("-short.sqlite"),
                  "small_run.xml"),
        runLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(frameLogSaysClosed(frameLog), runLimitMs);
    QVERIFY2(server.stop(), qPrintable(server.errorString()));

    verifyRunEndedWell(run, 2);
    QVERIFY2(!run.err.contains("Error parsing CVDB message"), run.err.constData());
    QCOMPARE(receivedFrames(frameLog).filter(QStringLiteral("SESSION_VERSION")).size(),
             versionRequests);
}

QTEST_GUILESS_MAIN(tst_FetcherConnection)
#include "tst_fetcherconnection.moc"
