/*
 * Tests how a Template loads the sources section of a template: it groups sources by server into
 * fetcher modules, runs them one after another or in parallel, falls back to another server,
 * fetches inline sources, handles cancels and retires fetchers that are still running, and decides
 * the run's outcome when fetches fail. The fetchers are shell scripts kept by FakeFetchers. init()
 * rebuilds them before every test and points FetcherShell at their directory. Each test loads a
 * document through run(), waits for the pages, then checks the files the scripts left behind and
 * the messages that MessageLog captured. A test that needs a different script calls add() again
 * for the same version.
 */
#include "fakefetchers.h"
#include "fetchermodule.h"
#include "fetchershell.h"
#include "tasktreemodel.h"
#include "template.h"
#include "templatetesting.h"
#include "tempfilefetchershell.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using CVReportView::FetcherShell;
using CVReportView::Log;
using CVReportView::TaskTreeModel;
using CVReportView::Template;

namespace {

// Password of the only login in servers(); the tests check that fetchers receive it on standard
// input and never among their arguments.
const char secret[] = "Pw-7q!x";

// A fetcher that cannot reach its server.
const char unreachableFetcher[] =
    "cat > /dev/null\n"
    "echo '<?xml version=\"1.0\"?><cvipc version=\"1.1\">"
    "<error id=\"-1\" text=\"Failed to connect to host\"/></cvipc>'\n"
    "exit 1";

// A stand-in fetcher: keeps its arguments, standard input and input file under its own name,
// notes its start and end in "order", runs the extra lines between, and writes an empty
// stream.
QByteArray fetcher(const QByteArray &extra = QByteArray())
{
    // Each script derives its directory and name from $0, so fakes for different versions write
    // separate args-, stdin- and input- files side by side. printf writes one argument per line,
    // which args() splits again. ${a#--input=} strips the option prefix to find the input file.
    // The order file is appended with >>, so every fetcher of a run adds to the same log. The
    // extra lines run between "start" and "end", so the time they take falls inside the span the
    // log records.
    return "here=$(dirname \"$0\"); name=$(basename \"$0\")\n"
           "printf '%s\\n' \"$@\" > \"$here/args-$name\"\n"
           "cat > \"$here/stdin-$name\"\n"
           "for a in \"$@\"; do case \"$a\" in --input=*) cp \"${a#--input=}\" "
           "\"$here/input-$name\";; esac; done\n"
           "echo \"start $name\" >> \"$here/order\"\n"
           + extra
           + "\necho \"end $name\" >> \"$here/order\"\n"
             "echo '<?xml version=\"1.0\"?><cvipc version=\"1.1\"></cvipc>'\n";
}

// Server a (host-a, version 15.1) is served by fetcher151 and server b (host-b, version 15.0) by
// fetcher150. Both use login l. Any further server elements in more are placed inside the servers
// element after these two.
QString servers(const QString &more = QString())
{
    return QStringLiteral("<logins><login id=\"l\" username=\"user\" password=\"%1\"/></logins>"
                          "<servers><server id=\"a\" address=\"host-a\" login=\"l\" "
                          "version=\"15.1\"/><server id=\"b\" address=\"host-b\" login=\"l\" "
                          "version=\"15.0\"/>%2</servers>")
        .arg(QLatin1String(secret), more);
}

} // namespace

// QtTest runs the private slots in declaration order and calls init() before each one, so each
// test starts with fresh fakes.
class tst_TemplateSources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void groupedByServer();
    void sequential();
    void parallel();
    void runSequential_data();
    void runSequential();
    void fallbackServer();
    void noServerAtAll();
    void undefinedServerTakesFallback();
    void missingFetcherProgram();
    void noSourceChildren();
    void cancelWhileFetching();
    void otherTemplateRetiresRunningFetchers();
    void inlineSource();
    void inlineSourceFallback();
    void inlineSourceWithoutServer();
    void cancelWhileAnInlineSourceIsFetched();
    void failedFetchersAreNamed();
    void failedFetchBuildsNoBook_data();
    void failedFetchBuildsNoBook();
    void rowlessSourceExcusesOnlyItsMissingTable_data();
    void rowlessSourceExcusesOnlyItsMissingTable();

