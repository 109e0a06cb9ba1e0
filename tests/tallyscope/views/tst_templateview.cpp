/*
 * Exercises the template browser, a TemplateView with its TemplateSideBar tree and FileViewWidget
 * list, against a test server process that serves a temporary store folder. initTestCase starts
 * one shared server for the whole run, and init rebuilds the store's Stock, Custom and Bookmarks
 * folders before each test. Each test builds its own view on a FakeMainWindow, usually through
 * BrowserFixture. It drives connections through the window's SystemHandler and waits on that
 * handler's signals or on the window's nextActions counter. It then checks the sidebar model's
 * roles, the file names shown, the log, and the message boxes answered in advance through Answer.
 */
#include "viewstesting.h"

#include "cvdbserver.h"
#include "fileviewwidget.h"
#include "templatesidebar.h"
#include "templateview.h"
#include "testserverprocess.h"

#include "cv_init.h"
#include "verndal_random.h"

#include <QListWidget>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

using namespace CVReportView;
using namespace CVReportView::TemplateLocation;

namespace {

// Upper bound in milliseconds for every wait on the server or the model; each wait returns as soon
// as its condition holds.
const int waitMs = 30000;
// Address of the shared server that initTestCase starts and every BrowserFixture helper assumes.
const QString serverAddress = QStringLiteral("127.0.0.167");
// No server is ever started on this address, so a connection to it fails.
const QString deadAddress = QStringLiteral("127.0.0.168");
// Address of the protocol 13.0 server that olderServersAreAskedForBookmarksOnly starts and stops
// itself.
const QString oldServerAddress = QStringLiteral("127.0.0.169");
// Nothing listens there until the test starts a server.
const QString laterAddress = QStringLiteral("127.0.0.213");

// Owns a TemplateView built on a FakeMainWindow and keeps typed pointers to its sidebar, file list
// and tree model; the helpers below all act on the shared server's row.
class BrowserFixture
{
public:
    BrowserFixture()
    {
        view.reset(new TemplateView(&window));
        // The static_cast takes for granted that the view's sidebar is a TemplateSideBar; nothing
        // checks it.
        sideBar = static_cast<TemplateSideBar *>(view->sideBar());
        // Gives the tree room to lay out its rows, which the context-menu test locates by
        // position.
        sideBar->resize(400, 300);
        files = static_cast<FileViewWidget *>(view->widget());
        model = sideBar->model();
    }

    // Names come in list order, so callers compare against lists in the order the view shows them,
    // such as month.rdx before week.rdx.
    QStringList shownFiles() const
    {
        QStringList names;
        for (int row = 0; row < files->list()->count(); ++row)
            names << files->list()->item(row)->text();
        return names;
    }

    // Connects the test server and waits until its row is connected and its store listed.
    bool connectServer(const QString &address = serverAddress)
    {
        // The spy exists before systemConnect is called, and the count is checked before waiting,
        // so an emission during the call itself is not missed.
        QSignalSpy added(window.systems, &SystemHandler::systemAdded);
        window.systems->systemConnect(address, QString::fromLatin1(TestServerProcess::defaultUser),
                                      QString::fromLatin1(TestServerProcess::defaultPassword),
                                      false);
        if (!added.count() && !added.wait(waitMs))
            return false;
        // Both waits must succeed: nextActions rising above zero marks the store listing as
        // arrived, and the row must also report ConnectedRole; either timeout returns false.
        return QTest::qWaitFor([this]() { return window.nextActions > 0; }, waitMs)
               && systemIndex(model, address).data(ConnectedRole).toBool();
    }

    // Searches only under the shared server's row, so tests on another address call
    // TemplateLocation::find themselves.
    QModelIndex directoryRow(const QString &title) const
    {
        return TemplateLocation::find(model, title, systemIndex(model, serverAddress), 1);
    }

    // Clicks the row as the user does: current, then clicked.
    void select(const QModelIndex &index)
    {
        // The current index is set before the click handler runs, matching the order of a real
        // click.
        sideBar->tree()->setCurrentIndex(index);
        sideBar->onItemClicked(index);
    }

