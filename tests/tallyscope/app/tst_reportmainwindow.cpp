/*
 * Checks the report main window, built fresh in most tests with all settings cleared in init and
 * destroyed in cleanup. Tests drive the window through calls such as showView, parseCommandLine,
 * loadTemplate, statusChanged and the system handler's connects. They then read its state back
 * through accessors for menus, tool bar, views, message model and engine, and through the settings
 * written on close. Modal dialogs that block the calling test are answered by answerNext, which
 * polls the top-level widgets from timers run inside the dialog's own event loop. Splitter tests
 * compare height shares rather than pixel counts.
 */
#include "apptestenv.h"
#include "buttonselector.h"
#include "canvasview.h"
#include "cvbarchartgraphicsitem.h"
#include "editorview.h"
#include "executionview.h"
#include "executionwidget.h"
#include "mainwidget.h"
#include "messagewidget.h"
#include "messagemodel.h"
#include "recenturlhandler.h"
#include "reportmainwindow.h"
#include "reportsettingsdialog.h"
#include "reportsystemmanager.h"
#include "cvsingleton.h"
#include "systemcredentials.h"
#include "templateeditor.h"
#include "view.h"

#include "quickconnectdialog.h"
#include "systemhandler.h"

#include "cv_init.h"
#include "verndal_random.h"

#include <QAction>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QMenu>
#include <QStatusBar>
#include <QSettings>
#include <QSplitter>
#include <QTextStream>
#include <QToolBar>
#include <QtTest>

#include <memory>

using namespace CVReportView;

// The main window: its views, menus and tool bar as built and as the views switch, its
// settings, the command-line parser, template loading, the run actions and the messages.
class TstReportMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void built();
    void startupView_data();
    void startupView();
    void switchingKeepsOneSetOfActions();
    void showViewBounds();
    void settingsDialogOnce();
    void parseCommandLine_data();
    void parseCommandLine();
    void noArgumentsOpensBuffer();
    void maskedArguments_data();
    void maskedArguments();
    void runActions_data();
    void runActions();
    void messageTypes_data();
    void messageTypes();
    void debugToggle();
    void loadLocalTemplate();
    void loadMissingTemplate();
    void storeSystemPassword();
    void closeStoresLayout();
    void quickConnectStartsEmpty();
    void recentSystemAsksPassword();
    void runWithoutEditor();
    void runActionNamesTheTemplateThatRuns();
    void chartDoubleClickGoesToItsLine();
    void pendingEditRunsNothing();
    void debugOption();
    void systemManagerQuickConnect();
    void systemNoticesAreShown_data();
    void systemNoticesAreShown();
    void systemNoticesShowABox_data();
    void systemNoticesShowABox();
    void eachViewKeepsItsLayout();
    void firstStartGivesTheTextTheLargerShare();
    void firstStartGivesTheTaskTreeTheLargerShare_data();
    void firstStartGivesTheTaskTreeTheLargerShare();
    void restartShowsTheSplitTheUserLeft_data();
    void restartShowsTheSplitTheUserLeft();

private:
    // Held by pointer so each reset destroys the previous window before the next one is built; the
    // restart tests depend on a closed window being gone before the new one reads the stored
    // layout.
    std::unique_ptr<ReportMainWindow> window;
    AppTestEnv env;
};

