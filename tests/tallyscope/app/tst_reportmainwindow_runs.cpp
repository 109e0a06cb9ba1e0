#include "apptestenv.h"
#include "buttonselector.h"
#include "canvas.h"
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
#include "templateeditor.h"
#include "templatepage.h"
#include "view.h"

#include "cv_init.h"
#include "verndal_random.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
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
// address where nothing listens (127.0.0.121).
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

QTEST_MAIN(TstReportMainWindowRuns)
#include "tst_reportmainwindow_runs.moc"