    // Shows "Custom templates" once the listings asked for at the connection have arrived,
    // which they have when the store answers again.
    bool showCustomTemplates()
    {
        // The spy is set up before listFiles so that even a fast reply is recorded.
        QSignalSpy listed(window.systems, &SystemHandler::fileListReceived);
        window.systems->server(serverAddress)->listFiles(TemplateUrl::customDirectory());
        // The listings asked for at the connection may come first: wait for Custom's own.
        const auto customListed = [&listed]() {
            // Scans every listing received so far, not just the latest; a listing counts only if
            // its URL path names the Custom directory, so Stock or Bookmarks replies from the
            // connection are skipped.
            for (const QList<QVariant> &arguments : listed) {
                if (arguments.at(0).toUrl().path().contains(TemplateUrl::customDirectory()))
                    return true;
            }
            return false;
        };
        // On timeout nothing is selected and the caller's QVERIFY fails.
        if (!QTest::qWaitFor(customListed, waitMs))
            return false;
        select(directoryRow(QStringLiteral("Custom templates")));
        return true;
    }

    // Declared first, so it is built before and destroyed after the window and view whose log
    // lines the tests read from it.
    ViewsTestEnv env;
    FakeMainWindow window;
    // Destroyed before window, since members are destroyed in reverse order of declaration.
    std::unique_ptr<TemplateView> view;
    TemplateSideBar *sideBar = nullptr;
    FileViewWidget *files = nullptr;
    QAbstractItemModel *model = nullptr;
};

} // namespace

// The template browser against cvdb-testserver with a store folder of the test's own; a
// server of protocol 13.0 on a second address.
class TstTemplateView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void nameAndNoActions();
    void connectedSystemShowsItsDirectories();
    void listingArrivesForTheCurrentDirectory();
    void removingARemoteTemplateListsTheStoreAgain();
    void systemsAreRememberedAcrossRuns();
    void localTemplatesFollowTheFolder();
    void localRemovalFailureIsShown();
    void cancelledRemovalKeepsTheFile();
    void errorsSetTheErrorState();
    void failedConnectionStaysNotConnected();
    void failedLogInCanBeRetried();
    void reconnectAfterAFailedAttempt();
    void olderServersAreAskedForBookmarksOnly();

private:
    // Path inside the temporary store; for example, storePath("Custom", "week.rdx") gives the
    // root's Custom/week.rdx.
    QString storePath(const QString &directory, const QString &name) const
    {
        return storeRoot.filePath(directory + QLatin1Char('/') + name);
    }

    // Passed as --store to every server the tests start, so all servers see the same files.
    QTemporaryDir storeRoot;
    // Stays null if initTestCase fails before the server is created.
    std::unique_ptr<TestServerProcess> testServer;
};

void TstTemplateView::initTestCase()
{
    QVERIFY(storeRoot.isValid());
    // Both library setups must succeed before any server is started.
    QVERIFY(cv_init(0) && verndal_random_open());
    testServer.reset(new TestServerProcess(serverAddress));
    // On failure the server's error string becomes the test message.
    QVERIFY2(testServer->start({ QStringLiteral("--store=") + storeRoot.path() }),
             qPrintable(testServer->errorString()));
}

void TstTemplateView::cleanupTestCase()
{
    // Guards against the case where initTestCase stopped before creating the server.
    if (testServer)
        QVERIFY(testServer->stop());
}

void TstTemplateView::init()
{
    // removeRecursively also deletes the root itself; mkpath below recreates it together with the
    // three folders, so each test starts from the same store.
    QDir(storeRoot.path()).removeRecursively();
    for (const char *directory : { "Stock", "Custom", "Bookmarks" })
        QDir().mkpath(storeRoot.filePath(QLatin1String(directory)));
    // Custom holds one .rdx and one .txt file; listingArrivesForTheCurrentDirectory expects only
    // week.rdx to be shown.
    ViewsTestEnv::writeFile(storePath(QStringLiteral("Custom"), QStringLiteral("week.rdx")),
                            "<corvanetemplate/>");
    ViewsTestEnv::writeFile(storePath(QStringLiteral("Custom"), QStringLiteral("notes.txt")),
                            "notes");
    ViewsTestEnv::writeFile(storePath(QStringLiteral("Stock"), QStringLiteral("day.xml")),
                            "<corvanetemplate/>");
}

// Checks a fresh view with no connection: a fixed name, no toolbar actions or menus, closing
// allowed and nothing modified.
void TstTemplateView::nameAndNoActions()
{
    BrowserFixture f;
    QCOMPARE(f.view->name(), QStringLiteral("Templates"));
    QVERIFY(f.view->toolBarActions().isEmpty());
    QVERIFY(f.view->menus().isEmpty());
    QVERIFY(f.view->confirmClose());
    QVERIFY(!f.view->isModified());
    QCOMPARE(f.view->sideBar(), f.sideBar);
}

