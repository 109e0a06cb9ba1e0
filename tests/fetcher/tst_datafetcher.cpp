/*
 * Drives a DataFetcher inside the test process against one test server that is started once for
 * the whole case, with a profile whose sources are FakeSource objects, so that the connection and
 * field loading run for real while the sources do only what their definition asks. Each test
 * builds a Run, which sends every status change into the global eventLog and every critical error
 * into Run::critical, then starts a connection with an input file from the data directory and
 * waits for a terminal status. Each Run's constructor clears eventLog, so a test compares only its
 * own events. Run::stream() destroys the fetcher and the serializer before it parses the document,
 * so it must come last in a test.
 */
#include "datafetcher.h"
#include "datasource.h"
#include "fetcherprofile15.h"
#include "fieldmapper.h"
#include "tasktracker.h"

#include "cvdbsession.h"
#include "testserverprocess.h"

#include "cv_init.h"
#include "verndal_random.h"

#include <QDomElement>
#include <QSignalSpy>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

using CVDataFetcher::DataFetcher;
using CVDataFetcher::DataSource;

namespace {

// The server started in initTestCase listens on serverAddress; scenarioAddress is taken only by
// the server that serverErrorBeforeAnySource starts and stops itself.
const char serverAddress[] = "127.0.0.50";
const char scenarioAddress[] = "127.0.0.51";
// Nothing listens here.
const char silentAddress[] = "127.0.0.52";
// Upper bound in milliseconds for every wait on the fetcher or its session; each wait returns as
// soon as its condition holds, so the limit only matters when a test fails.
const int runLimitMs = 60000;

// What happened, in order: statuses of the fetcher and the life of the fake sources.
QStringList eventLog;

// A source that finishes inside parseDefinition ("now", as a rejected source does), from the
// event loop ("later") or not at all ("never").
class FakeSource : public DataSource
{
    Q_OBJECT

public:
    // Keeps its own copy of the setup the fetcher hands in, so that finishedRun can compare its
    // pointers with the fetcher's own objects.
    FakeSource(const CVDataFetcher::SourceSetup &setup, QObject *parent)
        : DataSource(parent), setup(setup)
    {
    }

    // Any finish value other than "now" or "later", including a missing attribute, schedules
    // nothing, so such a source keeps the run in progress.
    void parseDefinition(const QDomElement &definition) override
    {
        // The name is stored first so that the "create" and "finish" lines of one source carry the
        // same name.
        name = definition.attribute(QStringLiteral("name"));
        eventLog << QStringLiteral("create ") + name;
        const QString when = definition.attribute(QStringLiteral("finish"));
        if (when == QLatin1String("now"))
            finishNow();
        else if (when == QLatin1String("later"))
            QTimer::singleShot(0, this, &FakeSource::finishNow);
    }

    // Public so that a test can read the pointers the fetcher passed in.
    const CVDataFetcher::SourceSetup setup;

private:
    // Logs before calling finish(), so that when the last source finishing moves the fetcher to
    // its final status, "finish x" comes before that status in eventLog, as in finishedRun.
    void finishNow()
    {
        eventLog << QStringLiteral("finish ") + name;
        finish();
    }