private:
    // Decodes as UTF-8 the file of that name that a fake script wrote into the fakes directory.
    QString read(const QString &name) const { return QString::fromUtf8(fakes->read(name)); }
    QStringList args(const QString &program) const
    {
        // The fake writes one argument per line, and SkipEmptyParts drops the empty piece after
        // the last newline.
        return read("args-" + program).split('\n', Qt::SkipEmptyParts);
    }
    bool run(Template *tpl, const QString &body, const QString &name = "sources.rdx");
    QUrl url(const QString &name) const { return QUrl::fromLocalFile(dir.filePath(name)); }

    // home is handed to useTestHome once for the whole case. Template URLs point into dir, so the
    // database a run writes lands there too.
    QTemporaryDir home;
    QTemporaryDir dir;
    // Replaced in init(), so nothing a script wrote carries over from one test to the next.
    std::unique_ptr<FakeFetchers> fakes;
};

void tst_TemplateSources::initTestCase()
{
    // A failure here stops the whole test case before any test runs.
    QVERIFY(useTestHome(home.path()));
}

void tst_TemplateSources::init()
{
    // The new FakeFetchers starts without an order file, which lets tests such as noServerAtAll
    // check that nothing ran.
    fakes.reset(new FakeFetchers);
    QVERIFY(fakes->add(15, 1, fetcher()));
    QVERIFY(fakes->add(15, 0, fetcher()));
    // FetcherShell looks for its programs in this directory, so every fetch in a test runs one of
    // these scripts.
    FetcherShell::setProgramDirectory(fakes->path());
}

void tst_TemplateSources::cleanupTestCase()
{
    // Clears the program directory so that nothing uses the fakes' directory after the tests.
    FetcherShell::setProgramDirectory(QString());
}

bool tst_TemplateSources::run(Template *tpl, const QString &body, const QString &name)
{
    // Wraps the body in the template root with an empty book, so the run has no page to build. The
    // file name under dir also names the database, for example sources.rdx gives sources.sqlite.
    return tpl->load("<corvanetemplate>" + body + "<book/></corvanetemplate>",
                     QUrl::fromLocalFile(dir.filePath(name)), {}, false);
}

void tst_TemplateSources::groupedByServer()
{
    TaskTreeModel model;
    Template tpl(&model);
    MessageLog messages(&tpl);
    // $name is replaced in source ids and paths. The creation message still shows the raw id,
    // while the table list shows the substituted one.
    tpl.addVariable("name", "substituted");
    // Sources one and $name share server a and get one fetcher, and two gets a second. The comment
    // element is reported and skipped, and the query element starts no fetcher.
    QVERIFY(run(&tpl, servers()
                          + "<sources><source id=\"one\" server=\"a\" path=\"/p1\"/>"
                            "<source id=\"two\" server=\"b\"/><comment/>"
                            "<source id=\"$name\" server=\"a\" path=\"/$name\" task=\"7\"/>"
                            "<query id=\"q\"/></sources>"));
    QCOMPARE(tpl.fetchers.size(), 2);
    // The table list is in alphabetical order rather than document order, which would be one, two,
    // $name.
    QCOMPARE(tpl.sourceTables, QStringList({ "one", "substituted", "two" }));
    QVERIFY(messages.contains("Skipping unknown element comment."));
    QVERIFY(messages.contains("New data fetcher created for server a with source(s): one, $name."));
    QVERIFY(messages.contains("New data fetcher created for server b with source(s): two."));
    QVERIFY(waitForPages(&tpl));

    const QString db = dir.filePath("sources.sqlite");
    // --password=- makes the fetcher read the password from standard input. The input file has a
    // temporary name, so the expected value is taken from the eighth argument itself: mid(8) drops
    // the eight characters of "--input=".
    QCOMPARE(args("fetcher151"),
             QStringList({ "--batch", "--output-type=sqlite", "--async", "--writeaheadlog",
                           "--server=host-a", "--user=user", "--password=-",
                           "--input=" + args("fetcher151").at(7).mid(8), "--output=" + db }));
    QCOMPARE(read("stdin-fetcher151"), QString(secret) + "\n");
    // fetcher150 gets the same argument layout, with its server in the fifth place.
    QCOMPARE(args("fetcher150").at(4), QString("--server=host-b"));
    for (const char *program : { "fetcher151", "fetcher150" })
        QVERIFY(!read(QStringLiteral("args-") + program).contains(secret));

    // The input file for server a lists only its own two sources, in document order. Their task
    // attributes are renumbered from 0, so task="7" becomes "1".
    QDomDocument input;
    QVERIFY(input.setContent(read("input-fetcher151")));
    const QDomElement first = input.documentElement().firstChildElement();
    QCOMPARE(first.attribute("id"), QString("one"));
    QCOMPARE(first.attribute("task"), QString("0"));
    const QDomElement second = first.nextSiblingElement();
    QCOMPARE(second.attribute("id"), QString("substituted"));
    QCOMPARE(second.attribute("path"), QString("/substituted"));
    QCOMPARE(second.attribute("task"), QString("1"));
    QVERIFY(second.nextSiblingElement().isNull());

    QCOMPARE(tpl.status, Template::StatusFinished);
    QVERIFY(tpl.dataAvailable);
    QVERIFY(messages.mentions(": Changed status to finished"));
}