void TstTemplateView::connectedSystemShowsItsDirectories()
{
    BrowserFixture f;
    QVERIFY(f.connectServer());
    const QModelIndex system = systemIndex(f.model, serverAddress);
    // A connected system row has exactly two directory rows; Custom templates is one of them and
    // is itself marked connected.
    QCOMPARE(f.model->rowCount(system), 2);
    QVERIFY(f.directoryRow(QStringLiteral("Custom templates")).data(ConnectedRole).toBool());
    QVERIFY(f.env.logContains(QStringLiteral("CVDB Server %1: New status: ").arg(serverAddress)));
    // A successful connection leaves the window's error state at 0.
    QCOMPARE(f.window.errorState, 0);
}

void TstTemplateView::listingArrivesForTheCurrentDirectory()
{
    BrowserFixture f;
    QVERIFY(f.connectServer());
    QVERIFY(f.showCustomTemplates());
    QCOMPARE(f.shownFiles(), QStringList{ QStringLiteral("week.rdx") });
    // Each list item carries its template URL in Qt::UserRole, with the fserv scheme, the server
    // address as host and the store-relative path.
    const QUrl url = f.files->list()->item(0)->data(Qt::UserRole).toUrl();
    QCOMPARE(url.scheme(), QStringLiteral("fserv"));
    QCOMPARE(url.host(), serverAddress);
    QCOMPARE(url.path(), QStringLiteral("/Custom/week.rdx"));
    // Its text is what the recent templates keep.
    QCOMPARE(url.toString(), "fserv://" + serverAddress + "/Custom/week.rdx");

    // A new file reaches the list shown when the directory is listed again.
    ViewsTestEnv::writeFile(storePath(QStringLiteral("Custom"), QStringLiteral("month.rdx")),
                            "<corvanetemplate/>");
    // Counts refresh emissions so the test can check that the menu choice emits exactly one.
    QSignalSpy refresh(f.sideBar, &TemplateSideBar::refresh);
    // Expanded so the Custom row is visible; a collapsed child has no visual rectangle to click.
    f.sideBar->tree()->expandAll();
    // Armed before the context request, because the popup menu opens during
    // onCustomContextRequested and takes the prepared choice.
    Answer::menu(QStringLiteral("Refresh"));
    f.sideBar->onCustomContextRequested(
        f.sideBar->tree()->visualRect(f.directoryRow(QStringLiteral("Custom templates")))
            .center());
    QCOMPARE(refresh.count(), 1);
    // The new listing arrives asynchronously; only after two names appear is their order checked.
    QVERIFY(QTest::qWaitFor([&f]() { return f.shownFiles().size() == 2; }, waitMs));
    QCOMPARE(f.shownFiles(), (QStringList{ "month.rdx", "week.rdx" }));

    // Another directory's listing does not replace the one shown.
    QSignalSpy listed(f.window.systems, &SystemHandler::fileListReceived);
    // Lists Stock on purpose; once that reply has arrived, the list must still hold Custom's two
    // files.
    f.window.systems->server(serverAddress)->listFiles(TemplateUrl::stockDirectory());
    QVERIFY(listed.wait(waitMs));
    QCOMPARE(f.shownFiles(), (QStringList{ "month.rdx", "week.rdx" }));
}

void TstTemplateView::removingARemoteTemplateListsTheStoreAgain()
{
    BrowserFixture f;
    QVERIFY(f.connectServer());
    QVERIFY(f.showCustomTemplates());
    // Selects week.rdx, the only file shown, so Delete acts on it.
    f.files->list()->setCurrentRow(0);

    // Kept so that a new round of listing after the removal can be detected.
    const int actionsBefore = f.window.nextActions;
    Answer::menu(QStringLiteral("Delete"));
    Answer::Box seen;
    // The confirmation box runs its own modal loop, so it is answered from a zero-delay timer that
    // fires inside that loop; seen receives the box's title, text and detailed text.
    QTimer::singleShot(0, [&seen]() { Answer::messageBox(QStringLiteral("OK"), &seen); });
    // Opens the list's context menu, whose prepared Delete choice leads to the confirmation box.
    f.files->onCustomContextMenuRequested(QPoint(1, 1));
    QCOMPARE(seen.title, QStringLiteral("Corvane - Confirm file removal"));
    QCOMPARE(seen.text, QStringLiteral("Are you sure you want to permanently remove the template?"));
    QVERIFY(seen.detailed.contains(QStringLiteral("Custom/week.rdx")));
    // The list empties only after the server has removed the file and the store has been listed
    // again.
    QVERIFY(QTest::qWaitFor([&f]() { return f.shownFiles().isEmpty(); }, waitMs));
    QVERIFY(!QFile::exists(storePath(QStringLiteral("Custom"), QStringLiteral("week.rdx"))));
    // The new transaction after the commit lists the whole store again and lets a waiting
    // run go.
    QVERIFY(f.window.nextActions > actionsBefore);
}