    QString name;
};

// Matches the createSource hook of FetcherProfile; the new source is parented to whatever parent
// the fetcher supplies.
DataSource *createFakeSource(const CVDataFetcher::SourceSetup &setup, QObject *parent)
{
    return new FakeSource(setup, parent);
}

// Starts from the real protocol-15 profile, built with the argument given here, and replaces only
// the source factory.
CVDataFetcher::FetcherProfile fakeProfile()
{
    CVDataFetcher::FetcherProfile profile = CVDataFetcher::fetcherProfile15(0x4080);
    profile.createSource = createFakeSource;
    return profile;
}

// waitForEnd polls this; a run counts as over once the status is aborted, finished or canceled.
bool isTerminal(FetchStatus status)
{
    return status == FetchStatusAborted || status == FetchStatusFinished
           || status == FetchStatusCanceled;
}

// QFINDTESTDATA locates the data directory, and the name is added without checking that the file
// exists, so "missing.xml" gives a path the fetcher then fails to open.
QString dataFile(const char *name)
{
    return QFINDTESTDATA("data") + QLatin1Char('/') + QLatin1String(name);
}

// One data fetcher writing into a string, as the application object would set it up.
struct Run
{
    // eventLog is global and each test compares it as a whole, so it is cleared before the new
    // fetcher can log anything. The serializer writes into document and is made before the fetcher
    // that uses it; members are destroyed in reverse order, fetcher first.
    explicit Run(const CVDataFetcher::FetcherProfile &profile = fakeProfile())
    {
        eventLog.clear();
        serializer = std::make_unique<CV::IPCSerializer>(&document);
        fetcher = std::make_unique<DataFetcher>(profile, serializer.get());
        // Statuses are logged as integers: 6 is the value reached with FetchStatusFetchingSources,
        // 9 is FetchStatusFinished and 8 FetchStatusAborted, as terminalStatusSticks shows.
        QObject::connect(fetcher.get(), &DataFetcher::statusChanged, [](FetchStatus status) {
            eventLog << QStringLiteral("status %1").arg(int(status));
        });
        // Kept as "id text", for example "-1 No sources defined.", apart from eventLog, so that
        // tests can check critical errors on their own.
        QObject::connect(fetcher.get(), &DataFetcher::errorCritical,
                         [this](const QString &text, int id) {
                             critical << QStringLiteral("%1 %2").arg(id).arg(text);
                         });
    }

    // A null input clears the input file; the address and password default to the shared server
    // and its default account, which connectionFailures and noServerAddress override.
    void start(const char *input, const QString &address = QLatin1String(serverAddress),
               const QString &password = QLatin1String(TestServerProcess::defaultPassword))
    {
        fetcher->setInputFile(input ? dataFile(input) : QString());
        fetcher->connectToServer(address, QLatin1String(TestServerProcess::defaultUser),
                                 password);
    }

    // QTest::qWaitFor keeps the event loop running while it polls, so timers and server replies
    // are still handled; false means no terminal status within runLimitMs.
    bool waitForEnd()
    {
        return QTest::qWaitFor([this] { return isTerminal(fetcher->fetchStatus()); }, runLimitMs);
    }

    // The stream's elements as "name id text" lines, once the document is closed.
    QStringList stream()
    {
        // Destroying the fetcher, then the serializer, closes the document before it is parsed;
        // after this call the Run's fetcher is gone and the Run cannot start again.
        fetcher.reset();
        serializer.reset();
        QStringList lines;
        QXmlStreamReader reader(document);
        while (!reader.atEnd()) {
            // The cvipc root is skipped and every other start element at any depth becomes one
            // line: an element verbose with id -1 and text "CVDB status: ..." gives "verbose -1
            // CVDB status: ...".
            if (reader.readNext() != QXmlStreamReader::StartElement
                || reader.name() == QLatin1String("cvipc"))
                continue;
            const QXmlStreamAttributes a = reader.attributes();
            QString line = reader.name().toString();
            if (a.hasAttribute(QLatin1String("id")))
                line += QLatin1Char(' ') + a.value(QLatin1String("id"));
            if (a.hasAttribute(QLatin1String("text")))
                line += QLatin1Char(' ') + a.value(QLatin1String("text"));
            lines << line;
        }
        // A parse error becomes a line of its own, so the checks that follow fail and print it.
        if (reader.hasError())
            lines << QStringLiteral("XML ERROR ") + reader.errorString();
        return lines;
    }

    // Looks the session up among the fetcher's children on each call; findChild gives null when
    // there is no such child.
    CVDB::Session *session() const { return fetcher->findChild<CVDB::Session *>(); }

    // Everything the serializer writes; it is read only after stream() has closed it.
    QString document;
    std::unique_ptr<CV::IPCSerializer> serializer;
    std::unique_ptr<DataFetcher> fetcher;
    QStringList critical;
};

} // namespace

class tst_DataFetcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void finishedRun();
    void sourceFinishingWhileOthersAreCreated();
    void allSourcesRejected();
    void inputProblems_data();
    void inputProblems();
    void taskRegistration_data();
    void taskRegistration();
    void fieldsAndSourcesLoadOncePerRun();
    void serverErrorBeforeAnySource();
    void criticalServerError();
    void connectionFailures_data();
    void connectionFailures();
    void noServerAddress();
    void terminalStatusSticks();
    void sessionNotReady_data();
    void sessionNotReady();

