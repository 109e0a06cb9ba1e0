#include "apptestenv.h"
#include "cvdbserver.h"
#include "editorview.h"
#include "mainwidget.h"
#include "messagemodel.h"
#include "quickconnectdialog.h"
#include "recenturlhandler.h"
#include "reportmainwindow.h"
#include "systemhandler.h"
#include "systemstore.h"
#include "templateeditor.h"
#include "templatelocation.h"
#include "templatesidebar.h"
#include "templateview.h"
#include "testserverprocess.h"

#include "cv_init.h"
#include "verndal_random.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace CVReportView;

namespace {

const int waitMs = 30000;
const QString serverAddress = QStringLiteral("127.0.0.153");
const QString user = QString::fromLatin1(TestServerProcess::defaultUser);
const QString password = QString::fromLatin1(TestServerProcess::defaultPassword);
const QByteArray weeklyText = "<corvanetemplate>weekly</corvanetemplate>\n";

TemplateUrl storeUrl(const QString &file)
{
    return TemplateUrl::fromServerPath(serverAddress, TemplateUrl::customDirectory(), file);
}

// Answers every modal dialog that opens while it lives, through the handler; the dialogs are
// counted by their window title.
class DialogWatch
{
public:
    explicit DialogWatch(std::function<void(QWidget *)> handler) : m_handler(handler)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this]() {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog || !dialog->isVisible() || dialog == m_handled)
                return;
            m_handled = dialog;
            titles << dialog->windowTitle();
            m_handler(dialog);
        });
        m_timer.start(10);
    }

    QStringList titles;

private:
    std::function<void(QWidget *)> m_handler;
    QPointer<QWidget> m_handled;
    QTimer m_timer;
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QAction *actionNamed(QWidget *widget, const QString &text)
{
    for (QAction *action : widget->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// The main window with a system's file store, against cvdb-testserver on 127.0.0.153 with a
// store folder of the test's own: recent file-store templates, saves to the store that fail or
// find the system gone, a critical error of every pending command (a second server, on
// 127.0.0.158), and a log-in that succeeds after a wrong password.
class TstReportMainWindowFileStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void recentServerTemplateConnectsItsSystem_data();
    void recentServerTemplateConnectsItsSystem();
    void failedUploadKeepsTheText();
    void laterSaveClearsTheFailure();
    void saveToASystemNoLongerConnected_data();
    void saveToASystemNoLongerConnected();
    void criticalErrorOfPendingCommandsShowsOneBox();
    void rightPasswordAfterAWrongOne();

private:
    QString storePath(const QString &file) const
    {
        return storeRoot.filePath(QStringLiteral("Custom/") + file);
    }
    bool writeStoreFile(const QString &file, const QByteArray &data);
    // Connects with the quick-connect dialog of the File menu, as the user types it.
    void quickConnect(const QString &typedPassword, const QString &address = serverAddress);
    CVDBServer *waitReady();
    // A template of the store opened in the editor, with text typed at its end.
    TemplateEditor *openAndType(const QString &file);
    // File > Save, answering the commit message; the titles of the dialogs that came, and the
    // commit message dialog's width and title width in its font.
    // beforeAccept runs while the dialog is still open.
    QStringList saveWithMessage(int *dialogWidth = nullptr, int *titleWidth = nullptr,
                                const std::function<void()> &beforeAccept = {});

    AppTestEnv env;
    QTemporaryDir storeRoot;
    std::unique_ptr<TestServerProcess> testServer;
    std::unique_ptr<ReportMainWindow> window;
};

void TstReportMainWindowFileStore::initTestCase()
{
    QVERIFY(env.isValid());
    QVERIFY(storeRoot.isValid());
    QVERIFY(cv_init(0) && verndal_random_open());
    testServer.reset(new TestServerProcess(serverAddress));
    QVERIFY2(testServer->start({ QStringLiteral("--store=") + storeRoot.path() }),
             qPrintable(testServer->errorString()));
}

void TstReportMainWindowFileStore::cleanupTestCase()
{
    if (testServer)
        QVERIFY(testServer->stop());
}

void TstReportMainWindowFileStore::init()
{
    QSettings().clear();
    const QStringList names = SystemStore::settingsNames();
    QSettings(names.value(0), names.value(1)).clear();
}

void TstReportMainWindowFileStore::cleanup()
{
    if (window)
        window->systemHandler()->disconnectAll();
    window.reset();
}

bool TstReportMainWindowFileStore::writeStoreFile(const QString &file, const QByteArray &data)
{
    QDir().mkpath(storeRoot.filePath(QStringLiteral("Custom")));
    QFile out(storePath(file));
    return out.open(QIODevice::WriteOnly) && out.write(data) == data.size();
}

void TstReportMainWindowFileStore::quickConnect(const QString &typedPassword,
                                                const QString &address)
{
    DialogWatch watch([&typedPassword, &address](QWidget *widget) {
        auto *dialog = qobject_cast<CVMainWindow::QuickConnectDialog *>(widget);
        if (!dialog)
            return;
        dialog->setAddress(address);
        dialog->setUsername(user);
        dialog->setPassword(typedPassword);
        dialog->connectButton()->click();
    });
    QAction *action = actionNamed(window->fileMenu(), QStringLiteral("Quick &Connect"));
    QVERIFY(action);
    action->trigger();
    QCOMPARE(watch.titles.size(), 1);
}

CVDBServer *TstReportMainWindowFileStore::waitReady()
{
    CVDBServer *server = nullptr;
    const bool ready = QTest::qWaitFor(
            [this, &server]() {
                server = window->systemHandler()->server(serverAddress);
                return server && server->isReady();
            },
            waitMs);
    return ready ? server : nullptr;
}

TemplateEditor *TstReportMainWindowFileStore::openAndType(const QString &file)
{
    if (!writeStoreFile(file, weeklyText))
        return nullptr;
    const TemplateUrl url = storeUrl(file);
    window->editTemplate(url);
    TemplateEditor *editor = nullptr;
    const bool opened = QTest::qWaitFor(
            [&]() {
                editor = window->editorHost()->editorForUrl(url);
                return editor && editor->toPlainText().toUtf8() == weeklyText;
            },
            waitMs);
    if (!opened)
        return nullptr;
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral("<!-- more -->"));
    return editor;
}