void tst_TemplateSources::sequential()
{
    TaskTreeModel model;
    Template tpl(&model);
    // Servers a and c both have version 15.1 and run fetcher151, but as different servers they get
    // separate fetchers. The log shows each one ending before the next starts, in the order a, b,
    // c.
    QVERIFY(run(&tpl, servers("<server id=\"c\" address=\"host-c\" login=\"l\" version=\"15.1\"/>")
                          + "<sources><source id=\"x\" server=\"a\"/><source id=\"y\" "
                            "server=\"b\"/><source id=\"z\" server=\"c\"/></sources>"));
    QVERIFY(waitForPages(&tpl));
    QCOMPARE(read("order"), QString("start fetcher151\nend fetcher151\nstart fetcher150\n"
                                    "end fetcher150\nstart fetcher151\nend fetcher151\n"));
}

void tst_TemplateSources::parallel()
{
    // Each waits until the other has started, which only a parallel start allows; neither
    // then ends before both have started, however slowly either comes up.
    QVERIFY(fakes->add(15, 1, fetcher("touch \"$here/first\"\n"
                                      "for i in $(seq 300); do [ -e \"$here/second\" ] && break; "
                                      "sleep 0.1; done")));
    // Each loop gives up after 300 polls of 0.1 s, about 30 s, so a sequential start slows the
    // test down instead of hanging it. The order check below then fails, because the first script
    // ends before the second starts.
    QVERIFY(fakes->add(15, 0, fetcher("touch \"$here/second\"\n"
                                      "for i in $(seq 300); do [ -e \"$here/first\" ] && break; "
                                      "sleep 0.1; done")));
    TaskTreeModel model;
    Template tpl(&model);
    MessageLog messages(&tpl);
    // runsequential="no" selects a parallel start, which the Template reports with a warning.
    QVERIFY(run(&tpl, servers() + "<sources runsequential=\"no\"><source id=\"x\" server=\"a\"/>"
                                  "<source id=\"y\" server=\"b\"/></sources>"));
    QVERIFY(messages.contains(
        "Fetching sources in parallel, this may cause database locking errors."));
    QVERIFY(waitForPages(&tpl));
    // Four lines are expected, two starts and two ends, and only the first two are checked: both
    // fetchers must start before either one ends.
    const QStringList order = read("order").split('\n', Qt::SkipEmptyParts);
    QCOMPARE(order.size(), 4);
    QCOMPARE(order.at(0).left(5), QString("start"));
    QCOMPARE(order.at(1).left(5), QString("start"));
}

void tst_TemplateSources::runSequential_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<bool>("sequential");
    // Absent or "TRUE" gives a sequential run. "yes" and " true" with its leading space both give
    // a parallel one, so the value is not trimmed.
    QTest::newRow("absent") << "" << true;
    QTest::newRow("TRUE") << "runsequential=\"TRUE\"" << true;
    QTest::newRow("yes") << "runsequential=\"yes\"" << false;
    QTest::newRow(" true") << "runsequential=\" true\"" << false;
}

void tst_TemplateSources::runSequential()
{
    QFETCH(QString, attribute);
    QFETCH(bool, sequential);
    TaskTreeModel model;
    Template tpl(&model);
    // The sources element has no children, so this only checks how the attribute is parsed.
    QVERIFY(run(&tpl, "<sources " + attribute + "/>"));
    QCOMPARE(tpl.runSequential, sequential);
    QVERIFY(waitForPages(&tpl));
}

void tst_TemplateSources::fallbackServer()
{
    FakeServer fallback;
    TaskTreeModel model;
    Template tpl(&model);
    // Both x, which has no server attribute, and y, which has an empty one, fall back to this
    // server, share one fetcher and are reported at Error level. The fallback is served by
    // fetcher151 and passes its own address, user and password.
    tpl.fallbackServer = &fallback;
    // Debug mode adds --debug to the fetcher's arguments.
    tpl.debugMode = true;
    MessageLog messages(&tpl);
    QVERIFY(run(&tpl, "<sources><source id=\"x\"/><source id=\"y\" server=\"\"/></sources>",
                "fallback.rdx"));
    QCOMPARE(tpl.fetchers.size(), 1);
    const MessageLog::Message *message =
        messages.find("No server attribute found for source(s) x, y, using server "
                      "fallback.example.");
    QVERIFY(message);
    QCOMPARE(message->level, Log::Error);
    QVERIFY(messages.contains("New data fetcher created for server fallback.example with "
                              "source(s): x, y."));
    QVERIFY(waitForPages(&tpl));
    const QStringList arguments = args("fetcher151");
    QVERIFY(arguments.contains("--debug"));
    QVERIFY(arguments.contains("--server=fallback.example"));
    QVERIFY(arguments.contains("--user=fallbackuser"));
    QCOMPARE(read("stdin-fetcher151"), QString("fallback-secret\n"));
}