private:
    std::unique_ptr<TestServerProcess> server;
};

// cv_init and the random source are set up before any fetcher exists; the server gets a fixed
// seed.
void tst_DataFetcher::initTestCase()
{
    QVERIFY(cv_init(0));
    QVERIFY(verndal_random_open());
    server = std::make_unique<TestServerProcess>(QLatin1String(serverAddress));
    QVERIFY2(server->start({ QStringLiteral("--seed=50") }), qPrintable(server->errorString()));
}

void tst_DataFetcher::cleanupTestCase()
{
    QVERIFY2(server->stop(), qPrintable(server->errorString()));
}

void tst_DataFetcher::finishedRun()
{
    Run run;
    QSignalSpy fields(run.fetcher.get(), &DataFetcher::fieldsReceived);
    run.start("unexpected_element.xml");
    QVERIFY(run.waitForEnd());
    QCOMPARE(eventLog, (QStringList{ "status 4", "status 6", "create a", "create b", "finish a",
                                     "finish b", "status 9" }));
    QCOMPARE(fields.count(), 1);
    QCOMPARE(run.critical, QStringList());
    QVERIFY(run.fetcher->fields()->maxTotals(100) > 0);

    // findChild gives the first DataSource child; its setup must point at the fetcher's own field
    // mapper, task tracker and session.
    const auto *source = static_cast<FakeSource *>(run.fetcher->findChild<DataSource *>());
    QVERIFY(source);
    QCOMPARE(source->setup.fieldMapper, run.fetcher->fields());
    QCOMPARE(source->setup.taskTracker, run.fetcher->tasks());
    QCOMPARE(source->setup.session, run.session());

    const QStringList stream = run.stream();
    // QVERIFY2 prints the whole stream if the first check fails, which shows what the later checks
    // will see.
    QVERIFY2(stream.contains("verbose -1 CVDB status: Authenticating Completion: 75"),
             qPrintable(stream.join('\n')));
    QVERIFY(stream.contains("verbose -1 CVDB status: Authenticated Completion: 100"));
    QVERIFY(stream.contains("verbose -1 System: cvdb-testserver Version 15.1.0"));
    QVERIFY(stream.contains("error -1 Unexpected element in input XML file: query at line 5"));
}

void tst_DataFetcher::sourceFinishingWhileOthersAreCreated()
{
    Run run;
    run.start("finish_while_creating.xml");
    QVERIFY(run.waitForEnd());
    // The rejected first source does not end the run before the second one exists.
    QCOMPARE(eventLog, (QStringList{ "status 4", "status 6", "create rejected",
                                     "finish rejected", "create slow", "finish slow",
                                     "status 9" }));
}

// Sources that finish inside parseDefinition do not end the run early: each one is created and
// finished in turn, and the run still ends with status 9, not 8.
void tst_DataFetcher::allSourcesRejected()
{
    Run run;
    run.start("all_rejected.xml");
    QVERIFY(run.waitForEnd());
    QCOMPARE(eventLog, (QStringList{ "status 4", "status 6", "create first", "finish first",
                                     "create second", "finish second", "status 9" }));
}

void tst_DataFetcher::inputProblems_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("critical");

    QTest::newRow("no source elements") << "empty_sources.xml" << "No sources defined.";
    QTest::newRow("root other than Sources") << "wrong_root.xml" << "No sources defined.";
    QTest::newRow("not well-formed") << "broken.xml"
                                     << "Unable to parse XML file (" + dataFile("broken.xml")
                                            + ").";
    QTest::newRow("missing file") << "missing.xml"
                                  << "Unable to open XML file (" + dataFile("missing.xml") + ").";
}

// An unreadable input or one without sources aborts right after status 4: 8 follows without 6, no
// source is created, and the critical text holds the path built by dataFile.
void tst_DataFetcher::inputProblems()
{
    QFETCH(QString, input);
    QFETCH(QString, critical);

    Run run;
    run.start(qPrintable(input));
    QVERIFY(run.waitForEnd());
    QCOMPARE(eventLog, (QStringList{ "status 4", "status 8" }));
    QCOMPARE(run.critical, QStringList{ "-1 " + critical });
}