QStringList TstReportMainWindowFileStore::saveWithMessage(
        int *dialogWidth, int *titleWidth, const std::function<void()> &beforeAccept)
{
    DialogWatch watch([dialogWidth, titleWidth, &beforeAccept](QWidget *widget) {
        auto *dialog = qobject_cast<QInputDialog *>(widget);
        if (!dialog)
            return;
        if (dialogWidth)
            *dialogWidth = dialog->width();
        if (titleWidth)
            *titleWidth = dialog->fontMetrics().horizontalAdvance(dialog->windowTitle());
        dialog->setTextValue(QStringLiteral("from the test"));
        if (beforeAccept)
            beforeAccept();
        dialog->accept();
    });
    QAction *save = actionNamed(window->fileMenu(), QStringLiteral("Save"));
    if (!save)
        return { QStringLiteral("no Save action") };
    save->trigger();
    return watch.titles;
}

void TstReportMainWindowFileStore::recentServerTemplateConnectsItsSystem_data()
{
    QTest::addColumn<QString>("knownBy");
    QTest::newRow("a row of the Templates view") << "RecentSystems";
    QTest::newRow("the systems tree") << "tree";
    QTest::newRow("its connection") << "connected";
}

// A recent template of a file store names its system by the address alone; choosing it connects
// that system with the user and password it is known by, without asking for them.
void TstReportMainWindowFileStore::recentServerTemplateConnectsItsSystem()
{
    QFETCH(QString, knownBy);
    QVERIFY(writeStoreFile(QStringLiteral("weekly.rdx"), weeklyText));
    const QUrl systemUrl =
            SystemStore::connectionUrl(serverAddress, user, password, false, "Lab", false);
    if (knownBy == QLatin1String("RecentSystems")) {
        QSettings().setValue("RecentSystems", QStringList{ systemUrl.toString() });
    } else if (knownBy == QLatin1String("tree")) {
        const QStringList names = SystemStore::settingsNames();
        SystemStore tree(names.value(0), names.value(1));
        tree.beginGroup(SystemStore::systemsGroup() + QStringLiteral("/Corvane Systems/Lab"));
        tree.writeSystem(SystemStore::System("Lab", serverAddress, user, password, {}, false,
                                             false));
    }
    window.reset(new ReportMainWindow);
    if (knownBy == QLatin1String("connected")) {
        window->systemHandler()->systemConnect(systemUrl, false);
        QVERIFY(waitReady());
    }
    const TemplateUrl weekly = storeUrl(QStringLiteral("weekly.rdx"));
    window->recentTemplates()->add(weekly);
    QAction *entry = window->recentTemplatesMenu()->actions().value(0);
    QVERIFY(entry);
    QCOMPARE(entry->text(), QStringLiteral("fserv://127.0.0.153/Custom/weekly.rdx"));

    CVDBServer *before = window->systemHandler()->server(serverAddress);
    DialogWatch watch([](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); });
    entry->trigger();
    CVDBServer *server = waitReady();
    QCOMPARE(watch.titles, QStringList());
    QVERIFY(server);
    QCOMPARE(server->username(), user);
    if (before)
        QCOMPARE(server, before);
    // The entry connects its system; the template is opened from the Templates view.
    QTest::qWait(200);
    QVERIFY(!window->editorHost()->editorForUrl(weekly));
}

