/*
 * Tests Template's loading and its run life cycle, each on a fresh TaskTreeModel and Template
 * built over it. A test calls load with the template text, the template's URL, input presets and a
 * flag. It then checks the returned value, the status, the signals caught by spies or lambdas, the
 * messages kept by MessageLog and the task rows of the model. All templates, their included part
 * and the automatic run database beside each one live in dir, so a test's database is found by its
 * template's name. initTestCase must run first: it points the program at the temporary home and
 * writes the part.xml that preprocessed includes.
 */
#include "databaseaccess.h"
#include "rundatabaselock.h"
#include "tasktreemodel.h"
#include "template.h"
#include "templatetesting.h"

#include <QApplication>
#include <QDialog>
#include <QGraphicsTextItem>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using CVReportView::Log;
using CVReportView::RunDatabaseLock;
using CVReportView::TaskTreeModel;
using CVReportView::Template;

namespace {

// Top-level task titles with their status texts.
QStringList taskRows(const TaskTreeModel &model)
{
    // Reads only top-level rows: column 0 gives the title and CV::TaskFieldStatus the status,
    // joined like "Load sources | Done". The tests compare the whole list, so an extra or missing
    // task fails them as much as a wrong status.
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        rows << model.index(row, 0).data().toString() + " | "
                    + model.index(row, CV::TaskFieldStatus).data().toString();
    }
    return rows;
}

// Gives pdfinfo's standard output after waiting up to 30 s. If the program is absent or fails, the
// text is empty, so the page checks fail rather than the test stopping.
QString pdfInfo(const QString &file)
{
    QProcess process;
    process.start("pdfinfo", { file });
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class tst_Template : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void construction();
    void statusNames();
    void loadFails_data();
    void loadFails();
    void presetNamingNoInput_data();
    void presetNamingNoInput();
    void versionCheck_data();
    void versionCheck();
    void rootAttributes_data();
    void rootAttributes();
    void preprocessed();
    void freshRunWithoutSources();
    void sameTemplateAgainIsCached();
    void otherTemplatePurges();
    void cachedRunWithoutBook();
    void freshRunWithoutBook();
    void givenUpRunIsNotFinishedLater();
    void inputDialogCanceled();
    void cancel();
    void canceledRunEndsSayingSo_data();
    void canceledRunEndsSayingSo();
    void exportPDF();

private:
    // A template's folder decides where its automatic database goes: fresh.rdx in dir leads to
    // fresh.sqlite in dir, as the message checked in freshRunWithoutSources shows.
    QUrl templateUrl(const QString &name) const { return QUrl::fromLocalFile(dir.filePath(name)); }

    // home is handed to useTestHome in initTestCase; dir holds the templates, their databases, SQL
    // files and exported PDFs for the whole test case.
    QTemporaryDir home;
    QTemporaryDir dir;
};

void tst_Template::initTestCase()
{
    QVERIFY(useTestHome(home.path()));
    // The file that preprocessed includes by the relative URL part.xml; its book element takes the
    // include's place.
    QVERIFY(writeFile(dir.filePath("part.xml"), "<corvanetemplate><book/></corvanetemplate>"));
}

void tst_Template::construction()
{
    TaskTreeModel model;
    Template tpl(&model);
    // These are the defaults before any load: only the listed element names, six paper sizes, a
    // database owned by the template, and no data, size or resolution yet.
    QCOMPARE(tpl.elementNames,
             QStringList({ "source", "query", "page", "graph", "barchart", "piechart",
                           "percentbarchart", "bubblechart", "forecast", "peakanalysis" }));
    QCOMPARE(tpl.paperSizes.size(), 6);
    QCOMPARE(tpl.paperSizes.value("tabloid"), QPrinter::Tabloid);
    QCOMPARE(tpl.database->parent(), &tpl);
    QCOMPARE(tpl.status, Template::StatusNotStarted);
    QVERIFY(!tpl.dataAvailable);
    QVERIFY(tpl.runSequential);
    QVERIFY(tpl.asyncMode);
    QVERIFY(tpl.nullStrings);
    QCOMPARE(tpl.dpiX, -1.0);
    QVERIFY(!tpl.pageSize.isValid());
    QCOMPARE(tpl.tasks, &model);
    QVERIFY(!tpl.fetcherCheckTimer->isActive());
    QVERIFY(tpl.fetcherCheckTimer->isSingleShot());
}