// Uses two views in sequence under one ViewsTestEnv: the first one's aboutToQuit writes
// RecentSystems to QSettings, and the second reads it at construction.
void TstTemplateView::systemsAreRememberedAcrossRuns()
{
    ViewsTestEnv env;
    {
        FakeMainWindow window;
        TemplateView view(&window);
        auto *sideBar = static_cast<TemplateSideBar *>(view.sideBar());
        addSystem(sideBar->model(),
                  QUrl(QStringLiteral("fserv://tester@10.1.1.1?proxy=0&name=Lab")));
        // Saves the systems; the closing brace then destroys this view and window before the
        // settings are read.
        view.aboutToQuit();
    }
    const QStringList stored = QSettings().value(QStringLiteral("RecentSystems")).toStringList();
    QCOMPARE(stored.size(), 1);
    // Only the prefix is checked; the rest of the stored text is not fixed by this test.
    QVERIFY(stored.first().startsWith(QStringLiteral("fserv://tester@10.1.1.1")));

    FakeMainWindow window;
    TemplateView view(&window);
    auto *sideBar = static_cast<TemplateSideBar *>(view.sideBar());
    const QModelIndex row = systemIndex(sideBar->model(), QStringLiteral("10.1.1.1"));
    QVERIFY(row.isValid());
    QCOMPARE(row.data().toString(), QStringLiteral("Lab"));
    QVERIFY(!row.data(ConnectedRole).toBool());
    // A restored system is not connected but already has its two directory rows.
    QCOMPARE(sideBar->model()->rowCount(row), 2);

    // An empty tree is stored as an empty list.
    sideBar->model()->removeRows(row.row(), 1, row.parent());
    view.aboutToQuit();
    // After the only row is removed, the key is still written, with an empty list as its value.
    QVERIFY(QSettings().contains(QStringLiteral("RecentSystems")));
    QVERIFY(QSettings().value(QStringLiteral("RecentSystems")).toStringList().isEmpty());
}

void TstTemplateView::localTemplatesFollowTheFolder()
{
    ViewsTestEnv env;
    QDir().mkpath(env.templatesFolder());
    ViewsTestEnv::writeFile(env.templatesFolder() + QStringLiteral("/week.rdx"), "<a/>");
    FakeMainWindow window;
    TemplateView view(&window);
    auto *sideBar = static_cast<TemplateSideBar *>(view.sideBar());
    auto *files = static_cast<FileViewWidget *>(view.widget());
    // Selects the local group row, whose listing comes from the test environment's templates
    // folder.
    const QModelIndex local = groupIndex(sideBar->model(), LocalDirectory);
    sideBar->tree()->setCurrentIndex(local);
    sideBar->onItemClicked(local);
    QCOMPARE(files->list()->count(), 1);

    ViewsTestEnv::writeFile(env.templatesFolder() + QStringLiteral("/month.rdx"), "<a/>");
    // No refresh is requested; the folder watch alone must add month.rdx to the list.
    QVERIFY(QTest::qWaitFor([files]() { return files->list()->count() == 2; }, waitMs));

    // Removing a local template needs the user's word and is then seen by the watch.
    files->list()->setCurrentRow(files->list()->count() - 1);
    const QUrl url = files->list()->currentItem()->data(Qt::UserRole).toUrl();
    // The answer is armed before the emit, because the confirmation box opens while removeTemplate
    // is handled.
    Answer::messageBox(QStringLiteral("OK"));
    emit files->removeTemplate(url);
    // For a local template the URL's path is the file's path on disk.
    QVERIFY(!QFile::exists(url.path()));
    // The watch, not the removal call, takes the file out of the list.
    QVERIFY(QTest::qWaitFor([files]() { return files->list()->count() == 1; }, waitMs));
    QVERIFY(env.logContains(QStringLiteral("Removed local file ")));
}