// An upload that the server cannot complete leaves the document modified, says so in the
// messages panel, the status bar and the log, and closing the tab asks before the text goes.
void TstReportMainWindowFileStore::failedUploadKeepsTheText()
{
    QVERIFY(writeStoreFile(QStringLiteral("report.rdx"), weeklyText));
    window.reset(new ReportMainWindow);
    window->show();
    window->systemHandler()->systemConnect(serverAddress, user, password, false);
    QVERIFY(waitReady());
    const TemplateUrl report = storeUrl(QStringLiteral("report.rdx"));
    window->editTemplate(report);
    TemplateEditor *editor = nullptr;
    QVERIFY(QTest::qWaitFor(
            [&]() {
                editor = window->editorHost()->editorForUrl(report);
                return editor && editor->toPlainText().toUtf8() == weeklyText;
            },
            waitMs));
    // The server cannot store the file any more: a directory stands in its place.
    QVERIFY(QFile::remove(storePath(QStringLiteral("report.rdx"))));
    QVERIFY(QDir().mkpath(storePath(QStringLiteral("report.rdx/inside"))));

    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral("<!-- more -->"));
    QVERIFY(editor->document()->isModified());
    MessageModel *messages = window->messageModel();
    const int before = messages->rowCount();
    int dialogWidth = 0;
    int titleWidth = 0;
    QCOMPARE(saveWithMessage(&dialogWidth, &titleWidth),
             QStringList{ "Corvane - Commit Message" });
    // The commit message dialog has room for its title beside a title bar's icon and buttons.
    QVERIFY2(dialogWidth >= 2 * titleWidth,
             qPrintable(QStringLiteral("%1 %2").arg(dialogWidth).arg(titleWidth)));
    QVERIFY(QTest::qWaitFor([&]() { return messages->rowCount() > before; }, waitMs));
    const MessageItem *item = messages->item(messages->index(before, 0));
    QCOMPARE(item->type, MessageItem::Error);
    QVERIFY2(item->text.startsWith("The template fserv://127.0.0.153/Custom/report.rdx was not "
                                   "saved: Cannot store file"),
             qPrintable(item->text));
    QCOMPARE(window->statusBar()->currentMessage(), item->text);
    QVERIFY(env.logContains("CriticalError The template fserv://127.0.0.153/Custom/report.rdx "
                            "was not saved"));
    QVERIFY(editor->document()->isModified());
    auto *tabs = window->editorHost()->findChild<QTabWidget *>();
    QVERIFY(tabs);
    const int index = tabs->indexOf(editor);
    QCOMPARE(tabs->tabText(index), QStringLiteral("report.rdx*"));

    // Closing the tab asks; Cancel keeps it.
    QString question;
    {
        DialogWatch watch([&question](QWidget *widget) {
            if (auto *box = qobject_cast<QMessageBox *>(widget)) {
                question = box->text();
                box->button(QMessageBox::Cancel)->click();
            }
        });
        QWidget *close = tabs->tabBar()->tabButton(index, QTabBar::RightSide);
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
    }
    QCOMPARE(question, QStringLiteral("Save changes to template?"));
    QCOMPARE(window->editorHost()->editorForUrl(report), editor);
    QVERIFY(editor->toPlainText().endsWith("<!-- more -->"));
}