void tst_TemplateSources::noServerAtAll()
{
    TaskTreeModel model;
    Template tpl(&model);
    MessageLog messages(&tpl);
    // With no servers and no fallback no fetcher is created, the source's row under the sources
    // task is marked failed, and no script runs.
    QVERIFY(run(&tpl, "<sources>\n<source id=\"x\"/></sources>", "noserver.rdx"));
    QVERIFY(tpl.fetchers.isEmpty());
    QVERIFY(messages.contains("No server specified for source(s) x and no currently connected "
                              "systems found."));
    const QPersistentModelIndex row = model.index(0, 0, tpl.sourcesTask);
    QCOMPARE(row.sibling(0, CV::TaskFieldStatus).data().toString(), model.failedText);
    QVERIFY(waitForPages(&tpl));
    QVERIFY(read("order").isEmpty());
}

void tst_TemplateSources::undefinedServerTakesFallback()
{
    FakeServer fallback;
    TaskTreeModel model;
    Template tpl(&model);
    tpl.fallbackServer = &fallback;
    MessageLog messages(&tpl);
    // A server id that matches no defined server falls back to the current server, with a message
    // naming the source.
    QVERIFY(run(&tpl, "<sources><source id=\"x\" server=\"nowhere\"/></sources>", "undefined.rdx"));
    QVERIFY(messages.contains("No server nowhere found, using current server for source x."));
    QVERIFY(waitForPages(&tpl));
    QVERIFY(args("fetcher151").contains("--server=fallback.example"));
}

void tst_TemplateSources::missingFetcherProgram()
{
    TaskTreeModel model;
    Template tpl(&model);
    MessageLog messages(&tpl);
    // No fake exists for version 9.9, so the shell for server old fails to start. Its fetcher is
    // the first in the list and ends aborted. The failure names the address h, and only server a's
    // script runs.
    QVERIFY(run(&tpl, servers("<server id=\"old\" address=\"h\" login=\"l\" version=\"9.9\"/>")
                          + "<sources><source id=\"x\" server=\"old\"/><source id=\"y\" "
                            "server=\"a\"/></sources>",
                "missing.rdx"));
    QVERIFY(waitForPages(&tpl));
    QVERIFY(messages.mentions("Fetcher critical error: Failed to start."));
    QCOMPARE(tpl.fetchers.first()->shell()->status(), FetchStatusAborted);
    QCOMPARE(tpl.fetchFailures.size(), 1);
    QVERIFY(tpl.fetchFailures.first().startsWith("Fetching data from server h failed: "));
    QVERIFY(tpl.fetchFailures.first().contains("Failed to start."));
    // The run goes on with the data of the others, and ends failed: data are missing.
    QCOMPARE(read("order"), QString("start fetcher151\nend fetcher151\n"));
    QCOMPARE(tpl.status, Template::StatusAborted);
    QCOMPARE(tpl.failedSources, QStringList("x"));
    QCOMPARE(tpl.sourcesTask.sibling(tpl.sourcesTask.row(), CV::TaskFieldStatus).data(),
             QVariant("Failed"));
}

void tst_TemplateSources::noSourceChildren()
{
    TaskTreeModel model;
    Template tpl(&model);
    // A sources element holding only a query creates no fetcher, yet the database can still be
    // queried.
    QVERIFY(run(&tpl, "<sources><query id=\"q\"/></sources>", "empty.rdx"));
    QVERIFY(tpl.fetchers.isEmpty());
    QCOMPARE(tpl.sourcesTask.sibling(tpl.sourcesTask.row(), CV::TaskFieldProgress)
                 .data()
                 .value<CV::ProgressStatus>(),
             (CV::ProgressStatus{ 0, 1, 1 }));
    QVERIFY(tpl.executeQuery("SELECT 1", QString(), QSourceLocation()));
    QVERIFY(waitForPages(&tpl));
}