void tst_Template::statusNames()
{
    QCOMPARE(Template::statusName(Template::StatusNotStarted), QString("not started"));
    QCOMPARE(Template::statusName(Template::StatusStarted), QString("started"));
    QCOMPARE(Template::statusName(Template::StatusFinished), QString("finished"));
    QCOMPARE(Template::statusName(Template::StatusAborted), QString("aborted"));
    // Any status beyond the known ones is named like StatusAborted, while unknown fetch statuses,
    // such as 4 and 10, get their own "unknown status".
    QCOMPARE(Template::statusName(Template::Status(9)), QString("aborted"));
    QCOMPARE(Template::fetchStatusName(FetchStatusNotStarted), QString("not started"));
    QCOMPARE(Template::fetchStatusName(FetchStatusStarted), QString("started"));
    QCOMPARE(Template::fetchStatusName(FetchStatus(4)), QString("unknown status"));
    QCOMPARE(Template::fetchStatusName(FetchStatusCanceled), QString("canceled"));
    QCOMPARE(Template::fetchStatusName(FetchStatusAborted), QString("aborted"));
    QCOMPARE(Template::fetchStatusName(FetchStatusFinished), QString("finished"));
    QCOMPARE(Template::fetchStatusName(FetchStatus(10)), QString("unknown status"));
}

void tst_Template::loadFails_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("line");

    QTest::newRow("empty text") << "" << "No data in buffer" << -1;
    QTest::newRow("syntax error") << "<corvanetemplate>\n<book>\n</corvanetemplate>"
                                  << "tag mismatch" << 3;
    QTest::newRow("other root") << "\n<template/>" << "File is not a Corvane template file." << 2;
}

void tst_Template::loadFails()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QFETCH(int, line);

    TaskTreeModel model;
    Template tpl(&model);
    MessageLog messages(&tpl);
    QList<Template::Status> statuses;
    connect(&tpl, &Template::statusChanged, this,
            [&](Template::Status value) { statuses << value; });
    // A failed load returns false after exactly two status changes, Started then Aborted, with no
    // Finished in between.
    QVERIFY(!tpl.load(text, templateUrl("t.rdx"), {}, false));
    QCOMPARE(tpl.status, Template::StatusAborted);
    // The starting message comes first even when the text cannot be parsed, and the failure is an
    // Error located at the template's URL and line.
    QCOMPARE(statuses, QList<Template::Status>({ Template::StatusStarted, Template::StatusAborted }));
    const MessageLog::Message *failed = messages.find("Loading template failed: " + reason);
    QVERIFY2(failed, qPrintable(messages.texts().join('\n')));
    QCOMPARE(failed->level, Log::Error);
    QCOMPARE(failed->location.line(), qint64(line));
    QCOMPARE(failed->location.uri(), templateUrl("t.rdx"));
    QCOMPARE(messages.messages.first().text, "Template processing starting for "
                                                 + templateUrl("t.rdx").toString());
}

void tst_Template::presetNamingNoInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("line");

    QTest::newRow("--input-dya for day")
        << "<corvanetemplate>\n<inputs>\n<input id=\"day\" type=\"text\"/>"
           "<input id=\"server\" type=\"text\"/></inputs><book><page/></book>"
           "</corvanetemplate>"
        << "--input-dya names no input of the template (its inputs: day, server)." << 2;
    QTest::newRow("template without inputs")
        << "<corvanetemplate>\n<book><page/></book></corvanetemplate>"
        << "--input-day, --input-dya name no input: the template has none." << 1;
}