void tst_DataFetcher::taskRegistration_data()
{
    QTest::addColumn<bool>("tasks");
    QTest::addColumn<QStringList>("warnings");

    QTest::newRow("reporting on") << true
        << QStringList{ "warning -1 Failed to register task -1: ID is invalid.",
                        "warning 4 Failed to register task 4: ID already in use." };
    QTest::newRow("--notasks") << false << QStringList();
}

// task_ids.xml holds the invalid id -1 and the id 4 twice; with reporting on both are refused with
// warnings and the next task gets id 5, while with tasks off createTask returns -1 and nothing is
// warned.
void tst_DataFetcher::taskRegistration()
{
    QFETCH(bool, tasks);
    QFETCH(QStringList, warnings);

    Run run;
    run.fetcher->setTasksEnabled(tasks);
    run.start("task_ids.xml");
    QVERIFY(run.waitForEnd());
    // Refused ids still get their sources.
    QCOMPARE(eventLog.filter("create").size(), 3);
    QCOMPARE(run.fetcher->tasks()->createTask(QStringLiteral("next"), 0), tasks ? 5 : -1);
    QCOMPARE(run.stream().filter("warning"), warnings);
}

// Fields and sources are loaded once per run, even when the session begins another transaction:
// after a rollback and a new begin, fieldsReceived still counts one and no second source is
// created.
void tst_DataFetcher::fieldsAndSourcesLoadOncePerRun()
{
    Run run;
    QSignalSpy fields(run.fetcher.get(), &DataFetcher::fieldsReceived);
    run.start("never_finishing.xml");
    QTRY_COMPARE_WITH_TIMEOUT(run.fetcher->fetchStatus(), FetchStatusFetchingSources, runLimitMs);

    // A later transaction (as after a detach by the server) begins on the same session.
    CVDB::Session *session = run.session();
    QSignalSpy rolledBack(session, &CVDB::Session::transactionRollbacked);
    QSignalSpy begun(session, &CVDB::Session::transactionBegun);
    session->rollbackTransaction();
    QVERIFY(rolledBack.wait(runLimitMs));
    session->beginTransaction();
    QVERIFY(begun.wait(runLimitMs));
    // One more round trip: field requests sent on the new begin would be answered by now.
    QSignalSpy diag(session, &CVDB::Session::diagStringsAvailable);
    session->requestSessionDiag();
    QVERIFY(diag.wait(runLimitMs));

    QCOMPARE(fields.count(), 1);
    QCOMPARE(eventLog, (QStringList{ "status 4", "status 6", "create waiting" }));
    QCOMPARE(run.fetcher->fetchStatus(), FetchStatusFetchingSources);
}

// The server's session-detached scenario makes the first server command fail; the run aborts
// before any source is created, and the failure reaches the stream as error -1.
void tst_DataFetcher::serverErrorBeforeAnySource()
{
    TestServerProcess detaching{ QLatin1String(scenarioAddress) };
    QVERIFY2(detaching.start({ QStringLiteral("--scenario=session-detached") }),
             qPrintable(detaching.errorString()));
    Run run;
    run.start("never_finishing.xml", QLatin1String(scenarioAddress));
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.fetcher->fetchStatus(), FetchStatusAborted);
    QVERIFY(!eventLog.contains("create waiting"));
    const QStringList stream = run.stream();
    QVERIFY2(stream.contains("error -1 Server command 0 failed: Session detached"),
             qPrintable(stream.join('\n')));
    QVERIFY2(detaching.stop(), qPrintable(detaching.errorString()));
}

