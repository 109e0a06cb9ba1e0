#include "apptestenv.h"
#include "buttonselector.h"
#include "canvas.h"
#include "databaseaccess.h"
#include "executionview.h"
#include "fakefetchers.h"
#include "fetchershell.h"
#include "mainwidget.h"
#include "messageitem.h"
#include "messagemodel.h"
#include "pagemodel.h"
#include "reportmainwindow.h"
#include "reportsidebar.h"
#include "reportview.h"
#include "reportwidget.h"
#include "rundatabaselock.h"
#include "templateeditor.h"
#include "templatepage.h"
#include "testserverprocess.h"
#include "view.h"

#include "cv_init.h"
#include "verndal_random.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlRecord>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <sys/stat.h>

#include <memory>

using namespace CVReportView;

// How a template run goes in the main window: run, cancel, clear and run through the window's
// actions, with the task tree, the messages panel, the status bar and the viewer as the user
// sees them. The fetchers are stand-ins written by the test, or fetcher151 itself against an
// address where nothing listens (127.0.0.121) and against cvdb-testserver on 127.0.0.157.
class TstReportMainWindowRuns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void viewerForgetsThePagesOfARunThatEndsWithout();
    void noRestartWhileAnInlineSourceIsFetched();
    void loadSourcesIsDoneOnlyWhenTheFetcherEnds();
    void cancelShowsCanceledOnceTheFetcherEnds();
    void rerunWaitsForTheCanceledFetcher();
    void failedFetchIsShownFailed();
    void cancelIsReportedAsCanceled();
    void earlyCancelIsReportedAsCanceled_data();
    void earlyCancelIsReportedAsCanceled();
    void failedFetchShowsNoEarlierRunsReport();

private:
    QAction *action(const QString &text) const;
    // The task row of that title (searched through the whole tree) in the execution view.
    QModelIndex taskRow(const QString &title) const;
    QString taskText(const QString &title, int column = 2) const;
    QString writeTemplate(const QString &name, const QString &text) const;
    void openTemplate(const QString &path);
    // Answers the next modal dialog (the template's inputs) with OK or Cancel.
    static void answerDialog(bool accept);
    int warnings(const QString &part) const;
    // The lines of the messages panel, each as its type's number, a blank and its text; those
    // of the type Verbose only when asked for.
    QStringList panelLines(bool verbose = false) const;
    QString overallProgressText() const;
    // The example report with the defaults of its inputs set to the address and the day.
    QString writeExample(const QString &address, const QString &day) const;
    QString read(const QString &name) const { return QString::fromUtf8(fakes->read(name)); }

    std::unique_ptr<ReportMainWindow> window;
    std::unique_ptr<FakeFetchers> fakes;
    AppTestEnv env;
};

namespace {

QStringList seenWarnings;
QtMessageHandler previousHandler = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg)
        seenWarnings << text;
    previousHandler(type, context, text);
}

// A stand-in fetcher of the run's source: notes its start and end in "order" with its number
// (1 for the first run), and reports rows for the source (task 0) until "release-<number>"
// exists; the count of rows sent is in "sent-<number>", replaced whole so that no read finds
// it empty. SIGTERM does not stop it, as the fetcher that writes a whole list before it looks.
QByteArray listingFetcher()
{
    return "trap '' TERM\n"
           "here=$(dirname \"$0\")\n"
           "cat > /dev/null\n"
           "n=$(( $(cat \"$here/runs\" 2>/dev/null || echo 0) + 1 )); echo $n > \"$here/runs\"\n"
           "echo \"start $n\" >> \"$here/order\"\n"
           "printf '<?xml version=\"1.0\"?><cvipc version=\"1.1\">'\n"
           "sent=0\n"
           "while [ ! -e \"$here/release-$n\" ]; do\n"
           "  printf '<rows id=\"0\" value=\"1\"/>'\n"
           "  sent=$((sent + 1)); echo $sent > \"$here/sent-$n.new\"\n"
           "  mv \"$here/sent-$n.new\" \"$here/sent-$n\"\n"
           "  sleep 0.02\n"
           "done\n"
           "printf '<text id=\"0\" value=\"Done\"/></cvipc>'\n"
           "echo \"end $n\" >> \"$here/order\"\n";
}