// A command-line export's preset that names no input gives the run up before anything is
// bound, opened or fetched: its report would be one of other values than those asked for.
void tst_Template::presetNamingNoInput()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QFETCH(int, line);

    // The run database of an earlier row.
    QFile::remove(dir.filePath("presets.sqlite"));
    // Removing it lets the later check prove that this row made no database of its own.
    TaskTreeModel model;
    Template tpl(&model);
    MessageLog messages(&tpl);
    // "day" names a real input in the first row, but "dya" does not. In the second row the
    // template has no inputs, so both names are reported, in the order given.
    QVERIFY(!tpl.load(text, templateUrl("presets.rdx"), { { "day", "2024-03-02" },
                                                          { "dya", "2024-03-02" } },
                      true));
    QCOMPARE(tpl.status, Template::StatusAborted);
    const MessageLog::Message *failed = messages.find("Loading template failed: " + reason);
    QVERIFY2(failed, qPrintable(messages.texts().join('\n')));
    QCOMPARE(failed->location.line(), qint64(line));
    // Neither an input message nor a database file shows that the run was given up before any
    // binding or opening.
    QVERIFY(!messages.mentions("Input values"));
    QVERIFY(!QFile::exists(dir.filePath("presets.sqlite")));
    // Without the options the same template runs.
    QVERIFY(tpl.load(text, templateUrl("presets.rdx"), {}, true));
    QVERIFY(waitForPages(&tpl));
    QCOMPARE(tpl.status, Template::StatusFinished);
}

void tst_Template::versionCheck_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("report");
    // "1.2v15" matches the running version and " 1.0 " is accepted despite its spaces. A higher
    // version or a malformed one is reported as an error, yet load still returns true and the run
    // finishes.
    QTest::newRow("1.2v15") << "1.2v15" << "";
    QTest::newRow(" 1.0 ") << " 1.0 " << "";
    QTest::newRow("1.3") << "1.3"
                         << "Tallyscope version (1.2v15) does not meet template requirements (1.3).";
    QTest::newRow("abc") << "abc" << "Incorrect minimum client version attribute format: abc";
}

void tst_Template::versionCheck()
{
    QFETCH(QString, version);
    QFETCH(QString, report);

    TaskTreeModel model;
    Template tpl(&model);
    MessageLog messages(&tpl);
    QVERIFY(tpl.load(QStringLiteral("<corvanetemplate\nminclientversion=\"%1\"><book/>"
                                    "</corvanetemplate>")
                         .arg(version),
                     templateUrl("version.rdx"), {}, false));
    const QStringList errors = messages.texts(Log::Error);
    QCOMPARE(errors, report.isEmpty() ? QStringList() : QStringList(report));
    if (!report.isEmpty())
        QCOMPARE(messages.find(report)->location.line(), qint64(2));
    QVERIFY(waitForPages(&tpl));
    QCOMPARE(tpl.status, Template::StatusFinished);
}

void tst_Template::rootAttributes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("asyncMode");
    QTest::addColumn<bool>("nullStrings");
    // The root's name is matched regardless of case. Only the padded, upper-case " FALSE " turns
    // off nullStrings; "no" leaves the default on.
    QTest::newRow("defaults") << "" << true << true;
    QTest::newRow("dbmode sync") << "dbmode=\"sync\"" << false << true;
    QTest::newRow("dbnullstr FALSE ") << "dbnullstr=\" FALSE \"" << true << false;
    QTest::newRow("dbnullstr no") << "dbnullstr=\"no\"" << true << true;
}

void tst_Template::rootAttributes()
{
    QFETCH(QString, attributes);
    QFETCH(bool, asyncMode);
    QFETCH(bool, nullStrings);
    TaskTreeModel model;
    Template tpl(&model);
    QVERIFY(tpl.load("<CorvaneTemplate " + attributes + "><book/></CorvaneTemplate>",
                     templateUrl("attributes.rdx"), {}, false));
    QCOMPARE(tpl.asyncMode, asyncMode);
    QCOMPARE(tpl.nullStrings, nullStrings);
}

void tst_Template::preprocessed()
{
    TaskTreeModel model;
    Template tpl(&model);
    QList<QPair<QUrl, QString>> emitted;
    connect(&tpl, &Template::preprocessed, this,
            [&](const TemplateUrl &url, const QString &text) { emitted.append({ url, text }); });
    // The include is resolved against the template's own folder. The preprocessed signal comes
    // once, with the template's URL and the expanded text, indented by four spaces.
    QVERIFY(tpl.load("<corvanetemplate><include url=\"part.xml\"/></corvanetemplate>",
                     templateUrl("pre.rdx"), {}, false));
    QCOMPARE(emitted.size(), 1);
    QCOMPARE(emitted.first().first, templateUrl("pre.rdx"));
    QCOMPARE(emitted.first().second, QString("<corvanetemplate>\n    <book/>\n"
                                             "</corvanetemplate>\n"));
}