// Removing a file that does not exist shows two boxes: the confirmation, answered by the answer
// armed first, and then a warning whose contents the timer's answer records in failure.
void TstTemplateView::localRemovalFailureIsShown()
{
    BrowserFixture f;
    const QString missing = f.env.path(QStringLiteral("gone.rdx"));
    Answer::messageBox(QStringLiteral("OK"));
    Answer::Box failure;
    QTimer::singleShot(0, [&failure]() { Answer::messageBox(QStringLiteral("OK"), &failure); });
    emit f.files->removeTemplate(QUrl::fromLocalFile(missing));
    QCOMPARE(failure.title, QStringLiteral("Corvane - Local file removal error"));
    QCOMPARE(failure.text, QStringLiteral("Unable to remove local file: %1").arg(missing));
    QCOMPARE(failure.icon, QMessageBox::Warning);
    // The log line adds a reason after the colon; only the part before it is fixed.
    QVERIFY(f.env.logContains(QStringLiteral("Unable to remove local file %1: ").arg(missing)));
}

void TstTemplateView::cancelledRemovalKeepsTheFile()
{
    BrowserFixture f;
    const QString kept = f.env.path(QStringLiteral("kept.rdx"));
    ViewsTestEnv::writeFile(kept, "<a/>");
    // Cancelling the confirmation must leave the file on disk.
    Answer::messageBox(QStringLiteral("Cancel"));
    emit f.files->removeTemplate(QUrl::fromLocalFile(kept));
    QVERIFY(QFile::exists(kept));
}

void TstTemplateView::errorsSetTheErrorState()
{
    BrowserFixture f;
    addSystem(f.model, QUrl(QStringLiteral("fserv://tester@10.1.1.1")));
    setSystemConnected(f.model, QStringLiteral("10.1.1.1"), true);
    // A critical error sets the error state to 2, marks the row disconnected and logs the message.
    f.view->onCVDBServerCriticalError(QStringLiteral("10.1.1.1"), 7, QStringLiteral("gone"));
    QCOMPARE(f.window.errorState, 2);
    QVERIFY(!systemIndex(f.model, QStringLiteral("10.1.1.1")).data(ConnectedRole).toBool());
    QVERIFY(f.env.logContains(QStringLiteral("Server 10.1.1.1: gone")));
    // A plain error for an unknown system still lowers the state from 2 to 1, so the state follows
    // the latest error.
    f.view->onCVDBServerError(QStringLiteral("10.2.2.2"), 8, QStringLiteral("slow"));
    QCOMPARE(f.window.errorState, 1);

    // Status and added notices for an unknown address are only logged; the tree is left unchanged.
    f.view->onCVDBServerStatusChanged(QStringLiteral("10.3.3.3"), CVDBServer::Connected,
                                      QStringLiteral("Connected"));
    QVERIFY(f.env.logContains(
        QStringLiteral("CVDB Server 10.3.3.3: Unable to enable server in sidebar.")));
    f.view->onSystemAdded(QStringLiteral("10.3.3.3"));
    QVERIFY(f.env.logContains(QStringLiteral("onSystemAdded: Could not locate server: 10.3.3.3")));
}

void TstTemplateView::failedConnectionStaysNotConnected()
{
    BrowserFixture f;
    QSignalSpy added(f.window.systems, &SystemHandler::systemAdded);
    // Wrong credentials to an address with no server behind it.
    f.window.systems->systemConnect(deadAddress, QStringLiteral("tester"),
                                    QStringLiteral("wrong"), false);
    // The row is added even though the connection will fail.
    QVERIFY(added.count() || added.wait(waitMs));
    const QModelIndex row = systemIndex(f.model, deadAddress);
    QVERIFY(row.isValid());
    CVDBServer *server = f.window.systems->server(deadAddress);
    QVERIFY(QTest::qWaitFor([server]() { return server->status() == CVDBServer::Disconnected; },
                            waitMs));
    QVERIFY(!systemIndex(f.model, deadAddress).data(ConnectedRole).toBool());
    // No listing ever arrives, so nextActions stays 0.
    QCOMPARE(f.window.nextActions, 0);
}