// invokeMethod by name works only if the argument types match the session's criticalError
// declaration; otherwise it returns false and the test fails. The session is held in a QPointer
// because the fetcher deletes it after the abort, which QTRY_VERIFY waits for in the event loop.
void tst_DataFetcher::criticalServerError()
{
    Run run;
    run.start("never_finishing.xml");
    QTRY_COMPARE_WITH_TIMEOUT(run.fetcher->fetchStatus(), FetchStatusFetchingSources, runLimitMs);
    QPointer<CVDB::Session> session = run.session();
    // The test server never sends a critical reply: the session's signal stands in for one.
    QVERIFY(QMetaObject::invokeMethod(session, "criticalError", Q_ARG(cvdb_api_msg_cid_t, 42),
                                      Q_ARG(QString, QStringLiteral("Database gone"))));
    // The status comes first, so the application closes the database before the error.
    QCOMPARE(eventLog.last(), QStringLiteral("status 8"));
    QCOMPARE(run.critical, QStringList{ "-1 Server command 42 failed critically: Database gone." });
    QTRY_VERIFY(session.isNull());
}

void tst_DataFetcher::connectionFailures_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");

    QTest::newRow("wrong password") << serverAddress << "wrong"
                                    << "error -1 CVDB connection error: Authentication Failed";
    QTest::newRow("nothing listening") << silentAddress << TestServerProcess::defaultPassword
                                       << "error -1 CVDB connection error: ";
}

// A failed connection aborts with status 8 as the very first status, and exactly one error line is
// written; only its start is compared, since the rest of the text varies.
void tst_DataFetcher::connectionFailures()
{
    QFETCH(QString, address);
    QFETCH(QString, password);
    QFETCH(QString, error);

    Run run;
    run.start("never_finishing.xml", address, password);
    QVERIFY(run.waitForEnd());
    QCOMPARE(eventLog.first(), QStringLiteral("status 8"));
    const QStringList errors = run.stream().filter(QRegularExpression("^error"));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(error), qPrintable(errors.first()));
}

void tst_DataFetcher::noServerAddress()
{
    Run run;
    run.start("never_finishing.xml", QString());
    // The attempt is made all the same: its failure ends the run, after the missing address,
    // so that both reach the stream before the program ends.
    QVERIFY(run.waitForEnd());
    // The missing address goes through errorCritical, while the failed attempt shows only in the
    // stream.
    QCOMPARE(run.critical, QStringList{ "-1 No server address/hostname supplied." });
    QCOMPARE(eventLog, QStringList{ "status 8" });
    const QStringList errors = run.stream().filter(QRegularExpression("^error"));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith("error -1 CVDB connection error: "),
             qPrintable(errors.first()));
}

// Shown by the log: once a status is terminal, a later FetchingSources, Finished or Canceled is
// neither logged nor kept, while the change from Finished to Aborted is logged once (9, then 8)
// and Aborted stays.
void tst_DataFetcher::terminalStatusSticks()
{
    Run run;
    run.fetcher->setStatus(FetchStatusFinished);
    run.fetcher->setStatus(FetchStatusFetchingSources);
    run.fetcher->setStatus(FetchStatusAborted);
    run.fetcher->setStatus(FetchStatusFinished);
    run.fetcher->setStatus(FetchStatusCanceled);
    QCOMPARE(eventLog, (QStringList{ "status 9", "status 8" }));
    QCOMPARE(run.fetcher->fetchStatus(), FetchStatusAborted);
}

void tst_DataFetcher::sessionNotReady_data()
{
    QTest::addColumn<bool>("fields");
    QTest::addColumn<QString>("critical");
    QTest::newRow("fields requested") << true
        << "-1 Internal error, data fetching started before session was ready.";
    QTest::newRow("sources loaded") << false << "-1 Session not ready, aborting fetch.";
}

// Without a connection the session has no transaction, so either entry point aborts at once with
// status 8; requestFields and loadSources report different texts.
void tst_DataFetcher::sessionNotReady()
{
    QFETCH(bool, fields);
    QFETCH(QString, critical);

    // Not connected: the session has no transaction.
    Run run;
    run.fetcher->setInputFile(dataFile("never_finishing.xml"));
    if (fields)
        run.fetcher->requestFields();
    else
        run.fetcher->loadSources();
    QCOMPARE(run.critical, QStringList{ critical });
    QCOMPARE(eventLog, QStringList{ "status 8" });
}

QTEST_GUILESS_MAIN(tst_DataFetcher)
#include "tst_datafetcher.moc"