void tst_Template::freshRunWithoutSources()
{
    TaskTreeModel model;
    Template tpl(&model);
    MessageLog messages(&tpl);
    QSignalSpy status(&tpl, &Template::statusChanged);
    QSignalSpy data(&tpl, &Template::dataStatusChanged);
    QSignalSpy finished(&tpl, &Template::finishedLoading);

    QVERIFY(tpl.load("<corvanetemplate><book/></corvanetemplate>", templateUrl("fresh.rdx"), {},
                     false));
    // In this order, among the messages of the steps.
    int last = -1;
    // Each text must stand after the one before it. A missing text gives -1, which is never above
    // last, so both absence and a wrong order fail.
    for (const QString &text :
         { "Template processing starting for " + templateUrl("fresh.rdx").toString(),
           "Preprocessing starting for template " + templateUrl("fresh.rdx").toString() + ".",
           QString("Template URL has changed, auto-purging cached data."),
           QString("Clearing template database."),
           "Using automatic database file " + dir.filePath("fresh.sqlite") + "." }) {
        const int at = messages.texts().indexOf(text);
        QVERIFY2(at > last, qPrintable(text));
        last = at;
    }
    // The rest follows from the event loop, never inside load.
    QVERIFY(finished.isEmpty());
    QVERIFY(tpl.running);
    // The fresh run ends in the event loop, so the wait is needed before its result can be read.
    QVERIFY(finished.wait(eventTimeout));

    QCOMPARE(tpl.status, Template::StatusFinished);
    // Two status changes (Started, Finished) and a single data-status change mark one full fresh
    // run.
    QCOMPARE(status.size(), 2);
    QCOMPARE(data.size(), 1);
    QVERIFY(tpl.dataAvailable);
    QVERIFY(!tpl.running);
    QVERIFY(messages.contains("Done parsing sources"));
    QCOMPARE(messages.texts().last(),
             "Template processing finished for " + templateUrl("fresh.rdx").toString() + ".");
    QCOMPARE(taskRows(model), QStringList({ "Load sources | Done", "Process book | Done" }));
    // The sources task ends at full progress, 100 of 100, with 0 as its lower bound.
    QCOMPARE(tpl.sourcesTask.sibling(tpl.sourcesTask.row(), CV::TaskFieldProgress)
                 .data()
                 .value<CV::ProgressStatus>(),
             (CV::ProgressStatus{ 0, 100, 100 }));
    QVERIFY(tpl.document.isNull());
}

void tst_Template::sameTemplateAgainIsCached()
{
    TaskTreeModel model;
    Template tpl(&model);
    const QString text = "<corvanetemplate><inputs><input id=\"i\" type=\"text\"/></inputs>"
                         "<book><page/></book></corvanetemplate>";
    // The first run fills the run database with input i set to 1, so the second load below can
    // find cached data.
    QVERIFY(tpl.load(text, templateUrl("cached.rdx"), { { "i", "1" } }, true));
    QVERIFY(waitForPages(&tpl));
    QVERIFY(tpl.dataAvailable);

    // No dialog is asked for: a second run of the same template takes no inputs.
    MessageLog messages(&tpl);
    QSignalSpy finished(&tpl, &Template::finishedLoading);
    // Unlike a fresh run, the cached one emits finishedLoading before load returns, and only the
    // book task appears: there is no "Load sources" row and the database is not cleared.
    QVERIFY(tpl.load(text, templateUrl("cached.rdx"), {}, false));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(taskRows(model), QStringList({ "Process book | Done" }));
    QVERIFY(!messages.mentions("Input values"));
    QVERIFY(!messages.contains("Clearing template database."));
    QCOMPARE(tpl.status, Template::StatusFinished);
    QCOMPARE(messages.texts().last(),
             "Template processing finished for " + templateUrl("cached.rdx").toString() + ".");

    // After a clean reload the run is fresh again.
    tpl.cleanup();
    QVERIFY(!tpl.dataAvailable);
    QVERIFY(tpl.load(text, templateUrl("cached.rdx"), { { "i", "2" } }, true));
    QVERIFY(waitForPages(&tpl));
    QCOMPARE(tpl.substituteVariables("$i"), QString("2"));
}