// A stand-in fetcher that writes until it is told to terminate, and then ends as fetcher151
// does on SIGTERM: with its error "Terminated by SIGTERM." and exit code 1.
QByteArray terminatedFetcher()
{
    return "cat > /dev/null\n"
           "trap 'printf \"<error id=\\\"-1\\\" text=\\\"Terminated by SIGTERM.\\\"/></cvipc>\"; "
           "exit 1' TERM\n"
           "printf '<?xml version=\"1.0\"?><cvipc version=\"1.1\">'\n"
           "while :; do\n"
           "  printf '<rows id=\"0\" value=\"1\"/>'\n"
           "  sleep 0.02\n"
           "done\n";
}

const char sourcesTemplate[] =
    "<corvanetemplate>\n"
    "<logins><login id=\"l\" username=\"u\" password=\"p\"/></logins>\n"
    "<servers><server id=\"a\" address=\"host-a\" login=\"l\" version=\"15.1\"/></servers>\n"
    "<sources><source id=\"hosts\" server=\"a\" type=\"list\" path=\"/x/\"/></sources>\n"
    "<book><page id=\"p\"><h1>Hosts</h1></page></book>\n"
    "</corvanetemplate>\n";

} // namespace

void TstReportMainWindowRuns::initTestCase()
{
    QVERIFY(env.isValid());
    QVERIFY(cv_init(0));
    QVERIFY(verndal_random_open());
    // The run databases of unsaved templates go here, where the test can see them.
    QVERIFY(QDir().mkpath(env.path("tmp")));
    qputenv("TMPDIR", QFile::encodeName(env.path("tmp")));
    previousHandler = qInstallMessageHandler(recordWarnings);
    qRegisterMetaType<QList<TemplatePage *>>();
}

void TstReportMainWindowRuns::init()
{
    QSettings().clear();
    seenWarnings.clear();
    fakes.reset(new FakeFetchers);
    QVERIFY(fakes->add(15, 1, listingFetcher()));
    FetcherShell::setProgramDirectory(fakes->path());
    window.reset(new ReportMainWindow);
    window->show();
}

void TstReportMainWindowRuns::cleanup()
{
    // A stand-in still waiting is let go, so that the window's end does not wait for it.
    for (int n = 1; n <= 3; ++n)
        QFile(fakes->path() + QStringLiteral("/release-%1").arg(n)).open(QIODevice::WriteOnly);
    window.reset();
    fakes.reset();
}

void TstReportMainWindowRuns::cleanupTestCase()
{
    FetcherShell::setProgramDirectory(QString());
    qInstallMessageHandler(previousHandler);
}

QAction *TstReportMainWindowRuns::action(const QString &text) const
{
    // The run action takes the name of the template it runs.
    if (text == QLatin1String("&Run template"))
        return window->viewMenu()->actions().value(0);
    const QList<QAction *> actions = window->mainToolBar()->actions()
                                     + window->viewMenu()->actions()
                                     + window->fileMenu()->actions();
    for (QAction *candidate : actions) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

QModelIndex TstReportMainWindowRuns::taskRow(const QString &title) const
{
    auto *tree = window->executionView()->widget()->findChild<QTreeView *>(
        QStringLiteral("m_tasktreeview"));
    if (!tree)
        return QModelIndex();
    QAbstractItemModel *model = tree->model();
    QList<QModelIndex> pending{ QModelIndex() };
    while (!pending.isEmpty()) {
        const QModelIndex parent = pending.takeFirst();
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (index.data().toString() == title)
                return index;
            pending << index;
        }
    }
    return QModelIndex();
}