// A wrong password once no longer keeps the system out: connecting again with the right one
// connects its row.
void TstTemplateView::failedLogInCanBeRetried()
{
    BrowserFixture f;
    QSignalSpy added(f.window.systems, &SystemHandler::systemAdded);
    f.window.systems->systemConnect(serverAddress, QStringLiteral("tester"),
                                    QStringLiteral("wrong"), false);
    QVERIFY(added.count() || added.wait(waitMs));
    CVDBServer *server = f.window.systems->server(serverAddress);
    QVERIFY(QTest::qWaitFor([server]() { return server->status() == CVDBServer::Disconnected; },
                            waitMs));
    QVERIFY(!systemIndex(f.model, serverAddress).data(ConnectedRole).toBool());
    QVERIFY(f.connectServer());
    // The retry reuses the same system row instead of adding a second one beside it.
    QCOMPARE(f.model->rowCount(systemIndex(f.model, serverAddress).parent()), 1);
    // Ends this session on the shared server before later tests run.
    f.window.systems->disconnectAll();
}

// The side bar's Reconnect of a row whose attempt failed connects once the server is there.
void TstTemplateView::reconnectAfterAFailedAttempt()
{
    BrowserFixture f;
    QSignalSpy critical(f.window.systems, &SystemHandler::systemCriticalError);
    f.window.systems->systemConnect(laterAddress,
                                    QString::fromLatin1(TestServerProcess::defaultUser),
                                    QString::fromLatin1(TestServerProcess::defaultPassword),
                                    false);
    // Nothing listens on laterAddress yet, so the first attempt ends in a critical error.
    QVERIFY(critical.count() || critical.wait(waitMs));
    const QModelIndex row = systemIndex(f.model, laterAddress);
    QVERIFY(!row.data(ConnectedRole).toBool());
    // The server is started only after the failed attempt.
    TestServerProcess later(laterAddress);
    QVERIFY2(later.start(), qPrintable(later.errorString()));
    // Emits the same request as the sidebar's Reconnect, with the URL stored in the row.
    emit f.sideBar->systemConnect(row.data(UrlRole).toUrl(), false);
    // Listed once logged in.
    QVERIFY(QTest::qWaitFor([&f]() { return f.window.nextActions > 0; }, waitMs));
    QCOMPARE(f.window.systems->server(laterAddress)->status(), CVDBServer::Connected);
    QVERIFY(systemIndex(f.model, laterAddress).data(ConnectedRole).toBool());
    f.window.systems->disconnectAll();
    QVERIFY(later.stop());
}

void TstTemplateView::olderServersAreAskedForBookmarksOnly()
{
    // This server speaks protocol 13.0 and shares the test's store folder.
    TestServerProcess oldServer(oldServerAddress);
    QVERIFY2(oldServer.start({ QStringLiteral("--protocol=13.0"),
                               QStringLiteral("--store=") + storeRoot.path() }),
             qPrintable(oldServer.errorString()));
    BrowserFixture f;
    QVERIFY(f.connectServer(oldServerAddress));
    const QString asked = QStringLiteral("CVDBServer::listFiles: Directory: %1");
    // Connecting to the older server asks only for Bookmarks; Stock and Custom are never
    // requested.
    QVERIFY(f.env.logContains(asked.arg(QStringLiteral("Bookmarks"))));
    QVERIFY(!f.env.logContains(asked.arg(QStringLiteral("Stock"))));
    QVERIFY(!f.env.logContains(asked.arg(QStringLiteral("Custom"))));

    const QModelIndex custom = TemplateLocation::find(
        f.model, QStringLiteral("Custom templates"), systemIndex(f.model, oldServerAddress), 1);
    // The mark limits the check below to log lines written after this point.
    const int mark = f.env.logMark();
    // Refreshing the Custom row of the older server still asks only for Bookmarks.
    f.view->onRefresh(custom.data(UrlRole).toUrl());
    const QString since = f.env.logSince(mark);
    QVERIFY(since.contains(asked.arg(QStringLiteral("Bookmarks"))));
    QVERIFY(!since.contains(asked.arg(QStringLiteral("Custom"))));
    f.window.systems->disconnectAll();
    QVERIFY(oldServer.stop());
}

// Builds the application and runs the private slots in declared order, with init before each test.
QTEST_MAIN(TstTemplateView)
#include "tst_templateview.moc"