void tst_Template::otherTemplatePurges()
{
    TaskTreeModel model;
    Template tpl(&model);
    QVERIFY(tpl.load("<corvanetemplate><book/></corvanetemplate>", templateUrl("one.rdx"), {},
                     false));
    QVERIFY(waitForPages(&tpl));
    // The table is also listed in sourceTables so that the purge in the next load has something to
    // remove.
    QVERIFY(tpl.executeQuery("CREATE TABLE fetched (x)", QString(), QSourceLocation()));
    tpl.sourceTables << "fetched";

    QSignalSpy data(&tpl, &Template::dataStatusChanged);
    // Another URL clears the data at once: a single data-status change to false and an empty
    // one.sqlite. previousUrl still names the first template while the new run goes on.
    QVERIFY(tpl.load("<corvanetemplate><book/></corvanetemplate>", templateUrl("two.rdx"), {},
                     false));
    QCOMPARE(data.size(), 1);
    QCOMPARE(data.first().first().toBool(), false);
    QCOMPARE(sqlite3(dir.filePath("one.sqlite"), "SELECT count(*) FROM sqlite_master"),
             QString("0"));
    QCOMPARE(tpl.previousUrl, templateUrl("one.rdx"));
    QVERIFY(waitForPages(&tpl));
}

void tst_Template::cachedRunWithoutBook()
{
    TaskTreeModel model;
    Template tpl(&model);
    QVERIFY(tpl.load("<corvanetemplate><book/></corvanetemplate>", templateUrl("nobook.rdx"), {},
                     false));
    QVERIFY(waitForPages(&tpl));
    MessageLog messages(&tpl);
    // A cached run finds the missing book inside load and returns false, marking the book task
    // Skipped. A fresh run, as in the next test, returns true and fails later, with other wording.
    QVERIFY(!tpl.load("<corvanetemplate/>", templateUrl("nobook.rdx"), {}, false));
    QCOMPARE(taskRows(model), QStringList({ "Process book | Skipped" }));
    QVERIFY(messages.contains("Loading template failed: No <Book> element could be found."));
    QCOMPARE(tpl.status, Template::StatusAborted);
}

void tst_Template::freshRunWithoutBook()
{
    TaskTreeModel model;
    Template tpl(&model);
    MessageLog messages(&tpl);
    // load returns true here: the missing book only shows once the event loop runs the book step.
    QVERIFY(tpl.load("<corvanetemplate/>", templateUrl("nobook2.rdx"), {}, false));
    QSignalSpy status(&tpl, &Template::statusChanged);
    QTRY_COMPARE_WITH_TIMEOUT(tpl.status, Template::StatusAborted, eventTimeout);
    QVERIFY(messages.contains("Loading template failed: No \"Book\" element could be found."));
    QCOMPARE(taskRows(model), QStringList({ "Load sources | Done", "Process book | Failed" }));
    // The finishing message is still sent, and then that the run failed.
    const QString name = templateUrl("nobook2.rdx").toString();
    // The last two messages are the usual finishing line and then the failure, as a CriticalError.
    QCOMPARE(messages.texts().mid(messages.texts().size() - 2),
             QStringList({ "Template processing finished for " + name + ".",
                           "The run of " + name + " failed." }));
    QCOMPARE(messages.messages.last().level, Log::CriticalError);
}

void tst_Template::givenUpRunIsNotFinishedLater()
{
    TaskTreeModel model;
    Template tpl(&model);
    MessageLog messages(&tpl);
    QSignalSpy finished(&tpl, &Template::finishedLoading);
    // This template, with a login and a server using it, makes load give up and return false. The
    // 200 ms wait proves no later step still emits finishedLoading or changes the status.
    QVERIFY(!tpl.load("<corvanetemplate><logins><login id=\"a\"/></logins><servers>"
                      "<server id=\"s\" address=\"h\" login=\"a\"/></servers><book/>"
                      "</corvanetemplate>",
                      templateUrl("givenup.rdx"), {}, false));
    QCOMPARE(tpl.status, Template::StatusAborted);
    QVERIFY(!finished.wait(200));
    QCOMPARE(tpl.status, Template::StatusAborted);
    QVERIFY(!tpl.dataAvailable);
}