namespace {
// Separators become "-", so menus and tool bars compare as plain lists that also fix where the
// separators sit.
QStringList entries(const QWidget *widget)
{
    QStringList texts;
    for (QAction *action : widget->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// The editor view's upper pane, the template's tabs and text, above the messages.
QWidget *editorPane(ReportMainWindow *window)
{
    // The pane is reached through the message widget's parent, so this relies on the messages
    // sitting directly in the splitter; widget 0 is the pane above them.
    QWidget *messages = window->editorHost()->messageWidget;
    auto *splitter = qobject_cast<QSplitter *>(messages->parentWidget());
    return splitter ? splitter->widget(0) : nullptr;
}

// The upper pane's part of the height the two panes share.
double textShare(ReportMainWindow *window)
{
    const int text = editorPane(window)->height();
    // For example, a text pane of 450 pixels over messages of 150 gives 450 / 600 = 0.75.
    return double(text) / (text + window->editorHost()->messageWidget->height());
}

// The splitter of a view: the editor's text or the execution's task tree above the messages.
QSplitter *viewSplitter(ReportMainWindow *window, int view)
{
    // Only the execution index selects the task tree's splitter; every other index returns the
    // editor's splitter.
    if (view == ReportMainWindow::ExecutionViewIndex) {
        auto *widget = qobject_cast<ExecutionWidget *>(window->executionView()->widget());
        return widget ? widget->splitter() : nullptr;
    }
    return qobject_cast<QSplitter *>(window->editorHost()->messageWidget->parentWidget());
}

// The upper pane's part of the height the splitter's two panes share.
double upperShare(const QSplitter *splitter)
{
    const int upper = splitter->widget(0)->height();
    // Only the two panes count; the handle between them is left out of the sum.
    return double(upper) / (upper + splitter->widget(1)->height());
}

// The parser writes usage and errors to the stream; flush is needed because QTextStream buffers,
// and without it the returned text could be short. The success flag comes back through ok because
// the return value carries the text.
QString parseOutput(ReportMainWindow &window, const QStringList &arguments, bool *ok)
{
    QString text;
    QTextStream out(&text);
    *ok = window.parseCommandLine(arguments, out);
    out.flush();
    return text;
}
} // namespace

void TstReportMainWindow::initTestCase()
{
    // All three must succeed once, before the first window is built; nothing here closes them
    // again.
    QVERIFY(env.isValid());
    QVERIFY(cv_init(0));
    QVERIFY(verndal_random_open());
}

void TstReportMainWindow::init()
{
    // All settings are cleared, not one group, so a startup view, layout, split or system stored
    // by one test never reaches the next window.
    QSettings().clear();
}

void TstReportMainWindow::cleanup()
{
    // Every test's window is destroyed here, including ones a test already closed.
    window.reset();
}

void TstReportMainWindow::built()
{
    window.reset(new ReportMainWindow);
    QCOMPARE(window->windowTitle(), QString("Corvane Tallyscope[*]"));
    QCOMPARE(window->size(), QSize(1000, 700));
    QCOMPARE(window->mainToolBar()->objectName(), QString("tools"));
    QStringList names;
    for (View *view : window->views())
        names << view->name();
    // This order gives the indexes the other tests pass to showView: Templates 0, Editor 1,
    // Execution 2, Database 3, Viewer 4.
    QCOMPARE(names, (QStringList{ "Templates", "Editor", "Execution", "Database", "Viewer" }));
    QCOMPARE(window->viewSelector()->count(), 5);
    // No settings: the editor is shown, with its actions in the window.
    QCOMPARE(window->currentViewIndex(), 1);
    // The File menu is checked in slices: five fixed leading entries, the editor's separator and
    // "New" at positions 5 and 6, and separator and Quit at the end; the entries in between are
    // not pinned.
    const QStringList file = entries(window->fileMenu());
    QCOMPARE(file.mid(0, 5), (QStringList{ "&System Manager", "Quick &Connect", "-",
                                           "Open Local Template", "Recent Templates" }));
    QCOMPARE(file.mid(5, 2), (QStringList{ "-", "New" }));
    QCOMPARE(file.mid(file.size() - 2), (QStringList{ "-", "&Quit" }));
    QCOMPARE(entries(window->editMenu()).last(), QString("Preferences..."));
    QCOMPARE(entries(window->viewMenu()).mid(0, 3),
             (QStringList{ "&Run template", "Clear and run", "&Cancel processing" }));
    QCOMPARE(entries(window->helpMenu()),
             (QStringList{ "&About", "-", "&Request Support", "-" }));
    // The first six tool bar entries, including the separator after the System Manager action.
    QCOMPARE(entries(window->mainToolBar()).mid(0, 6),
             (QStringList{ "&System Manager", "-", "Open Local Template", "&Run template",
                           "&Cancel processing", "Export PDF" }));
}

// The setting is matched by a stored word rather than by the view's name: "Execute" selects index
// 2 while the view's own name "Execution" falls back to index 0, as any unmatched word does.
void TstReportMainWindow::startupView_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("editorActions");
    QTest::newRow("Templates") << "Templates" << 0 << false;
    QTest::newRow("Execution (not in the list)") << "Execution" << 0 << false;
    QTest::newRow("Execute") << "Execute" << 2 << false;
    QTest::newRow("Viewer") << "Viewer" << 4 << false;
    QTest::newRow("Editor") << "Editor" << 1 << true;
}

void TstReportMainWindow::startupView()
{
    QFETCH(QString, setting);
    QFETCH(int, index);
    QFETCH(bool, editorActions);
    // Written before the window is built, because the startup view is taken from settings during
    // construction.
    QSettings().setValue("Reports/StartupView", setting);
    window.reset(new ReportMainWindow);
    QCOMPARE(window->currentViewIndex(), index);
    // Without a view change while the window was built no view put its actions in: the
    // editor's "New" is there only when the editor became the shown view.
    QCOMPARE(entries(window->fileMenu()).contains("New"), editorActions);
}

// Leaving a view and coming back must restore exactly the editor's File menu and tool bar, and
// Preferences must appear once, so no view's actions pile up over repeated switches.
void TstReportMainWindow::switchingKeepsOneSetOfActions()
{
    window.reset(new ReportMainWindow);
    const QStringList editorFile = entries(window->fileMenu());
    const QStringList editorTools = entries(window->mainToolBar());
    // The database view changes the File menu, which shows the comparisons below test a real swap
    // of actions.
    window->showView(3);
    QVERIFY(entries(window->fileMenu()) != editorFile);
    window->showView(0);
    window->showView(1);
    QCOMPARE(entries(window->fileMenu()), editorFile);
    QCOMPARE(entries(window->mainToolBar()), editorTools);
    window->showView(2);
    window->showView(1);
    QCOMPARE(entries(window->fileMenu()), editorFile);
    QCOMPARE(entries(window->editMenu()).count("Preferences..."), 1);
}

void TstReportMainWindow::showViewBounds()
{
    window.reset(new ReportMainWindow);
    // Neither 4, the Viewer's index, nor -1 moves a fresh window off the editor, while 0 does
    // switch to Templates.
    window->showView(4);
    QCOMPARE(window->currentViewIndex(), 1);
    window->showView(-1);
    QCOMPARE(window->currentViewIndex(), 1);
    window->showView(0);
    QCOMPARE(window->currentView()->name(), QString("Templates"));
}

void TstReportMainWindow::settingsDialogOnce()
{
    window.reset(new ReportMainWindow);
    window->showSettingsDialog();
    ReportSettingsDialog *first = window->settingsDialog();
    QVERIFY(first);
    window->showSettingsDialog();
    // A second show reuses the existing dialog instead of building another one.
    QCOMPARE(window->settingsDialog(), first);
    // The setting is also written directly, so the false value read back after accepting does not
    // depend on the dialog having saved its check box.
    QSettings().setValue("Reports/AutoSwitchReportTab", false);
    first->startupViewList()->setCurrentIndex(0);
    first->autoSwitchReportCheck()->setChecked(false);
    first->accept();
    // The accepted dialog is deleted later; flushing the DeferredDelete events lets the window's
    // accessor return null, and the next show builds a new dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window->settingsDialog());
    // Accepting reloads the settings but does not switch the view.
    QVERIFY(!window->autoSwitchReportTab());
    QCOMPARE(window->currentViewIndex(), 1);
    window->showSettingsDialog();
    QVERIFY(window->settingsDialog());
}

// Modes follow the rows: 0 with no export option, 1 after --create-pdf, 2 after --create-csv.
// Every quote in the template value is dropped and the trailing blank trimmed; columns split on
// commas with blanks trimmed and empty parts removed, so "a, b,,c" gives a, b, c. Each
// --input-NAME=VALUE adds a name and value pair in order, keeping repeats, an empty name and a
// trailing blank in the value.
void TstReportMainWindow::parseCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("templatePath");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("inputs");