// After a save that failed, one of the same template that succeeds takes the failure off the
// status bar (the messages panel keeps it); the commit message dialog shows its whole title.
void TstReportMainWindowFileStore::laterSaveClearsTheFailure()
{
    window.reset(new ReportMainWindow);
    window->show();
    window->systemHandler()->systemConnect(serverAddress, user, password, false);
    QVERIFY(waitReady());
    TemplateEditor *editor = openAndType(QStringLiteral("later.rdx"));
    QVERIFY(editor);
    // A directory stands where the file goes: the server cannot store it.
    QVERIFY(QFile::remove(storePath(QStringLiteral("later.rdx"))));
    QVERIFY(QDir().mkpath(storePath(QStringLiteral("later.rdx/inside"))));
    MessageModel *messages = window->messageModel();
    const int before = messages->rowCount();
    QCOMPARE(saveWithMessage(), QStringList{ "Corvane - Commit Message" });
    QVERIFY(QTest::qWaitFor([&]() { return messages->rowCount() > before; }, waitMs));
    const QString failure = messages->item(messages->index(before, 0))->text;
    QVERIFY2(failure.startsWith("The template fserv://127.0.0.153/Custom/later.rdx was not "
                                "saved"),
             qPrintable(failure));
    QCOMPARE(window->statusBar()->currentMessage(), failure);
    QVERIFY(editor->document()->isModified());

    // The store can take the file again; Ctrl+S.
    QVERIFY(QDir(storePath(QStringLiteral("later.rdx"))).removeRecursively());
    QCOMPARE(saveWithMessage(), QStringList{ "Corvane - Commit Message" });
    QVERIFY(QTest::qWaitFor([&]() { return !editor->document()->isModified(); }, waitMs));
    QCOMPARE(readFile(storePath(QStringLiteral("later.rdx"))),
             editor->toPlainText().toUtf8());
    QCOMPARE(window->statusBar()->currentMessage(), QString());
    QCOMPARE(messages->item(messages->index(before, 0))->text, failure);
}

void TstReportMainWindowFileStore::saveToASystemNoLongerConnected_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the user disconnected it") << "disconnected";
    QTest::newRow("its connection is being made again") << "reconnecting";
}

// A save to the store of a system that is no longer connected tells the user so, in the
// messages panel and the status bar as a failed upload does; the text stays unsaved.
void TstReportMainWindowFileStore::saveToASystemNoLongerConnected()
{
    QFETCH(QString, how);
    window.reset(new ReportMainWindow);
    window->show();
    window->systemHandler()->systemConnect(serverAddress, user, password, false);
    CVDBServer *server = waitReady();
    QVERIFY(server);
    TemplateEditor *editor = openAndType(QStringLiteral("gone.rdx"));
    QVERIFY(editor);
    std::function<void()> whileAsked;
    if (how == QLatin1String("disconnected")) {
        window->systemHandler()->systemDisconnect(serverAddress);
        QVERIFY(QTest::qWaitFor(
                [&]() { return !window->systemHandler()->server(serverAddress); }, waitMs));
    } else {
        // The connection goes while the user types the commit message.
        whileAsked = [server]() { server->reconnect(); };
    }
    MessageModel *messages = window->messageModel();
    const int before = messages->rowCount();
    QCOMPARE(saveWithMessage(nullptr, nullptr, whileAsked),
             QStringList{ "Corvane - Commit Message" });
    const QString text = QStringLiteral("The template fserv://127.0.0.153/Custom/gone.rdx was not "
                                        "saved: System 127.0.0.153 is not connected.");
    QVERIFY(messages->rowCount() > before);
    const MessageItem *item = messages->item(messages->index(before, 0));
    QCOMPARE(item->text, text);
    QCOMPARE(item->type, MessageItem::Error);
    QCOMPARE(window->statusBar()->currentMessage(), text);
    QVERIFY(env.logContains("CriticalError " + text));
    QVERIFY(editor->document()->isModified());
    QVERIFY(editor->toPlainText().endsWith("<!-- more -->"));
    QCOMPARE(readFile(storePath(QStringLiteral("gone.rdx"))), weeklyText);
}