QString TstReportMainWindowRuns::taskText(const QString &title, int column) const
{
    const QModelIndex row = taskRow(title);
    return row.isValid() ? row.sibling(row.row(), column).data().toString()
                         : QStringLiteral("(no row %1)").arg(title);
}

QString TstReportMainWindowRuns::writeTemplate(const QString &name, const QString &text) const
{
    const QString path = env.path(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
    return path;
}

void TstReportMainWindowRuns::openTemplate(const QString &path)
{
    TemplateUrl url;
    url.setScheme(QStringLiteral("file"));
    url.setPath(path);
    QVERIFY(window->loadTemplate(url));
    QVERIFY(window->editorHost()->currentEditor());
}

void TstReportMainWindowRuns::answerDialog(bool accept)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, accept]() {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (accept)
            dialog->accept();
        else
            dialog->reject();
        timer->deleteLater();
    });
    timer->start();
}

int TstReportMainWindowRuns::warnings(const QString &part) const
{
    int count = 0;
    for (const QString &warning : qAsConst(seenWarnings))
        count += warning.contains(part) ? 1 : 0;
    return count;
}

QStringList TstReportMainWindowRuns::panelLines(bool verbose) const
{
    QStringList lines;
    MessageModel *messages = window->messageModel();
    for (int row = 0; row < messages->rowCount(); ++row) {
        const MessageItem *item = messages->item(messages->index(row, 0));
        if (verbose || item->type != MessageItem::Verbose)
            lines << QString::number(int(item->type)) + ' ' + item->text;
    }
    return lines;
}

QString TstReportMainWindowRuns::overallProgressText() const
{
    auto *bar = window->executionView()->widget()->findChild<QProgressBar *>(
        QStringLiteral("m_totalprogressbar"));
    return bar ? bar->text() : QStringLiteral("(no bar)");
}