    QTest::newRow("server address") << QStringList{ "--server=10.0.0.1" } << true << 0
                                    << QString() << QStringList() << QStringList();
    QTest::newRow("quoted template with a blank")
        << QStringList{ "--create-pdf", "--template=\"my dir/re\"port.rdx\" " } << true << 1
        << "my dir/report.rdx" << QStringList() << QStringList();
    QTest::newRow("columns a, b,,c")
        << QStringList{ "--create-csv", "--template=t.rdx", "--table=x", "--columns=a, b,,c" }
        << true << 2 << "t.rdx" << QStringList{ "a", "b", "c" } << QStringList();
    QTest::newRow("inputs keep blanks and repeat")
        << QStringList{ "--create-pdf", "--template=t.rdx", "--input-day=2024-01-01 ",
                        "--input-=x", "--input-day=y" }
        << true << 1 << "t.rdx" << QStringList()
        << QStringList{ "day", "2024-01-01 ", "", "x", "day", "y" };
    // When both export options are given, the later one, csv, sets the mode.
    QTest::newRow("csv overwrites pdf")
        << QStringList{ "--create-pdf", "--create-csv", "--template=t.rdx", "--table=x" } << true
        << 2 << "t.rdx" << QStringList() << QStringList();
    // An input without "=", option names in other case and --columns without "=" all fail the
    // parse.
    QTest::newRow("input without value") << QStringList{ "--input-day" } << false << 0
                                         << QString() << QStringList() << QStringList();
    QTest::newRow("Input in capitals") << QStringList{ "--Input-day=1" } << false << 0 << QString()
                                       << QStringList() << QStringList();
    QTest::newRow("columns without =") << QStringList{ "--columns" } << false << 0 << QString()
                                       << QStringList() << QStringList();
    // A template made only of quotes leaves an empty path and fails the parse, yet the mode set by
    // --create-pdf stays at 1.
    QTest::newRow("template of quotes") << QStringList{ "--create-pdf", "--template=\"\"" }
                                        << false << 1 << QString() << QStringList()
                                        << QStringList();
}

void TstReportMainWindow::parseCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, ok);
    QFETCH(int, mode);
    QFETCH(QString, templatePath);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, inputs);
    window.reset(new ReportMainWindow);
    bool result = false;
    const QString output = parseOutput(*window, arguments, &result);
    QCOMPARE(result, ok);
    QCOMPARE(window->exportMode(), mode);
    QCOMPARE(window->exportTemplatePath(), templatePath);
    QCOMPARE(window->exportColumns(), columns);
    QStringList presets;
    for (const auto &preset : window->presetInputs())
        presets << preset.first << preset.second;
    QCOMPARE(presets, inputs);
    // The usage text, recognized by "Options:", is printed on a failed parse and only then.
    QCOMPARE(output.contains("Options:"), !ok);
}

void TstReportMainWindow::noArgumentsOpensBuffer()
{
    window.reset(new ReportMainWindow);
    bool ok = false;
    // With no arguments nothing is printed and the window still opens an editor on a location with
    // the "buffer" scheme.
    QVERIFY(parseOutput(*window, QStringList(), &ok).isEmpty());
    QVERIFY(ok);
    TemplateEditor *editor = window->editorHost()->currentEditor();
    QVERIFY(editor);
    QCOMPARE(editor->templateUrl().scheme(), QString("buffer"));
}

// Everything after the first "=" of --password becomes six stars whatever its length, so "a=b" is
// hidden whole; a --password without "=" and all other arguments pass through unchanged.
void TstReportMainWindow::maskedArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("masked");
    QTest::newRow("password") << QStringList{ "--user=a", "--password=s3cret" }
                              << QStringList{ "--user=a", "--password=******" };
    QTest::newRow("password with =") << QStringList{ "--password=a=b" }
                                     << QStringList{ "--password=******" };
    QTest::newRow("no value") << QStringList{ "--password" } << QStringList{ "--password" };
}

void TstReportMainWindow::maskedArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, masked);
    QCOMPARE(ReportMainWindow::maskedArguments(arguments), masked);
}

// Status values 0 to 3 stand for the states named in the rows. Run and Recent Templates are
// enabled except while a run is in progress, Cancel only while it is, and Export PDF only after a
// run has finished.
void TstReportMainWindow::runActions_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("run");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("exportPdf");
    QTest::newRow("not started") << 0 << true << false << false;
    QTest::newRow("started") << 1 << false << true << false;
    QTest::newRow("finished") << 2 << true << false << true;
    QTest::newRow("aborted") << 3 << true << false << false;
}

void TstReportMainWindow::runActions()
{
    QFETCH(int, status);
    QFETCH(bool, run);
    QFETCH(bool, cancel);
    QFETCH(bool, exportPdf);
    window.reset(new ReportMainWindow);
    window->statusChanged(Template::Status(status));
    // The tool bar is searched before the File menu, so an action found on either is returned; the
    // cast gives both returns the same type, as lambda return type deduction requires.
    const auto action = [this](const QString &text) {
        for (QAction *candidate : window->mainToolBar()->actions() + window->fileMenu()->actions()) {
            if (candidate->text() == text)
                return candidate;
        }
        return static_cast<QAction *>(nullptr);
    };
    QCOMPARE(action("&Run template")->isEnabled(), run);
    QCOMPARE(action("Recent Templates")->isEnabled(), run);
    QCOMPARE(action("&Cancel processing")->isEnabled(), cancel);
    QCOMPARE(action("Export PDF")->isEnabled(), exportPdf);
}