void tst_Template::inputDialogCanceled()
{
    ProgramLog programLog;
    TaskTreeModel model;
    Template tpl(&model);
    // The zero-delay timer fires inside the event loop of the modal input dialog opened by load
    // and rejects that dialog.
    QTimer::singleShot(0, this, [] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    QVERIFY(!tpl.load("<corvanetemplate>\n<inputs><input id=\"x\"/></inputs><book/>"
                      "</corvanetemplate>",
                      templateUrl("inputs.rdx"), {}, false));
    QCOMPARE(tpl.status, Template::StatusAborted);
    QVERIFY(!tpl.running);
    QVERIFY(programLog.text().contains("Info Canceled from input box."));
    // A rejected input dialog ends the run before any task is added to the model.
    QCOMPARE(model.rowCount(), 0);
}

void tst_Template::cancel()
{
    ProgramLog programLog;
    TaskTreeModel model;
    Template tpl(&model);
    QVERIFY(tpl.load("<corvanetemplate><book/></corvanetemplate>", templateUrl("cancel.rdx"), {},
                     false));
    // Cancelling right after load, before the event loop runs the rest, marks the sources task
    // Canceled at once.
    tpl.cancel();
    QCOMPARE(tpl.status, Template::StatusAborted);
    QVERIFY(programLog.text().contains("Info Report generation canceled"));
    QCOMPARE(taskRows(model).first(), QString("Load sources | Canceled"));

    // The run still ends: its book builds nothing, the data are not taken as complete, and
    // the run stays cancelled rather than finished.
    QSignalSpy canceledStatus(&tpl, &Template::statusChanged);
    // waitForPages still succeeds, but no status change follows, so the run stays aborted and its
    // data incomplete.
    QVERIFY(waitForPages(&tpl));
    QCOMPARE(tpl.status, Template::StatusAborted);
    QCOMPARE(canceledStatus.size(), 0);
    QVERIFY(!tpl.dataAvailable);
    QCOMPARE(taskRows(model).last(), QString("Process book | Canceled"));

    // After a finished run only the status changes.
    QVERIFY(tpl.load("<corvanetemplate><book/></corvanetemplate>", templateUrl("cancel.rdx"), {},
                     false));
    QVERIFY(waitForPages(&tpl));
    QCOMPARE(tpl.status, Template::StatusFinished);
    QSignalSpy status(&tpl, &Template::statusChanged);
    // A cancel after a finished run changes only the status, with one signal. The data already
    // fetched stay available, and the given text reaches the program's log.
    tpl.cancel("late", 4);
    QCOMPARE(status.size(), 1);
    QCOMPARE(tpl.status, Template::StatusAborted);
    QVERIFY(tpl.dataAvailable);
    QVERIFY(programLog.text().contains("Info late"));
}

void tst_Template::canceledRunEndsSayingSo_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("logged");
    // Each row names how early the cancel comes and the line expected in the program's log: both
    // input-dialog rows log the input-box cancel, the later stages the generic one.
    QTest::newRow("Cancel in the inputs") << "Cancel in the inputs" << "Canceled from input box.";
    QTest::newRow("Escape in the inputs") << "Escape in the inputs" << "Canceled from input box.";
    QTest::newRow("cancel while waiting for the run database")
        << "cancel while waiting" << "Report generation canceled";
    QTest::newRow("cancel while an SQL file is imported")
        << "cancel while importing" << "Report generation canceled";
}