void tst_TemplateSources::cancelWhileFetching()
{
    ProgramLog programLog;
    // exec makes sleep take over the script's process, so stopping that pid ends the sleep itself
    // rather than only the shell.
    QVERIFY(fakes->add(15, 1, fetcher("exec sleep 60")));
    TaskTreeModel model;
    Template tpl(&model);
    MessageLog messages(&tpl);
    QSignalSpy finished(&tpl, &Template::finishedLoading);
    QVERIFY(run(&tpl, servers() + "<sources><source id=\"x\" server=\"a\"/></sources>",
                "cancel.rdx"));
    // Waiting for a pid makes sure the cancel hits a fetcher that is actually running, not one
    // that has not started yet.
    QTRY_VERIFY_WITH_TIMEOUT(tpl.fetchers.first()->shell()->pid() != 0, eventTimeout);
    tpl.cancel();
    // The outcome is set as soon as cancel() returns, before finishedLoading arrives.
    QCOMPARE(model.runOutcome(), QString("Canceled"));
    QVERIFY(finished.wait(eventTimeout));
    QCOMPARE(tpl.fetchers.first()->shell()->status(), FetchStatusAborted);
    QVERIFY(!tpl.dataAvailable);
    // The fetcher that the cancel stopped says how it ended, as no warning; the run ends
    // saying that it was cancelled.
    QVERIFY(messages.mentions("Fetcher exited with code "));
    QCOMPARE(messages.texts(Log::Error) + messages.texts(Log::CriticalError), QStringList());
    const QString name = url("cancel.rdx").toString();
    // The first Info message is left out of the check. After it come the processing message and
    // then the cancel message, in that order.
    QCOMPARE(messages.texts(Log::Info).mid(1),
             QStringList({ "Template processing finished for " + name + ".",
                           "The run of " + name + " was canceled." }));
    QCOMPARE(tpl.bookTask.sibling(tpl.bookTask.row(), CV::TaskFieldStatus).data(),
             QVariant("Canceled"));
    QCOMPARE(model.runOutcome(), QString("Canceled"));
    // A stopped fetcher reports its end three times; the run goes on once.
    QTest::qWait(100);
    // One finishedLoading signal and one "Loading dynamic sources." line show the run went on
    // once, even though the stopped fetcher reported its end three times.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(programLog.text().count("Loading dynamic sources."), 1);

    // Not complete, so the next run of the template fetches again.
    QVERIFY(fakes->add(15, 1, fetcher()));
    QVERIFY(run(&tpl, servers() + "<sources><source id=\"x\" server=\"a\"/></sources>",
                "cancel.rdx"));
    QVERIFY(waitForPages(&tpl));
    // There are two fetcher modules afterwards. When a completed fetch is reused from the cache,
    // as in rowlessSourceExcusesOnlyItsMissingTable, there is only one, so a new fetch took place.
    QCOMPARE(tpl.fetchers.size(), 2);
    QVERIFY(tpl.dataAvailable);
    QCOMPARE(model.runOutcome(), QString());
}

void tst_TemplateSources::otherTemplateRetiresRunningFetchers()
{
    ProgramLog programLog;
    // The script blocks until a release file appears, then writes a warning. This lets the test
    // load another template while the fetch is still running.
    QVERIFY(fakes->add(15, 1, fetcher("while [ ! -e \"$here/release\" ]; do sleep 0.1; done\n"
                                      "echo '<?xml version=\"1.0\"?><cvipc version=\"1.1\">"
                                      "<warning id=\"-1\" text=\"late warning\"/></cvipc>'")));
    TaskTreeModel model;
    Template tpl(&model);
    MessageLog messages(&tpl);
    QVERIFY(run(&tpl, servers() + "<sources><source id=\"x\" server=\"a\"/></sources>",
                "old.rdx"));
    QTRY_VERIFY_WITH_TIMEOUT(tpl.fetchers.first()->shell()->pid() != 0, eventTimeout);
    // The QPointer turns null once the retired module is deleted, which the test waits for below.
    QPointer<CVReportView::FetcherModule> old = tpl.fetchers.first();

    // Loading another template empties fetchers and moves the running module to retiredFetchers
    // instead of stopping it.
    QVERIFY(run(&tpl, QString(), "new.rdx"));
    QVERIFY(tpl.fetchers.isEmpty());
    QCOMPARE(tpl.retiredFetchers.size(), 1);
    QVERIFY(programLog.text().contains("is still running, moving to retirement list."));
    QVERIFY(waitForPages(&tpl));

    // Released, the old fetcher finishes, is deleted and leaves the retirement list. Its late
    // warning is not passed on to this template's messages.
    QVERIFY(writeFile(fakes->path() + "/release", ""));
    QTRY_VERIFY_WITH_TIMEOUT(old.isNull(), eventTimeout);
    QVERIFY(tpl.retiredFetchers.isEmpty());
    QVERIFY(programLog.text().contains("has finished with status finished, now destructing."));
    QVERIFY(!messages.contains("late warning"));
}