// Levels 0 to 4 are the log levels named in the rows: Info stays Info, CriticalError becomes
// Error, Error becomes Warning, and both Verbose and Debug become Verbose.
void TstReportMainWindow::messageTypes_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("type");
    QTest::newRow("Info") << 0 << int(MessageItem::Info);
    QTest::newRow("CriticalError") << 1 << int(MessageItem::Error);
    QTest::newRow("Error") << 2 << int(MessageItem::Warning);
    QTest::newRow("Verbose") << 3 << int(MessageItem::Verbose);
    QTest::newRow("Debug") << 4 << int(MessageItem::Verbose);
}

void TstReportMainWindow::messageTypes()
{
    QFETCH(int, level);
    QFETCH(int, type);
    window.reset(new ReportMainWindow);
    MessageModel *model = window->messageModel();
    // The window may already hold messages from its construction, so the relayed one is looked for
    // at row before.
    const int before = model->rowCount();
    window->handleMessage("relayed", Log::LogLevel(level), QSourceLocation());
    QCOMPARE(model->rowCount(), before + 1);
    const MessageItem *item = model->item(model->index(before, 0));
    QCOMPARE(int(item->type), type);
    QCOMPARE(item->text, QString("relayed"));
    QVERIFY(item->time.isValid());
}

void TstReportMainWindow::debugToggle()
{
    window.reset(new ReportMainWindow);
    MessageModel *model = window->messageModel();
    const int before = model->rowCount();
    // Each toggle flips the engine's debug mode and adds one message to the panel; the log check
    // covers only the disabling one.
    window->debugToggle();
    QVERIFY(window->templateEngine()->debugMode);
    window->debugToggle();
    QVERIFY(!window->templateEngine()->debugMode);
    QCOMPARE(model->rowCount(), before + 2);
    QCOMPARE(model->item(model->index(before, 0))->text, QString("Debug mode enabled."));
    QCOMPARE(model->item(model->index(before + 1, 0))->text, QString("Debug mode disabled."));
    QVERIFY(env.logContains("Debug mode disabled from GUI."));
}

void TstReportMainWindow::loadLocalTemplate()
{
    window.reset(new ReportMainWindow);
    // The file holds 27 bytes: 19 characters of markup and newline, a NUL, then the 7 letters of
    // "ignored". The explicit length keeps the bytes after the NUL, which the const char*
    // constructor would cut off.
    const QString path = env.path("nul.rdx");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("<corvanetemplate/>\n\0ignored", 27));
    }
    TemplateUrl url;
    url.setScheme("file");
    url.setPath(path);
    QVERIFY(window->loadTemplate(url));
    TemplateEditor *editor = window->editorHost()->editorForUrl(url);
    QVERIFY(editor);
    QCOMPARE(editor->toPlainText(), QString("<corvanetemplate/>\n"));
    QVERIFY(!editor->document()->isModified());
    // Cursor at 5 plus one typed character gives 6. Loading the same URL again reuses the editor,
    // discards the edit and clears the modified flag, yet keeps the cursor at 6.
    editor->setCursorPosition(5);
    editor->insertPlainText("x");
    QVERIFY(window->loadTemplate(url));
    QCOMPARE(window->editorHost()->editorForUrl(url), editor);
    QCOMPARE(editor->toPlainText(), QString("<corvanetemplate/>\n"));
    QCOMPARE(editor->textCursor().position(), 6);
    QVERIFY(!editor->document()->isModified());
    // A successful load puts the URL at the head of the recent list and makes it the first entry
    // of the Recent Templates menu.
    QCOMPARE(window->recentTemplates()->urls().value(0), QUrl(url));
    QCOMPARE(window->recentTemplatesMenu()->actions().value(0)->text(), url.toString());
}

void TstReportMainWindow::loadMissingTemplate()
{
    window.reset(new ReportMainWindow);
    TemplateUrl url;
    url.setScheme("file");
    url.setPath(env.path("missing.rdx"));
    MessageModel *model = window->messageModel();
    const int before = model->rowCount();
    // A missing file fails the load, yet its URL still goes to the head of the recent list and
    // exactly one Error message naming the path is added.
    QVERIFY(!window->loadTemplate(url));
    QCOMPARE(window->exportStatus(), 2);
    QCOMPARE(window->recentTemplates()->urls().value(0), QUrl(url));
    QCOMPARE(model->rowCount(), before + 1);
    const MessageItem *item = model->item(model->index(before, 0));
    QCOMPARE(item->type, MessageItem::Error);
    QVERIFY(item->text.startsWith("Unable to open local template file " + url.path()));
}

// Three stored systems share one address and user name: two hold an old password at different
// depths under Systems, the third holds an empty one.
void TstReportMainWindow::storeSystemPassword()
{
    {
        QSettings settings;
        const auto system = [&settings](const QString &group, const QString &password) {
            settings.setValue(group + "/Address", "10.0.0.1");
            settings.setValue(group + "/Username", "admin");
            settings.setValue(group + "/Password", password);
        };
        system("Systems/Lab/one", "old");
        system("Systems/Lab/Deeper/two", "old");
        system("Systems/three", "");
    }
    window.reset(new ReportMainWindow);
    // Both groups with a stored password receive the new one, and only in the encoded form that
    // passwordFromStored reads back, never as plain text; the system with an empty password gets
    // none.
    window->storeSystemPassword("10.0.0.1", "admin", "n3w");
    QSettings settings;
    for (const char *group : { "Systems/Lab/one", "Systems/Lab/Deeper/two" }) {
        const QByteArray stored = settings.value(QString(group) + "/Password").toByteArray();
        QVERIFY(!stored.contains("n3w"));
        QCOMPARE(SystemCredentials::passwordFromStored(stored), QString("n3w"));
    }
    QCOMPARE(settings.value("Systems/three/Password").toString(), QString());
}

void TstReportMainWindow::closeStoresLayout()
{
    window.reset(new ReportMainWindow);
    QVERIFY(window->close());
    QSettings settings;
    // QVERIFY2 names whichever key is missing; all four are written when the window closes.
    for (const char *key : { "MainWindow/SplitterSizes", "MainWindow/Geometry",
                             "MainWindow/State", "Reports/state" })
        QVERIFY2(settings.contains(key), key);
}