namespace {
QList<QMessageBox *> shownBoxes(const QString &title)
{
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->isVisible() && box->windowTitle() == title)
            boxes << box;
    }
    return boxes;
}
} // namespace

// A critical error that meets every command a system had pending shows one box; the messages
// panel has a line for each command.
void TstReportMainWindowFileStore::criticalErrorOfPendingCommandsShowsOneBox()
{
    const QString address = QStringLiteral("127.0.0.158");
    TestServerProcess failing(address);
    QVERIFY2(failing.start({ QStringLiteral("--store=") + storeRoot.path(),
                             QStringLiteral("--scenario=critical-after-data") }),
             qPrintable(failing.errorString()));
    window.reset(new ReportMainWindow);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    MessageModel *messages = window->messageModel();
    const QString critical = QStringLiteral("A critical error occured for system %1, command")
                                     .arg(address);
    auto criticalLines = [&]() {
        int count = 0;
        for (int i = 0; i < messages->rowCount(); ++i) {
            if (messages->item(messages->index(i, 0))->text.startsWith(critical))
                ++count;
        }
        return count;
    };
    quickConnect(password, address);
    QVERIFY(QTest::qWaitFor([&]() { return criticalLines() >= 2; }, waitMs));
    // What else the connection had pending has failed by the time it is removed.
    QVERIFY(QTest::qWaitFor([&]() { return !window->systemHandler()->server(address); },
                            waitMs));
    QApplication::processEvents();
    const QList<QMessageBox *> boxes = shownBoxes(QStringLiteral("Corvane - Critical Error"));
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.first()->text().startsWith(critical));
    QVERIFY(boxes.first()->text().endsWith("\nReason: Simulated failure after data"));
    boxes.first()->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(shownBoxes(QStringLiteral("Corvane - Critical Error")).isEmpty());
    QVERIFY(criticalLines() >= 2);
    QVERIFY(failing.stop());
}

// A wrong password, then the right one: the log-in that succeeded is what the Templates view
// keeps (Reconnect, the next start) and what the status bar shows.
void TstReportMainWindowFileStore::rightPasswordAfterAWrongOne()
{
    window.reset(new ReportMainWindow);
    quickConnect(QStringLiteral("wrong"));
    const QString failure = QStringLiteral("A critical error occured for system 127.0.0.153");
    QVERIFY(QTest::qWaitFor(
            [&]() { return window->statusBar()->currentMessage().startsWith(failure); },
            waitMs));
    QVERIFY(window->statusBar()->currentMessage().contains("Authentication Failed"));

    quickConnect(password);
    QVERIFY(waitReady());
    QCOMPARE(window->statusBar()->currentMessage(), QString());

    auto *templates = qobject_cast<TemplateView *>(window->views().value(0));
    QVERIFY(templates);
    QAbstractItemModel *rows = templates->templateSideBar()->model();
    const QModelIndex row = TemplateLocation::systemIndex(rows, serverAddress);
    QVERIFY(row.isValid());
    QVERIFY(row.data(TemplateLocation::ConnectedRole).toBool());
    const QUrl rowUrl = row.data(TemplateLocation::UrlRole).toUrl();
    QCOMPARE(SystemStore::System::fromUrl(rowUrl).password, password);
    for (int i = 0; i < rows->rowCount(row); ++i) {
        const QUrl directory = rows->index(i, 0, row).data(TemplateLocation::UrlRole).toUrl();
        QCOMPARE(SystemStore::System::fromUrl(directory).password, password);
    }

    // The next start reads the row from RecentSystems.
    window->onAboutToQuit();
    const QStringList recent = QSettings().value("RecentSystems").toStringList();
    QCOMPARE(recent.size(), 1);
    QCOMPARE(SystemStore::System::fromUrl(QUrl(recent.first())).password, password);

    // Reconnect of the row once it is no longer connected connects with the row's URL.
    window->systemHandler()->systemDisconnect(serverAddress);
    QVERIFY(QTest::qWaitFor(
            [&]() { return !window->systemHandler()->server(serverAddress); }, waitMs));
    window->systemHandler()->systemConnect(rowUrl, false);
    QVERIFY(waitReady());
}

QTEST_MAIN(TstReportMainWindowFileStore)
#include "tst_reportmainwindow_filestore.moc"