void tst_TemplateSources::inlineSource()
{
    TaskTreeModel model;
    Template tpl(&model);
    MessageLog messages(&tpl);
    QVERIFY(run(&tpl, servers(), "inline.rdx"));
    QVERIFY(waitForPages(&tpl));
    // Marks the template as running, as during page building, since the pages of this run are
    // already done.
    tpl.running = true;
    QDomDocument document;
    const QDomElement source = parseElement("<source server=\"b\" path=\"/x\"/>", &document);
    // Each call returns only after its fetcher has ended, as the complete order log shows. Two
    // calls fetch twice but list the table defaultsource once, the name used for a source without
    // an id.
    tpl.startInlineSource(source);
    tpl.startInlineSource(source);
    QCOMPARE(read("order"), QString("start fetcher150\nend fetcher150\nstart fetcher150\n"
                                    "end fetcher150\n"));
    QVERIFY(args("fetcher150").contains("--server=host-b"));
    QCOMPARE(read("stdin-fetcher150"), QString(secret) + "\n");
    QCOMPARE(tpl.inlineSourceTables, QStringList("defaultsource"));
    QVERIFY(!tpl.inlineFetcher);
    QVERIFY(messages.contains("Inline data fetcher has finished."));
    QCOMPARE(messages.texts(Log::Error), QStringList());
    // The connection is open again.
    QVERIFY(tpl.executeQuery("SELECT 1", QString(), QSourceLocation()));
}

void tst_TemplateSources::inlineSourceFallback()
{
    FakeServer fallback;
    TaskTreeModel model;
    Template tpl(&model);
    tpl.fallbackServer = &fallback;
    MessageLog messages(&tpl);
    QVERIFY(run(&tpl, QString(), "inlinefallback.rdx"));
    QVERIFY(waitForPages(&tpl));
    QDomDocument document;
    tpl.startInlineSource(parseElement("<source id=\"s\"/>", &document));
    // The double space comes from the empty server id being printed as it stands.
    QVERIFY(messages.contains("No server id  found, using server fallback.example for source s."));
    QVERIFY(args("fetcher151").contains("--server=fallback.example"));
}

void tst_TemplateSources::inlineSourceWithoutServer()
{
    TaskTreeModel model;
    Template tpl(&model);
    MessageLog messages(&tpl);
    QVERIFY(run(&tpl, QString(), "inlinenone.rdx"));
    QVERIFY(waitForPages(&tpl));
    QDomDocument document;
    tpl.startInlineSource(parseElement("<source id=\"s\"/>", &document));
    // With no server and no fallback, the inline source aborts the run and no script starts.
    QVERIFY(messages.contains("Loading template failed: No server specified for inline source "
                              "and no currently connected systems found."));
    QCOMPARE(tpl.status, Template::StatusAborted);
    QVERIFY(read("order").isEmpty());
    QVERIFY(tpl.inlineSourceTables.isEmpty());
}

void tst_TemplateSources::cancelWhileAnInlineSourceIsFetched()
{
    // fetcher150, which serves server b, now sleeps for 60 s, so the inline fetch below is still
    // running when the cancel arrives.
    QVERIFY(fakes->add(15, 0, fetcher("exec sleep 60")));
    TaskTreeModel model;
    Template tpl(&model);
    MessageLog messages(&tpl);
    QVERIFY(run(&tpl, servers(), "inlinecancel.rdx"));
    QVERIFY(waitForPages(&tpl));
    tpl.running = true;
    // The cancel arrives through the events the wait lets through, as the window's would.
    QTimer poll;
    // startInlineSource blocks while it fetches, so this timer fires every 20 ms during the wait.
    // It cancels once the inline fetcher's process has a pid.
    connect(&poll, &QTimer::timeout, &tpl, [&tpl, &poll] {
        if (tpl.inlineFetcher && tpl.inlineFetcher->shell()->pid() != 0) {
            poll.stop();
            tpl.cancel();
        }
    });
    poll.start(20);
    QElapsedTimer waited;
    waited.start();
    QDomDocument document;
    tpl.startInlineSource(parseElement("<source id=\"s\" server=\"b\"/>", &document));
    // A return well before the 60 s sleep ends shows that the cancel stopped the fetcher rather
    // than waiting for it. Afterwards the inline fetcher is cleared, the run is aborted and the
    // database can be queried again.
    QVERIFY(waited.elapsed() < 30000);
    QVERIFY(!tpl.inlineFetcher);
    QCOMPARE(tpl.status, Template::StatusAborted);
    QVERIFY(messages.contains("Inline data fetcher has finished."));
    QVERIFY(tpl.executeQuery("SELECT 1", QString(), QSourceLocation()));
}