namespace {
// Runs the answer on the next modal dialog of that kind, inside its own event loop.
template <class Dialog>
void answerNext(std::function<void(Dialog *)> answer)
{
    // A zero timer fires once an event loop runs, which for a modal dialog is the dialog's own
    // exec loop. It must therefore be set up before the blocking call that opens the dialog. If no
    // visible dialog of that type is found yet, it schedules itself again and keeps polling.
    QTimer::singleShot(0, [answer]() {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<Dialog *>(widget); dialog && dialog->isVisible()) {
                answer(dialog);
                return;
            }
        }
        answerNext<Dialog>(answer);
    });
}
} // namespace

void TstReportMainWindow::quickConnectStartsEmpty()
{
    // Remembered addresses are seeded to show that the window's quick connect ignores them.
    QSettings().setValue("QuickConnect/Addresses", QStringList{ "10.9.9.9" });
    QSettings().setValue("QuickConnect/LastAddress", "10.9.9.9");
    window.reset(new ReportMainWindow);
    QStringList seen;
    answerNext<CVMainWindow::QuickConnectDialog>([&seen](CVMainWindow::QuickConnectDialog *d) {
        seen << d->address() << d->username() << d->password();
        d->reject();
    });
    window->systemQuickConnect();
    // Unlike the dialog's own defaults in freshDialog, address, user name and password all start
    // empty here; rejecting connects nothing.
    QCOMPARE(seen, (QStringList{ "", "", "" }));
    QVERIFY(window->systemHandler()->servers().isEmpty());
}

void TstReportMainWindow::recentSystemAsksPassword()
{
    window.reset(new ReportMainWindow);
    // The recent entry's URL carries a user name and a host, so triggering it asks for a password
    // first.
    window->recentTemplates()->add(QUrl("fserv://admin@127.0.0.179/Custom/weekly.rdx"));
    QAction *entry = window->recentTemplatesMenu()->actions().value(0);
    QVERIFY(entry);
    QString label;
    answerNext<QInputDialog>([&label](QInputDialog *dialog) {
        label = dialog->labelText();
        dialog->reject();
    });
    entry->trigger();
    // The prompt names user and host; cancelling it connects nothing and adds no server.
    QCOMPARE(label, QString("Password for admin at 127.0.0.179:"));
    QVERIFY(window->systemHandler()->servers().isEmpty());
    // With a password the entry connects to the system (this test's address, where nothing
    // listens); the template is not opened.
    answerNext<QInputDialog>([](QInputDialog *dialog) {
        dialog->setTextValue("pw");
        dialog->accept();
    });
    entry->trigger();
    // With a password the host becomes the only key of the handler's server map.
    QCOMPARE(window->systemHandler()->servers().keys(), QStringList{ "127.0.0.179" });
    QVERIFY(!window->editorHost()->editorForUrl(QUrl("fserv://admin@127.0.0.179/Custom/weekly.rdx")));
    // Connections are dropped so none outlives this test's window.
    window->systemHandler()->disconnectAll();
}

void TstReportMainWindow::runWithoutEditor()
{
    window.reset(new ReportMainWindow);
    // No command line was parsed, so no editor exists yet.
    QVERIFY(!window->editorHost()->currentEditor());
    window->reload();
    QVERIFY(env.logContains("No editor active, aborting processing."));
    QCOMPARE(int(window->templateEngine()->status), int(Template::StatusNotStarted));
}

// The View menu's run action names the template that it (and F5) runs: the current tab's,
// also right after a template was opened into a new tab.
void TstReportMainWindow::runActionNamesTheTemplateThatRuns()
{
    window.reset(new ReportMainWindow);
    QAction *run = window->viewMenu()->actions().value(0);
    QVERIFY(run);
    QList<TemplateUrl> urls;
    for (const char *name : { "first.rdx", "second.rdx" }) {
        QFile file(env.path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Not a template: a run of it ends at once.
        file.write("<notatemplate/>\n");
        file.close();
        TemplateUrl url;
        url.setScheme("file");
        url.setPath(file.fileName());
        // editTemplate opens the file in a new tab and makes it current, and the run action's text
        // and tool tip follow at once.
        window->editTemplate(url);
        QCOMPARE(window->editorHost()->currentEditor()->templateUrl(), url);
        QCOMPARE(run->text(), "Run " + url.toString());
        QCOMPARE(run->toolTip(), "Run template " + url.toString());
        urls << url;
    }
    // Switching tabs relabels the run action for the now current tab.
    window->editorHost()->setCurrentTab(0);
    QCOMPARE(run->text(), "Run " + urls.first().toString());
    window->editorHost()->setCurrentTab(1);
    run->trigger();
    // Triggering runs the current tab's template, the second one, as the log line shows.
    QVERIFY(env.logContains("reload; editor used as URL: " + urls.last().toString()));
}

// A double click on a chart of the report shows the editor with the cursor on the line of the
// chart's element.
void TstReportMainWindow::chartDoubleClickGoesToItsLine()
{
    window.reset(new ReportMainWindow);
    // The window must be shown at a known size so the chart has a place on screen for the mouse
    // event.
    window->resize(1000, 700);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QString path = env.path("chart.rdx");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<corvanetemplate>\n"
                   "  <book>\n"
                   "    <page>\n"
                   "      <h1>Chart</h1>\n"
                   "      <barchart/>\n"
                   "    </page>\n"
                   "  </book>\n"
                   "</corvanetemplate>\n");
    }
    TemplateUrl url;
    url.setScheme("file");
    url.setPath(path);
    window->processTemplate(url);
    // The run is asynchronous; the test waits up to 30 seconds for it to finish.
    QTRY_COMPARE_WITH_TIMEOUT(int(window->templateEngine()->status),
                              int(Template::StatusFinished), 30000);
    // The canvas is found inside the view at index 4, the Viewer.
    window->showView(4);
    auto *canvasView = window->views().value(4)->widget()->findChild<CanvasView *>();
    QVERIFY(canvasView);
    QTRY_VERIFY(canvasView->scene());
    QGraphicsItem *chart = nullptr;
    // Each bar chart item overwrites chart, so the last one in the scene's list is used.
    for (QGraphicsItem *item : canvasView->scene()->items()) {
        if (item->type() == CVBarChartGraphicsItem::Type)
            chart = item;
    }
    QVERIFY(chart);
    canvasView->ensureVisible(chart);
    const QPoint inChart =
            canvasView->mapFromScene(chart->mapToScene(chart->boundingRect().center()));
    TemplateEditor *editor = window->editorHost()->editorForUrl(url);
    QVERIFY(editor);
    editor->setCursorPosition(1, 1);
    QTest::mouseDClick(canvasView->viewport(), Qt::LeftButton, Qt::NoModifier, inChart);
    QCOMPARE(window->currentViewIndex(), 1);
    QCOMPARE(editor->textCursor().blockNumber() + 1, 5);
}