// However early the user cancels a run, it ends as one cancelled while it fetched: its last
// message says that it was cancelled, once, and none that it failed. The program's log keeps
// its own line of the cancel.
void tst_Template::canceledRunEndsSayingSo()
{
    QFETCH(QString, stage);
    QFETCH(QString, logged);
    ProgramLog programLog;
    TaskTreeModel model;
    Template tpl(&model);
    MessageLog messages(&tpl);
    const QUrl url = templateUrl("early.rdx");
    QFile::remove(dir.filePath("early.sqlite"));
    // other takes the lock of the run's own database in this process. The Template's attempt then
    // finds it busy and logs that it is waiting, which is where the cancel is sent.
    RunDatabaseLock other;
    QString body = "<book/>";
    QString cancelAt;
    if (stage.endsWith(" in the inputs")) {
        body = "<inputs><input type=\"text\" id=\"t\" default=\"x\"/></inputs><book/>";
        const bool escape = stage.startsWith("Escape");
        // Escape is sent to the focused widget, or to the dialog if nothing has focus. The other
        // row clicks the button named cancelButton, so both ways out of the dialog are tested.
        QTimer::singleShot(0, this, [escape] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            if (escape) {
                QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog,
                                Qt::Key_Escape);
            } else if (auto *button = dialog->findChild<QPushButton *>("cancelButton")) {
                button->click();
            }
        });
    } else if (stage == "cancel while waiting") {
        // The lock file name that the run computes for early.sqlite; holding it before load keeps
        // the run waiting.
        const QString lockFile = RunDatabaseLock::lockFileName(0, dir.filePath("early.sqlite"));
        QCOMPARE(other.tryLock(lockFile), RunDatabaseLock::Locked);
        cancelAt = "is in use by another run: waiting";
    } else {
        QVERIFY(writeFile(dir.filePath("early.sql"),
                          "CREATE TABLE e (a);\nINSERT INTO e VALUES (1);\n"
                          "INSERT INTO e VALUES (2);\n"));
        body = "<files><file path=\"early.sql\"/></files><book/>";
        cancelAt = "Query: CREATE TABLE e";
    }
    if (!cancelAt.isEmpty()) {
        // The cancel is deferred with a timer so it runs from the event loop while the run waits
        // or imports, not inside the emitting of the message.
        connect(&tpl, &Template::message, this, [&tpl, cancelAt](const QString &text) {
            if (text.contains(cancelAt))
                QTimer::singleShot(0, &tpl, [&tpl] { tpl.cancel(); });
        });
    }
    int ends = 0;
    // ends counts finishedLoading, which must not fire at all, not even in the 200 ms after the
    // aborted load returns.
    connect(&tpl, &Template::finishedLoading, this, [&ends] { ++ends; });
    QVERIFY(!tpl.load("<corvanetemplate>" + body + "</corvanetemplate>", url, {}, false));
    QCOMPARE(tpl.status, Template::StatusAborted);
    QCOMPARE(model.runOutcome(), QString("Canceled"));
    // Nothing of the run is left to end it once more.
    QTest::qWait(200);
    QCOMPARE(ends, 0);

    const QString name = url.toString();
    const QStringList texts = messages.texts();
    QVERIFY2(!texts.isEmpty(), qPrintable(stage));
    // The run's only closing line says it was canceled, at Info level. No message of any level
    // reports an error, so cancelling is never mistaken for a failure.
    QCOMPARE(texts.last(), "The run of " + name + " was canceled.");
    QCOMPARE(messages.find(texts.last())->level, Log::Info);
    QCOMPARE(texts.filter("The run of " + name).size(), 1);
    QCOMPARE(messages.texts(Log::Error) + messages.texts(Log::CriticalError), QStringList());
    QVERIFY2(programLog.text().contains("Info " + logged), qPrintable(programLog.text()));
}

void tst_Template::exportPDF()
{
    TaskTreeModel model;
    Template tpl(&model);
    const QString empty = dir.filePath("empty.pdf");
    // With no pages the exported file still has one page.
    tpl.exportPDF(empty);
    QVERIFY(pdfInfo(empty).contains(QRegularExpression("Pages: +1\\b")));

    for (int i = 0; i < 2; ++i) {
        auto *page = new FakePage;
        page->setSceneRect(0, 0, 800, 600);
        page->addText(QStringLiteral("page %1").arg(i + 1));
        // Two 800 by 600 scenes, each with its own text, make up the document to export.
        tpl.pages << page;
    }
    tpl.paperSize = QPrinter::A3;
    tpl.landscape = QPrinter::Landscape;
    const QString two = dir.filePath("two.pdf");
    tpl.exportPDF(two);
    const QString info = pdfInfo(two);
    QVERIFY2(info.contains(QRegularExpression("Pages: +2\\b")), qPrintable(info));
    // A3 in landscape is 420 by 297 mm, which pdfinfo reports as 1191 x 842 points.
    QVERIFY2(info.contains(QRegularExpression("Page size: +1191 x 842 pts")), qPrintable(info));
}

QTEST_MAIN(tst_Template)
#include "tst_template.moc"