void tst_TemplateSources::failedFetchersAreNamed()
{
    // fetcher151 serves host-a and cannot reach it; fetcher150 serves host-b and finds no rows.
    QVERIFY(fakes->add(15, 1, "cat > /dev/null\n"
                              "echo '<?xml version=\"1.0\"?><cvipc version=\"1.1\">"
                              "<error id=\"-1\" text=\"Failed to connect to host\"/></cvipc>'\n"
                              "exit 1"));
    TaskTreeModel model;
    Template tpl(&model);
    QVERIFY(run(&tpl, servers() + "<sources><source id=\"x\" server=\"a\"/>"
                                  "<source id=\"y\" server=\"b\"/></sources>",
                "failing.rdx"));
    QVERIFY(waitForPages(&tpl));
    QCOMPARE(tpl.fetchFailures.size(), 1);
    const QString failure = tpl.fetchFailures.first();
    // The failure text names the server's address, repeats the fetcher's error reply, and ends
    // with its exit code and status.
    QVERIFY2(failure.startsWith("Fetching data from server host-a failed: Fetcher "),
             qPrintable(failure));
    QVERIFY(failure.contains(": Failed to connect to host"));
    QVERIFY(failure.contains(": Fetcher exited with code 1 and status: normal exit."));

    // An inline source that fails is named too; a new run starts without failures.
    tpl.running = true;
    QDomDocument document;
    // The inline source uses the same failing fetcher for server a, and its failure is appended to
    // the list.
    tpl.startInlineSource(parseElement("<source id=\"s\" server=\"a\"/>", &document));
    QCOMPARE(tpl.fetchFailures.size(), 2);
    QVERIFY(tpl.fetchFailures.last().startsWith("Fetching data from server host-a failed: "));
    // With a working fetcher restored, a new run starts with an empty failure list.
    QVERIFY(fakes->add(15, 1, fetcher()));
    QVERIFY(run(&tpl, servers() + "<sources><source id=\"x\" server=\"a\"/></sources>",
                "again.rdx"));
    QVERIFY(waitForPages(&tpl));
    QCOMPARE(tpl.fetchFailures, QStringList());
}

void tst_TemplateSources::failedFetchBuildsNoBook_data()
{
    QTest::addColumn<QString>("sources");
    QTest::addColumn<QString>("failed");
    QTest::addColumn<QString>("bookStatus");
    QTest::addColumn<QStringList>("pagesBuilt");

    // fetcher150 (server b) cannot reach its server; fetcher151 (server a) finds its rows.
    QTest::newRow("source") << "<sources><source id=\"x\" server=\"b\"/></sources>"
                            << "x" << "Skipped" << QStringList();
    // Here the dynamic source is fetched, but the inline source of page one, on server b, fails.
    // Page one is parsed and page two is not, and the book is marked failed. In the first row no
    // page is parsed and the book is skipped.
    QTest::newRow("inline source of the first page")
        << "<sources><source id=\"x\" server=\"a\"/></sources>"
        << "s" << "Failed" << QStringList("one");
}