void TstReportMainWindow::pendingEditRunsNothing()
{
    window.reset(new ReportMainWindow);
    bool ok = false;
    // An empty command line opens the buffer editor whose location is used below.
    parseOutput(*window, QStringList(), &ok);
    TemplateUrl buffer = window->editorHost()->currentEditor()->templateUrl();
    // A buffer location is not loaded, whether it is run or not.
    QVERIFY(!window->loadTemplate(buffer, false));
    // Since the buffer was not loaded, processing the next action leaves nothing pending and the
    // engine not started.
    window->processNextAction();
    QCOMPARE(window->pendingAction(), 0);
    QCOMPARE(int(window->templateEngine()->status), int(Template::StatusNotStarted));
}

void TstReportMainWindow::debugOption()
{
    window.reset(new ReportMainWindow);
    bool ok = false;
    // The --debug option alone switches the engine's debug mode on.
    parseOutput(*window, { "--debug" }, &ok);
    QVERIFY(ok);
    QVERIFY(window->templateEngine()->debugMode);
}

void TstReportMainWindow::systemManagerQuickConnect()
{
    window.reset(new ReportMainWindow);
    answerNext<CVMainWindow::QuickConnectDialog>([](CVMainWindow::QuickConnectDialog *dialog) {
        dialog->setAddress("127.0.0.179");
        dialog->setPassword("pw");
        dialog->connectButton()->click();
    });
    // The system manager's quick connect opens the same dialog, and the system it connects appears
    // in the window's system handler.
    CVSingleton<ReportSystemManager>::instance()->quickConnect();
    QCOMPARE(window->systemHandler()->servers().keys(), QStringList{ "127.0.0.179" });
    window->systemHandler()->disconnectAll();
}

// An empty name shows the bare address, a given name shows "name (address)". Notice 0 raises
// nothing beyond the failed connection, 1 a restart notice, 2 a configuration reload notice.
void TstReportMainWindow::systemNoticesAreShown_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("notice");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    const QString failed = QStringLiteral("A critical error occured for system %1. Reason: "
                                          "Failed to connect to host (Connection refused)");
    QTest::newRow("connection refused")
        << "" << 0 << int(MessageItem::Error) << failed.arg("127.0.0.214");
    QTest::newRow("connection refused, named system")
        << "Lab" << 0 << int(MessageItem::Error) << failed.arg("Lab (127.0.0.214)");
    QTest::newRow("restart")
        << "" << 1 << int(MessageItem::Info)
        << "System 127.0.0.214 is going to reboot. Reason: maintenance";
    QTest::newRow("reload")
        << "Lab" << 2 << int(MessageItem::Info)
        << "System Lab (127.0.0.214) is going to reload its configuration. Reason: maintenance";
}

// A connection's failure and the server's notices reach the user, not only the log.
void TstReportMainWindow::systemNoticesAreShown()
{
    QFETCH(QString, name);
    QFETCH(int, notice);
    QFETCH(int, type);
    QFETCH(QString, text);
    window.reset(new ReportMainWindow);
    MessageModel *model = window->messageModel();
    const int before = model->rowCount();
    // Nothing listens there.
    window->systemHandler()->systemConnect("127.0.0.214", "tester", "pw", false, false, name);
    CVDBServer *server = window->systemHandler()->server("127.0.0.214");
    QVERIFY(server);
    // The notices are raised by calling the server object's handlers directly rather than by
    // anything received from the network.
    if (notice == 1)
        server->onSystemRestartInProgress("maintenance");
    else if (notice == 2)
        server->onConfigurationReloadInProgress("maintenance");
    // The connection failure arrives asynchronously, so the test waits for the panel to grow.
    QTRY_VERIFY(model->rowCount() > before);
    // For the notice rows the first new message is the notice itself, raised before the failed
    // connection reports.
    const MessageItem *item = model->item(model->index(before, 0));
    QCOMPARE(int(item->type), type);
    QCOMPARE(item->text, text);
    // The status bar shows the same text as the panel.
    QCOMPARE(window->statusBar()->currentMessage(), text);
    window->systemHandler()->disconnectAll();
}

namespace {
// The message boxes on screen, wherever they were opened.
QList<QMessageBox *> shownBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            boxes << box;
    }
    return boxes;
}

// Returns the first visible box whose title matches exactly, or null when there is none.
QMessageBox *shownBox(const QString &title)
{
    for (QMessageBox *box : shownBoxes()) {
        if (box->windowTitle() == title)
            return box;
    }
    return nullptr;
}
} // namespace