QString TstReportMainWindowRuns::writeExample(const QString &address, const QString &day) const
{
    QFile example(qEnvironmentVariable("CV_SOURCE_DIR") + "/examples/host-traffic.rdx");
    if (!example.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(example.readAll());
    text.replace("default=\"127.0.0.2\"", "default=\"" + address + '"');
    text.replace("default=\"2024-03-01\"", "default=\"" + day + '"');
    return writeTemplate("host-traffic.rdx", text);
}

// A run with two pages, then Clear and run with the inputs cancelled: the engine has deleted
// the first run's pages, and the viewer offers none of them any more.
void TstReportMainWindowRuns::viewerForgetsThePagesOfARunThatEndsWithout()
{
    openTemplate(writeTemplate(
        "two-pages.rdx",
        "<corvanetemplate>\n"
        "<inputs><input id=\"title\" type=\"text\" label=\"Title\" default=\"Hosts\"/></inputs>\n"
        "<book><page id=\"one\"><h1>$title one</h1></page>"
        "<page id=\"two\"><h1>$title two</h1></page></book>\n"
        "</corvanetemplate>\n"));
    Template *engine = window->templateEngine();
    QSignalSpy pages(engine, &Template::finishedLoading);
    answerDialog(true);
    action("&Run template")->trigger();
    QVERIFY(pages.wait(60000) || pages.size() == 1);
    QCOMPARE(int(engine->status), int(Template::StatusFinished));
    ReportWidget *viewer = window->reportView()->reportWidget();
    QCOMPARE(viewer->reportPages().size(), 2);

    answerDialog(false);
    action("Clear and run")->trigger();
    QCOMPARE(int(engine->status), int(Template::StatusAborted));
    QVERIFY(engine->pages.isEmpty());

    window->viewSelector()->setCurrentIndex(ReportMainWindow::ViewerViewIndex);
    QVERIFY(viewer->isEnabled());
    QTest::qWait(50);
    for (QToolButton *button : viewer->findChildren<QToolButton *>()) {
        if (button->toolTip().endsWith(QLatin1String(" page")))
            QTest::mouseClick(button, Qt::LeftButton);
    }
    auto *pageEdit = viewer->findChild<QLineEdit *>();
    QVERIFY(pageEdit);
    QTest::keyClicks(pageEdit, "2");
    QTest::keyClick(pageEdit, Qt::Key_Return);
    auto *sideBar = static_cast<ReportSideBar *>(window->reportView()->sideBar());
    QCOMPARE(sideBar->pageList()->model()->rowCount(), 0);
    QVERIFY(viewer->reportPages().isEmpty());
    QVERIFY(!viewer->canvas->page());
    for (QToolButton *button : viewer->findChildren<QToolButton *>()) {
        if (button->toolTip().endsWith(QLatin1String(" page")))
            QVERIFY2(!button->isEnabled(), qPrintable(button->toolTip()));
    }
    QVERIFY(!pageEdit->isEnabled());
}

// While a page's inline source is fetched, nothing restarts the run: Run and Clear and run
// are disabled, and Clear and run used all the same leaves the run database alone. The
// temporary run database of an unsaved template is readable by its user alone.
void TstReportMainWindowRuns::noRestartWhileAnInlineSourceIsFetched()
{
    window->newTemplateBuffer();
    TemplateEditor *editor = window->editorHost()->currentEditor();
    QVERIFY(editor);
    editor->setPlainText(
        "<corvanetemplate>\n"
        "<logins><login id=\"l\" username=\"u\" password=\"p\"/></logins>\n"
        "<servers><server id=\"a\" address=\"host-a\" login=\"l\" version=\"15.1\"/></servers>\n"
        "<book><page id=\"p\"><source id=\"inline\" server=\"a\" type=\"list\" path=\"/x/\"/>"
        "<h1>Hosts</h1></page></book>\n"
        "</corvanetemplate>\n");
    Template *engine = window->templateEngine();
    QSignalSpy pages(engine, &Template::finishedLoading);
    // The page waits for its source inside the run: what the user does meanwhile arrives
    // through the events that wait lets through.
    struct Seen
    {
        bool inline_ = false;
        QString database;
        bool existed = false;
        bool clearAndRun = true;
        bool run = true;
        bool cancel = false;
        bool stillThere = false;
    } seen;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&]() {
        if (!read("order").contains("start 1"))
            return;
        poll.stop();
        seen.inline_ = engine->inlineFetcher != nullptr;
        seen.database = engine->databaseName;
        seen.existed = QFile::exists(seen.database);
        seen.clearAndRun = action("Clear and run")->isEnabled();
        seen.run = action("&Run template")->isEnabled();
        seen.cancel = action("&Cancel processing")->isEnabled();
        window->cleanReload();
        window->reload();
        seen.stillThere = QFile::exists(seen.database);
        QFile(fakes->path() + "/release-1").open(QIODevice::WriteOnly);
    });
    poll.start(20);
    action("&Run template")->trigger();
    QVERIFY(pages.size() == 1 || pages.wait(60000));
    QVERIFY(seen.inline_);
    const QString database = seen.database;
    QVERIFY(database.startsWith(env.path("tmp") + "/CVR-"));
    QVERIFY(seen.existed);
    QVERIFY(!seen.clearAndRun);
    QVERIFY(!seen.run);
    QVERIFY(seen.cancel);
    QVERIFY(seen.stillThere);
    QCOMPARE(int(engine->status), int(Template::StatusFinished));
    QCOMPARE(engine->databaseName, database);
    struct stat info;
    QCOMPARE(stat(QFile::encodeName(database).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    QVERIFY(action("Clear and run")->isEnabled());

    // Clear and run now: the old file goes, the new one is private too.
    QVERIFY(QFile(fakes->path() + "/release-2").open(QIODevice::WriteOnly));
    action("Clear and run")->trigger();
    QVERIFY(pages.wait(60000) || pages.size() == 2);
    QVERIFY(!QFile::exists(database));
    QCOMPARE(stat(QFile::encodeName(engine->databaseName).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    window.reset();
    QCOMPARE(QDir(env.path("tmp")).entryList({ "CVR-*" }, QDir::Files).join(" "), QString());
}


// The "Load sources" row is done when its fetchers have ended, not when they start.
void TstReportMainWindowRuns::loadSourcesIsDoneOnlyWhenTheFetcherEnds()
{
    openTemplate(writeTemplate("sources.rdx", sourcesTemplate));
    action("&Run template")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(read("sent-1").toInt() > 3, 60000);
    QTRY_VERIFY(taskText("Load source hosts", 5).toInt() > 3);
    QCOMPARE(taskText("Load sources"), QString("Started"));

    QSignalSpy pages(window->templateEngine(), &Template::finishedLoading);
    QVERIFY(QFile(fakes->path() + "/release-1").open(QIODevice::WriteOnly));
    QVERIFY(pages.wait(60000) || pages.size() == 1);
    QCOMPARE(taskText("Load sources"), QString("Done"));
    QCOMPARE(taskText("Load source hosts"), QString("Done"));
    QCOMPARE(int(window->templateEngine()->status), int(Template::StatusFinished));
}

// Cancel while the fetcher still writes: the window no longer follows its reports, and the
// row says "Canceled" once the fetcher has ended.
void TstReportMainWindowRuns::cancelShowsCanceledOnceTheFetcherEnds()
{
    openTemplate(writeTemplate("cancel.rdx", sourcesTemplate));
    Template *engine = window->templateEngine();
    action("&Run template")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(taskText("Load source hosts", 5).toInt() > 3, 60000);
    action("&Cancel processing")->trigger();
    QCOMPARE(int(engine->status), int(Template::StatusAborted));
    QCOMPARE(taskText("Load sources"), QString("Started"));

    // The fetcher goes on reporting rows; the row keeps what it showed.
    const QString rows = taskText("Load source hosts", 5);
    const int sent = read("sent-1").toInt();
    QTRY_VERIFY_WITH_TIMEOUT(read("sent-1").toInt() > sent + 10, 60000);
    QTest::qWait(100);
    QCOMPARE(taskText("Load source hosts", 5), rows);
    QCOMPARE(taskText("Load sources"), QString("Started"));

    QVERIFY(QFile(fakes->path() + "/release-1").open(QIODevice::WriteOnly));
    QTRY_COMPARE_WITH_TIMEOUT(taskText("Load sources"), QString("Canceled"), 60000);
    QCOMPARE(taskText("Load source hosts"), QString("Canceled"));
    QCOMPARE(taskText("Load source hosts", 5), rows);
    QCOMPARE(int(engine->status), int(Template::StatusAborted));
    // A cancelled run is no report to look at.
    QCOMPARE(window->currentViewIndex(), int(ReportMainWindow::EditorViewIndex));
    QVERIFY(!action("Export PDF")->isEnabled());
    QCOMPARE(warnings("Invalid index"), 0);
}

// Cancel, and at once Clear and run: the new run's fetcher starts only when the cancelled one
// has ended, so that the two never write the same table; the old one's reports reach no row.
void TstReportMainWindowRuns::rerunWaitsForTheCanceledFetcher()
{
    const QString path = writeTemplate("rerun.rdx", sourcesTemplate);
    openTemplate(path);
    Template *engine = window->templateEngine();
    action("&Run template")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(read("sent-1").toInt() > 3, 60000);
    action("&Cancel processing")->trigger();
    QVERIFY(action("Clear and run")->isEnabled());
    action("Clear and run")->trigger();
    QCOMPARE(int(engine->status), int(Template::StatusStarted));

    const int sent = read("sent-1").toInt();
    QTRY_VERIFY_WITH_TIMEOUT(read("sent-1").toInt() > sent + 10, 60000);
    QTest::qWait(200);
    QCOMPARE(read("order"), QString("start 1\n"));
    QCOMPARE(taskText("Load source hosts", 5), QString("0"));
    QCOMPARE(warnings("Invalid index"), 0);

    QSignalSpy pages(engine, &Template::finishedLoading);
    QVERIFY(QFile(fakes->path() + "/release-1").open(QIODevice::WriteOnly));
    QTRY_COMPARE_WITH_TIMEOUT(read("order"), QString("start 1\nend 1\nstart 2\n"), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(taskText("Load source hosts", 5).toInt() > 0, 60000);
    QVERIFY(QFile(fakes->path() + "/release-2").open(QIODevice::WriteOnly));
    QVERIFY(pages.wait(60000) || pages.size() == 1);
    QCOMPARE(read("order"), QString("start 1\nend 1\nstart 2\nend 2\n"));
    QCOMPARE(int(engine->status), int(Template::StatusFinished));
    QCOMPARE(taskText("Load sources"), QString("Done"));
    QCOMPARE(warnings("Invalid index"), 0);
}

// The example report against an address where nothing listens: the source and the run are
// shown failed, the fetcher's error as an error, and the window stays with the run.
void TstReportMainWindowRuns::failedFetchIsShownFailed()
{
    FetcherShell::setProgramDirectory(qEnvironmentVariable("CV_BIN_DIR"));
    QFile example(qEnvironmentVariable("CV_SOURCE_DIR") + "/examples/host-traffic.rdx");
    QVERIFY(example.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(example.readAll());
    QVERIFY(text.contains("default=\"127.0.0.2\""));
    text.replace("default=\"127.0.0.2\"", "default=\"127.0.0.121\"");
    openTemplate(writeTemplate("host-traffic.rdx", text));
    Template *engine = window->templateEngine();
    QSignalSpy pages(engine, &Template::finishedLoading);
    answerDialog(true);
    action("&Run template")->trigger();
    QVERIFY(pages.wait(120000) || pages.size() == 1);

    QCOMPARE(taskText("Load source hosts"), QString("Failed"));
    QCOMPARE(taskText("Load sources"), QString("Failed"));
    QCOMPARE(int(engine->status), int(Template::StatusAborted));
    QCOMPARE(window->currentViewIndex(), int(ReportMainWindow::EditorViewIndex));
    QVERIFY(!action("Export PDF")->isEnabled());
    QCOMPARE(window->statusBar()->currentMessage(),
             QString("Data of the source(s) hosts could not be fetched."));

    MessageModel *messages = window->messageModel();
    bool errorShown = false;
    for (int row = 0; row < messages->rowCount(); ++row) {
        const MessageItem *item = messages->item(messages->index(row, 0));
        if (item->text.contains("Failed to connect to host")) {
            QCOMPARE(int(item->type), int(MessageItem::Error));
            errorShown = true;
        }
    }
    QVERIFY(errorShown);
    // The next run fetches again rather than showing what this one could not get.
    QVERIFY(!engine->dataAvailable);
}

// Cancel while the fetcher writes: what the stopped fetcher says on its way out is no warning,
// the panel says that the run was cancelled after the line that it has finished, and so does
// the overall progress bar.
void TstReportMainWindowRuns::cancelIsReportedAsCanceled()
{
    QVERIFY(fakes->add(15, 1, terminatedFetcher()));
    const QString path = writeTemplate("stopped.rdx", sourcesTemplate);
    openTemplate(path);
    Template *engine = window->templateEngine();
    QSignalSpy pages(engine, &Template::finishedLoading);
    action("&Run template")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(taskText("Load source hosts", 5).toInt() > 3, 60000);
    QCOMPARE(overallProgressText().endsWith('%'), true);
    action("&Cancel processing")->trigger();
    QVERIFY(pages.size() == 1 || pages.wait(60000));
    QCOMPARE(taskText("Load sources"), QString("Canceled"));
    QCOMPARE(int(engine->status), int(Template::StatusAborted));

    const QStringList lines = panelLines();
    const QString url = QUrl::fromLocalFile(path).toString();
    QVERIFY2(lines.size() >= 2, qPrintable(lines.join('\n')));
    QCOMPARE(lines.at(lines.size() - 2),
             QString("3 Template processing finished for %1.").arg(url));
    QCOMPARE(lines.last(), QString("3 The run of %1 was canceled.").arg(url));
    // No warning, no error: only what the user asked for happened.
    for (const QString &line : lines)
        QVERIFY2(line.startsWith("3 "), qPrintable(line));
    const QString all = panelLines(true).join('\n');
    QVERIFY2(all.contains(QRegularExpression("\n0 Fetcher \\d+: Terminated by SIGTERM.\n")),
             qPrintable(all));
    QVERIFY(all.contains(QRegularExpression("\n0 Fetcher \\d+: Fetcher exited with code 1 ")));
    QCOMPARE(overallProgressText(), QString("Canceled"));

    // The next run shows its own progress again.
    QVERIFY(fakes->add(15, 1, listingFetcher()));
    QVERIFY(QFile(fakes->path() + "/release-1").open(QIODevice::WriteOnly));
    action("Clear and run")->trigger();
    QVERIFY(pages.wait(60000) || pages.size() == 2);
    QCOMPARE(int(engine->status), int(Template::StatusFinished));
    QCOMPARE(overallProgressText(), QString("100%"));
    QCOMPARE(panelLines().last(), QString("3 Template processing finished for %1.").arg(url));
}

void TstReportMainWindowRuns::earlyCancelIsReportedAsCanceled_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel in Template Variables") << "Cancel";
    QTest::newRow("Escape in Template Variables") << "Escape";
    QTest::newRow("Cancel while waiting for the run database") << "waiting";
}

// A run cancelled before it fetches (in its inputs, or while another run holds its run
// database) ends in the panel as one cancelled while it fetched: with one line that says so
// and none that it failed, the overall progress bar reading "Canceled".
void TstReportMainWindowRuns::earlyCancelIsReportedAsCanceled()
{
    QFETCH(QString, how);
    const QString path = writeTemplate(
        "early.rdx",
        "<corvanetemplate>\n"
        "<inputs><input id=\"title\" type=\"text\" label=\"Title\" default=\"Hosts\"/></inputs>\n"
        "<book><page id=\"p\"><h1>$title</h1></page></book>\n"
        "</corvanetemplate>\n");
    openTemplate(path);
    Template *engine = window->templateEngine();
    RunDatabaseLock other;
    if (how == "waiting") {
        const QString database = QFileInfo(path).path() + "/early.sqlite";
        QCOMPARE(other.tryLock(RunDatabaseLock::lockFileName(0, database)),
                 RunDatabaseLock::Locked);
    }
    // Acts as the user would, in the dialog and the wait that the run action opens.
    bool answered = false;
    bool canceled = false;
    QTimer user;
    user.setInterval(10);
    connect(&user, &QTimer::timeout, this, [&]() {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog && !answered) {
            answered = true;
            if (how == "Escape") {
                QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog,
                                Qt::Key_Escape);
            } else if (how == "Cancel") {
                dialog->findChild<QPushButton *>("cancelButton")->click();
            } else {
                dialog->accept();
            }
        } else if (how == "waiting" && !canceled
                   && panelLines().join('\n').contains("is in use by another run: waiting")) {
            canceled = true;
            action("&Cancel processing")->trigger();
        }
    });
    user.start();
    action("&Run template")->trigger();
    user.stop();
    QVERIFY(answered);
    QCOMPARE(canceled, how == "waiting");
    QCOMPARE(int(engine->status), int(Template::StatusAborted));

    const QStringList lines = panelLines();
    const QString url = QUrl::fromLocalFile(path).toString();
    QVERIFY2(!lines.isEmpty(), qPrintable(how));
    QCOMPARE(lines.last(), QString("3 The run of %1 was canceled.").arg(url));
    QCOMPARE(lines.filter("The run of ").size(), 1);
    for (const QString &line : lines)
        QVERIFY2(line.startsWith("3 "), qPrintable(line));
    QCOMPARE(overallProgressText(), QString("Canceled"));
}

// The example report for one day from a server, then, after a restart, for another day from
// an address where nothing listens: the tables still hold the first day's rows, and the
// failed run builds no page from them. The book is skipped, the viewer stays empty, and the
// panel and the progress bar say that the run failed.
void TstReportMainWindowRuns::failedFetchShowsNoEarlierRunsReport()
{
    TestServerProcess server(QStringLiteral("127.0.0.157"));
    QVERIFY2(server.start({ QStringLiteral("--seed=1") }), qPrintable(server.errorString()));
    FetcherShell::setProgramDirectory(qEnvironmentVariable("CV_BIN_DIR"));
    QString path = writeExample(server.address(), "2024-03-02");
    openTemplate(path);
    Template *engine = window->templateEngine();
    std::unique_ptr<QSignalSpy> pages(new QSignalSpy(engine, &Template::finishedLoading));
    answerDialog(true);
    action("&Run template")->trigger();
    QVERIFY(pages->wait(120000) || pages->size() == 1);
    QCOMPARE(int(engine->status), int(Template::StatusFinished));
    QCOMPARE(window->reportView()->reportWidget()->reportPages().size(), 1);
    QCOMPARE(taskText("Process book"), QString("Done"));
    QVERIFY(server.stop());

    // A new start of the program: it knows nothing of the tables the last one left.
    window.reset(new ReportMainWindow);
    window->show();
    path = writeExample("127.0.0.121", "2024-03-05");
    openTemplate(path);
    engine = window->templateEngine();
    pages.reset(new QSignalSpy(engine, &Template::finishedLoading));
    answerDialog(true);
    action("&Run template")->trigger();
    QVERIFY(pages->wait(120000) || pages->size() == 1);

    QCOMPARE(int(engine->status), int(Template::StatusAborted));
    QCOMPARE(taskText("Load sources"), QString("Failed"));
    QCOMPARE(taskText("Process book"), QString("Skipped"));
    QCOMPARE(taskText("Process book", 5), QString("0"));
    QVERIFY(pages->first().first().value<QList<TemplatePage *>>().isEmpty());
    QVERIFY(engine->pages.isEmpty());
    QVERIFY(window->reportView()->reportWidget()->reportPages().isEmpty());
    QCOMPARE(window->currentViewIndex(), int(ReportMainWindow::EditorViewIndex));
    QCOMPARE(window->statusBar()->currentMessage(),
             QString("Data of the source(s) hosts could not be fetched."));

    const QStringList lines = panelLines();
    const QString url = QUrl::fromLocalFile(path).toString();
    QCOMPARE(lines.at(lines.size() - 2),
             QString("3 Template processing finished for %1.").arg(url));
    QCOMPARE(lines.last(),
             QString("2 The run of %1 failed. Data of the source(s) hosts could not be fetched.")
                 .arg(url));
    QCOMPARE(overallProgressText(), QString("Failed"));
    // The first day's rows are still there: only the report is withheld.
    QVERIFY(engine->executeQuery("SELECT COUNT(*) FROM hosts", QString(), QSourceLocation()));
    QVERIFY(engine->database->next());
    QVERIFY(engine->database->record().value(0).toInt() > 0);
    engine->database->finish();
}

QTEST_MAIN(TstReportMainWindowRuns)
#include "tst_reportmainwindow_runs.moc"