// A run whose data could not all be fetched builds no page: the tables of its failed sources
// may hold an earlier run's rows. The run ends failed and says so last.
void tst_TemplateSources::failedFetchBuildsNoBook()
{
    QFETCH(QString, sources);
    QFETCH(QString, failed);
    QFETCH(QString, bookStatus);
    QFETCH(QStringList, pagesBuilt);
    // fetcher150 now fails for every source on server b, both in the sources section and inline.
    QVERIFY(fakes->add(15, 0, unreachableFetcher));
    TaskTreeModel model;
    Template tpl(&model);
    FakePageFactory factory;
    tpl.pageFactory = &factory;
    QStringList built;
    // Acts as a page factory: it records the id of each page it parses and starts that page's
    // inline source.
    factory.onParse = [&tpl, &built](const QDomNode &page) {
        built << page.toElement().attribute("id");
        const QDomElement source = page.firstChildElement("source");
        if (!source.isNull())
            tpl.startInlineSource(source);
    };
    MessageLog messages(&tpl);
    QSignalSpy finished(&tpl, &Template::finishedLoading);
    QVERIFY(tpl.load("<corvanetemplate>" + servers() + sources
                         + "<book><page id=\"one\"><source id=\"s\" server=\"b\"/></page>"
                           "<page id=\"two\"/></book></corvanetemplate>",
                     url("failed.rdx"), {}, false));
    QVERIFY(finished.wait(eventTimeout));
    QCOMPARE(built, pagesBuilt);
    // The first argument of finishedLoading is the list of built pages, and it is empty.
    QVERIFY(finished.first().first().value<QList<CVReportView::TemplatePage *>>().isEmpty());
    QVERIFY(tpl.pages.isEmpty());
    QCOMPARE(tpl.bookTask.sibling(tpl.bookTask.row(), CV::TaskFieldStatus).data().toString(),
             bookStatus);
    QCOMPARE(tpl.status, Template::StatusAborted);
    QCOMPARE(model.runOutcome(), QString("Failed"));
    const QString name = url("failed.rdx").toString();
    // The last message, at CriticalError, names the sources that failed. The processing message is
    // the last Info, so it comes before the failure message.
    QCOMPARE(messages.messages.last().text,
             "The run of " + name + " failed. Data of the source(s) " + failed
                 + " could not be fetched.");
    QCOMPARE(messages.messages.last().level, Log::CriticalError);
    QCOMPARE(messages.texts(Log::Info).last(), "Template processing finished for " + name + ".");
}

void tst_TemplateSources::rowlessSourceExcusesOnlyItsMissingTable_data()
{
    QTest::addColumn<bool>("cached");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("level");

    // Each case runs twice: once right after the fetch and once after a reload that reuses the
    // fetched data.
    for (const bool cached : { false, true }) {
        const QByteArray run = cached ? "run from the cache, " : "fetching run, ";
        // A statement that misses the rowless source's own table is logged at Error level,
        // whatever the capitalization. Missing another table, or a column named like the source,
        // is logged at CriticalError.
        QTest::newRow(run + "its own table") << cached << "SELECT name FROM nohosts"
                                             << int(Log::Error);
        QTest::newRow(run + "its own table, capitals") << cached << "SELECT name FROM NoHosts"
                                                       << int(Log::Error);
        QTest::newRow(run + "another table missing, the source named")
            << cached << "SELECT name AS nohosts FROM hots" << int(Log::CriticalError);
        QTest::newRow(run + "no such column of that name")
            << cached << "SELECT nohosts FROM sqlite_master" << int(Log::CriticalError);
    }
}

// A source fetched whole that found no rows has no table: a statement that misses that table
// is no error of the run, any other failure is, also when it names the source.
void tst_TemplateSources::rowlessSourceExcusesOnlyItsMissingTable()
{
    QFETCH(bool, cached);
    QFETCH(QString, statement);
    QFETCH(int, level);
    // This script writes a reply with a text element, no rows and an exit status of 0, so the
    // source ends up without a table.
    QVERIFY(fakes->add(15, 1, "cat > /dev/null\n"
                              "echo '<?xml version=\"1.0\"?><cvipc version=\"1.1\">"
                              "<text id=\"0\" value=\"Done\"/></cvipc>'"));
    TaskTreeModel model;
    Template tpl(&model);
    MessageLog messages(&tpl);
    const QString body = servers() + "<sources><source id=\"nohosts\" server=\"a\"/></sources>";
    QVERIFY(run(&tpl, body, "rowless.rdx"));
    QVERIFY(waitForPages(&tpl));
    QCOMPARE(tpl.status, Template::StatusFinished);
    // Reloading the same template reuses the completed fetch, so fetchers still holds one module.
    // finishedLoading may already have been emitted inside run(), which is why its count is
    // checked before waiting.
    if (cached) {
        QSignalSpy finished(&tpl, &Template::finishedLoading);
        QVERIFY(run(&tpl, body, "rowless.rdx"));
        QVERIFY(finished.size() == 1 || finished.wait(eventTimeout));
        QCOMPARE(tpl.fetchers.size(), 1);
        QCOMPARE(tpl.status, Template::StatusFinished);
    }
    // Clearing first leaves only the query's messages: exactly two, the last one quoting the
    // statement at the level given by the row.
    messages.clear();
    QVERIFY(!tpl.executeQuery(statement, "Query error: ", QSourceLocation()));
    QCOMPARE(messages.messages.size(), 2);
    QVERIFY2(messages.messages.last().text.contains(" Query: " + statement),
             qPrintable(messages.messages.last().text));
    QCOMPARE(int(messages.messages.last().level), level);
}

QTEST_MAIN(tst_TemplateSources)
#include "tst_templatesources.moc"