// Each notice has its box text; the box puts "\n" before "Reason:" where the panel line puts ". ".
void TstReportMainWindow::systemNoticesShowABox_data()
{
    QTest::addColumn<bool>("exporting");
    QTest::addColumn<int>("notice");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const QString failed = QStringLiteral("A critical error occured for system %1\nReason: "
                                          "Failed to connect to host (Connection refused)");
    const QString reboot = QStringLiteral("System %1 is going to reboot.\nReason: maintenance");
    const QString reload =
        QStringLiteral("System %1 is going to reload its configuration.\nReason: maintenance");
    QTest::newRow("window, connection refused")
        << false << 0 << "Corvane - Critical Error" << failed.arg("127.0.0.193");
    QTest::newRow("window, restart")
        << false << 1 << "Corvane - System Reboot" << reboot.arg("127.0.0.193");
    QTest::newRow("window, reload")
        << false << 2 << "Corvane - Configuration Reload" << reload.arg("127.0.0.193");
    QTest::newRow("export, connection refused")
        << true << 0 << "Corvane - Critical Error" << failed.arg("127.0.0.194");
    QTest::newRow("export, restart")
        << true << 1 << "Corvane - System Reboot" << reboot.arg("127.0.0.194");
    QTest::newRow("export, reload")
        << true << 2 << "Corvane - Configuration Reload" << reload.arg("127.0.0.194");
}

// A server's notice stops the user with a box in the window, besides the messages panel and
// the status bar; an export, which nobody watches, shows none and only logs it.
void TstReportMainWindow::systemNoticesShowABox()
{
    QFETCH(bool, exporting);
    QFETCH(int, notice);
    QFETCH(QString, title);
    QFETCH(QString, text);
    window.reset(new ReportMainWindow);
    if (exporting) {
        bool ok = false;
        // Parsing an export request puts the window in export mode; it is never shown.
        parseOutput(*window, { "--create-pdf", "--template=weekly.rdx" }, &ok);
        QVERIFY(ok);
    } else {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    const QString address = exporting ? "127.0.0.194" : "127.0.0.193";
    // ".\n" is replaced first so it does not become ".. ": "going to reboot.\nReason: maintenance"
    // gives "going to reboot. Reason: maintenance", and "for system X\nReason:" gives "for system
    // X. Reason:".
    const QString line = QString(text).replace(".\n", ". ").replace('\n', ". ");
    MessageModel *model = window->messageModel();
    const int before = model->rowCount();
    // Nothing listens there: the connection fails with a critical error of its own.
    window->systemHandler()->systemConnect(address, "tester", "pw", false, false, QString());
    CVDBServer *server = window->systemHandler()->server(address);
    QVERIFY(server);
    if (notice == 1)
        server->onSystemRestartInProgress("maintenance");
    else if (notice == 2)
        server->onConfigurationReloadInProgress("maintenance");
    const QString failedLine = "A critical error occured for system " + address;
    // Waits up to 30 seconds for the failed connection to be logged, then requires the first line
    // of the expected box text in the log too.
    QTRY_VERIFY_WITH_TIMEOUT(env.logContains(failedLine), 30000);
    QVERIFY(env.logContains(QString(text).section('\n', 0, 0)));
    if (exporting) {
        // In export mode neither a box nor a panel message appears.
        QVERIFY(shownBoxes().isEmpty());
        QCOMPARE(model->rowCount(), before);
        return;
    }
    QMessageBox *box = shownBox(title);
    QVERIFY(box);
    QCOMPARE(box->text(), text);
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    // The box belongs to the main window.
    QVERIFY(box->parentWidget() == window.get());
    const MessageItem *item = model->item(model->index(before, 0));
    QVERIFY(item);
    QCOMPARE(item->text, line);
    // The user's OK takes the box away; the panel keeps the notice.
    box->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(!shownBox(title));
    QCOMPARE(model->item(model->index(before, 0))->text, line);
    // Any other box, such as the failed connection's after a notice, is closed too, so nothing is
    // left on screen for the next row.
    for (QMessageBox *other : shownBoxes())
        other->button(QMessageBox::Ok)->click();
    window->systemHandler()->disconnectAll();
}

// Each view comes back with the tool bar where the user left it in that view.
void TstReportMainWindow::eachViewKeepsItsLayout()
{
    window.reset(new ReportMainWindow);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QToolBar *tools = window->mainToolBar();
    ButtonSelector *selector = window->viewSelector();
    QCOMPARE(window->currentView()->name(), QString("Editor"));
    // In the editor the tool bar goes to the left.
    window->addToolBar(Qt::LeftToolBarArea, tools);
    QTest::mouseClick(selector->button(3), Qt::LeftButton);
    QCOMPARE(window->currentView()->name(), QString("Database"));
    // In the database view it goes to the bottom and is switched off.
    window->addToolBar(Qt::BottomToolBarArea, tools);
    tools->toggleViewAction()->trigger();
    QVERIFY(tools->isHidden());
    // Two rounds show the restore works on every switch, not just the first.
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(selector->button(1), Qt::LeftButton);
        QCOMPARE(window->currentView()->name(), QString("Editor"));
        QCOMPARE(window->toolBarArea(tools), Qt::LeftToolBarArea);
        QVERIFY(!tools->isHidden());
        QTest::mouseClick(selector->button(3), Qt::LeftButton);
        QCOMPARE(window->currentView()->name(), QString("Database"));
        QCOMPARE(window->toolBarArea(tools), Qt::BottomToolBarArea);
        QVERIFY(tools->isHidden());
    }
    // Each layout is stored under its own view's name.
    QSettings settings;
    QVERIFY(settings.contains("Editor/state"));
    QVERIFY(settings.contains("Database/state"));
    QVERIFY(settings.value("Editor/state") != settings.value("Database/state"));
    // The one shown when the window closes is there at the next start.
    QVERIFY(window->close());
    window.reset(new ReportMainWindow);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->toolBarArea(window->mainToolBar()), Qt::LeftToolBarArea);
    QTest::mouseClick(window->viewSelector()->button(3), Qt::LeftButton);
    QCOMPARE(window->toolBarArea(window->mainToolBar()), Qt::BottomToolBarArea);
    QVERIFY(window->mainToolBar()->isHidden());
}

// Without a stored layout the editor's text is the larger part of the editor view, also when
// the window grows.
void TstReportMainWindow::firstStartGivesTheTextTheLargerShare()
{
    window.reset(new ReportMainWindow);
    bool ok = false;
    // An empty command line opens the buffer editor whose pane is measured.
    parseOutput(*window, QStringList(), &ok);
    QVERIFY(ok);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QPlainTextEdit *text = window->editorHost()->currentEditor();
    QVERIFY(text);
    QWidget *messages = window->editorHost()->messageWidget;
    QTRY_VERIFY(text->isVisible() && messages->isVisible());
    // The share, not a count of lines: how many lines fit follows from the machine's fonts.
    QWidget *textPane = editorPane(window.get());
    QVERIFY(textPane->isAncestorOf(text));
    // A share of 0.75 means text to messages of about 3:1; the check at least twice as high is a
    // second, looser guard.
    QVERIFY2(qAbs(textShare(window.get()) - 0.75) < 0.02,
             qPrintable(QString::number(textShare(window.get()))));
    QVERIFY2(text->height() >= 2 * messages->height(),
             qPrintable(QStringLiteral("%1 %2").arg(text->height()).arg(messages->height())));
    window->resize(1000, 1000);
    // Layout after a resize happens later, so the share is polled; it must stay at 0.75, both
    // panes growing in proportion.
    QTRY_VERIFY2(qAbs(textShare(window.get()) - 0.75) < 0.02,
                 qPrintable(QString::number(textShare(window.get()))));
    QVERIFY2(text->height() >= 2 * messages->height(),
             qPrintable(QStringLiteral("%1 %2").arg(text->height()).arg(messages->height())));
    // The message panel must never collapse to zero height.
    QVERIFY(messages->height() > 0);
}

void TstReportMainWindow::firstStartGivesTheTaskTreeTheLargerShare_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("startedBefore");
    QTest::newRow("700 high") << 700 << false;
    QTest::newRow("1000 high") << 1000 << false;
    // The view was not shown at the start before: that start left no split of the user's.
    QTest::newRow("700 high, after a start without the view") << 700 << true;
}

// Without a stored split the run's task tree is the larger part of the execution view, also
// when the window grows: a run of several sources shows them all.
void TstReportMainWindow::firstStartGivesTheTaskTreeTheLargerShare()
{
    QFETCH(int, height);
    QFETCH(bool, startedBefore);
    // A first window is shown and closed away from the execution view, so settings exist yet hold
    // no split for it.
    if (startedBefore) {
        window.reset(new ReportMainWindow);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(window->currentViewIndex() != ReportMainWindow::ExecutionViewIndex);
        QVERIFY(window->close());
        window.reset();
    }
    window.reset(new ReportMainWindow);
    window->resize(1000, height);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The view is shown only after the window is exposed, so its panes have real heights to
    // measure.
    window->showView(ReportMainWindow::ExecutionViewIndex);
    QSplitter *splitter = viewSplitter(window.get(), ReportMainWindow::ExecutionViewIndex);
    QVERIFY(splitter);
    QWidget *messages = splitter->widget(1);
    QTRY_VERIFY(splitter->widget(0)->isVisible() && messages->isVisible());
    // Shares, not pixels: how many rows fit follows from the machine's fonts.
    QVERIFY2(qAbs(upperShare(splitter) - 0.75) < 0.02,
             qPrintable(QString::number(upperShare(splitter))));
    // Growing by 300 pixels must keep the same share.
    window->resize(1000, height + 300);
    QTRY_VERIFY2(qAbs(upperShare(splitter) - 0.75) < 0.02,
                 qPrintable(QString::number(upperShare(splitter))));
    QVERIFY(messages->height() > 0);
}

void TstReportMainWindow::restartShowsTheSplitTheUserLeft_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<int>("dragged");
    const QList<QPair<QString, int>> views{
        { QStringLiteral("editor"), ReportMainWindow::EditorViewIndex },
        { QStringLiteral("execution"), ReportMainWindow::ExecutionViewIndex } };
    // Each view gets three rows: handle untouched, dragged up by 120 pixels, and dragged down by
    // 80.
    for (const auto &view : views) {
        QTest::addRow("%s, untouched", qPrintable(view.first)) << view.second << 0;
        QTest::addRow("%s, handle dragged up", qPrintable(view.first)) << view.second << -120;
        QTest::addRow("%s, handle dragged down", qPrintable(view.first)) << view.second << 80;
    }
}

// A view's split, the editor's between the text and the messages or the execution's between
// the task tree and the messages, comes back at the next start as the window showed it when
// it closed, whether or not the user moved the handle.
void TstReportMainWindow::restartShowsTheSplitTheUserLeft()
{
    QFETCH(int, view);
    QFETCH(int, dragged);
    window.reset(new ReportMainWindow);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->showView(view);
    QSplitter *splitter = viewSplitter(window.get(), view);
    QVERIFY(splitter);
    QWidget *messages = splitter->widget(1);
    QTRY_VERIFY(messages->isVisible() && messages->height() > 0);
    if (dragged != 0) {
        // Handle 1 lies between panes 0 and 1. Press, move and release are sent straight to it;
        // dragging up by 120 grows the messages by 120, for example 150 to 270, hence before -
        // dragged.
        QSplitterHandle *handle = splitter->handle(1);
        const QPoint from = handle->rect().center();
        const QPoint to = from + QPoint(0, dragged);
        const int before = messages->height();
        QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &press);
        QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &release);
        QCOMPARE(messages->height(), before - dragged);
    }
    // The sizes are recorded before closing, since closing stores the layout the next window must
    // show.
    const QSize windowSize = window->size();
    const int upperHeight = splitter->widget(0)->height();
    const int messagesHeight = messages->height();
    QVERIFY(window->close());
    window.reset();

    window.reset(new ReportMainWindow);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The restarted window comes back at the same size, so the pane heights can be compared
    // exactly.
    QCOMPARE(window->size(), windowSize);
    window->showView(view);
    splitter = viewSplitter(window.get(), view);
    QVERIFY(splitter);
    messages = splitter->widget(1);
    QTRY_VERIFY(messages->isVisible() && messages->height() > 0);
    QCOMPARE(splitter->widget(0)->height(), upperHeight);
    QCOMPARE(messages->height(), messagesHeight);
}

QTEST_MAIN(TstReportMainWindow)
#include "tst_reportmainwindow.moc"
