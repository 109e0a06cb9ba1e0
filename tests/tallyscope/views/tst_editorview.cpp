/*
 * Qt Test suite that drives EditorView against the fake main window and editor host from the views
 * testing header. Each test builds an EditorFixture, opens tabs through the host, then triggers
 * the view's actions or calls its slots directly. Message boxes and file dialogs are answered
 * through Answer before the step that shows them. Results are read back from host counters, the
 * window's loaded and touched records, QSettings, files on disk and the log. Each data-driven test
 * takes its rows from the _data slot of the same name.
 */
#include "viewstesting.h"

#include "editorsidebar.h"
#include "editorview.h"
#include "preprocessordialog.h"

#include <QAction>
#include <QFileSystemWatcher>
#include <QSignalSpy>
#include <QtTest>

using namespace CVReportView;

namespace {

// Members are destroyed in reverse order of declaration, so the view goes before the window it was
// built on, and the test environment goes last.
class EditorFixture
{
public:
    EditorFixture()
    {
        view.reset(new EditorView(&window));
        // The host is read from the window's parts only after the view has been constructed.
        host = window.parts.host;
    }

    // Matches on the visible text, so if two actions share a text, the one findChildren lists
    // first wins; nullptr means no action carries that text.
    QAction *action(const QString &text) const
    {
        for (QAction *candidate : view->findChildren<QAction *>()) {
            if (candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }

    // A tab for a local file with that text, not modified.
    QPlainTextEdit *openLocal(const QString &name, const QByteArray &text)
    {
        // The file is written to disk first, so the tab's path names a real file that can be
        // watched and reloaded.
        const QString path = env.path(name);
        ViewsTestEnv::writeFile(path, text);
        QPlainTextEdit *editor = host->addTab(TemplateUrl(QUrl::fromLocalFile(path)));
        editor->setPlainText(QString::fromUtf8(text));
        // Clearing the flag after setPlainText makes the tab start unmodified, whatever state
        // setPlainText left it in.
        editor->document()->setModified(false);
        return editor;
    }

    QPlainTextEdit *openBuffer()
    {
        // A buffer tab has a generated URL and no file behind it; it gets a minimal template body
        // and starts unmodified.
        QPlainTextEdit *editor = host->addTab(host->newBufferUrl());
        editor->setPlainText(QStringLiteral("<corvanetemplate/>"));
        editor->document()->setModified(false);
        return editor;
    }

    ViewsTestEnv env;
    FakeMainWindow window;
    std::unique_ptr<EditorView> view;
    // QPointer, so it reads as null if the host object is destroyed before the fixture.
    QPointer<FakeEditorHost> host;
};

// Separators become "-", so a whole menu layout can be compared as one string list.
QStringList texts(const QList<QAction *> &actions)
{
    QStringList list;
    for (QAction *action : actions)
        list << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return list;
}

} // namespace

// QTEST_MAIN runs each private slot as a test; a slot ending in _data supplies the rows for the
// test of the same name.
class TstEditorView : public QObject
{
    Q_OBJECT

private slots:
    void actionsAndLists();
    void newDocumentStartsFromTheDefaultTemplate();
    void newDocumentWithoutDefaultTemplateIsEmpty();
    void saveOfABufferAsksForALocationWithoutDiscard();
    void closeQuestions_data();
    void closeQuestions();
    void localSaveAsNames_data();
    void localSaveAsNames();
    void failedLocalWriteKeepsTheDocumentModified();
    void remoteSaveWithoutSystemsOnlyInforms();
    void externalChanges_data();
    void externalChanges();
    void missingFileReloadsOnceLater();
    void confirmClose_data();
    void confirmClose();
    void preprocessorWindow();
    void paletteInsertsIntoTheCurrentEditor();
    void tabChangesEnableTheSaveActions();
    void settingsAreRead();
};

void TstEditorView::actionsAndLists()
{
    EditorFixture f;
    QCOMPARE(f.view->name(), QStringLiteral("Editor"));
    QCOMPARE(texts(f.view->fileMenuActions()), (QStringList{ "New", "Save", "Save As" }));
    QCOMPARE(texts(f.view->editMenuActions()),
             (QStringList{ "Undo", "Redo", "-", "Cut", "Copy", "Paste", "-", "Find/Replace" }));
    QCOMPARE(texts(f.view->toolsMenuActions()),
             (QStringList{ "Validate Template", "Preprocessor output" }));
    QCOMPARE(texts(f.view->toolBarActions()),
             (QStringList{ "New", "Save", "Validate Template", "Preprocessor output" }));
    QVERIFY(f.view->viewMenuActions().isEmpty());
    QVERIFY(f.view->menus().isEmpty());
    // Save As is the last file action, and its submenu offers the remote and local variants.
    QAction *saveAs = f.view->fileMenuActions().last();
    QCOMPARE(texts(saveAs->menu()->actions()), (QStringList{ "Remote Template", "Local Template" }));
    QCOMPARE(f.action(QStringLiteral("Remote Template"))->shortcut(),
             QKeySequence(QKeySequence::SaveAs));
    QCOMPARE(f.action(QStringLiteral("Save"))->shortcut(), QKeySequence(QKeySequence::Save));

    // Triggering each action once must raise the matching host counter to exactly 1.
    f.action(QStringLiteral("Find/Replace"))->trigger();
    f.action(QStringLiteral("Validate Template"))->trigger();
    QCOMPARE(f.host->panelShown, 1);
    QCOMPARE(f.host->validated, 1);
    // No tab is open, so there is no current document.
    QVERIFY(f.view->currentDocument().isNull());
    // Repeated calls must return the same side bar object, not a new one each time.
    QCOMPARE(f.view->sideBar(), f.view->sideBar());
}

void TstEditorView::newDocumentStartsFromTheDefaultTemplate()
{
    EditorFixture f;
    // CV_SOURCE_DIR must point at the source tree, or the read below finds no template.
    const QString source = qEnvironmentVariable("CV_SOURCE_DIR")
                           + QStringLiteral("/tallyscope/views/data/reporttemplate-10.xml");
    QByteArray text = ViewsTestEnv::readFile(source);
    QVERIFY(text.contains("<corvanetemplate>"));
    // Nothing after a NUL byte belongs to the template.
    ViewsTestEnv::writeFile(f.env.templatesFolder() + QStringLiteral("/reporttemplate-10.xml"),
                            text + QByteArray("\0garbage", 8));
    f.view->editorNew();
    QPlainTextEdit *editor = f.host->currentEditor();
    QVERIFY(editor);
    QCOMPARE(editor->toPlainText(), QString::fromUtf8(text));
    QVERIFY(!editor->document()->isModified());
    QCOMPARE(f.host->cursorLines, QList<int>{ 1 });
    QVERIFY(TemplateUrl(f.host->editorUrl(editor)).isBuffer());
    QCOMPARE(f.view->currentDocument(), f.host->editorUrl(editor).toString());
}

void TstEditorView::newDocumentWithoutDefaultTemplateIsEmpty()
{
    EditorFixture f;
    // With no default template in the templates folder, a tab still opens, empty, and the missing
    // file name is logged.
    f.view->editorNew();
    QPlainTextEdit *editor = f.host->currentEditor();
    QVERIFY(editor);
    QVERIFY(editor->toPlainText().isEmpty());
    QVERIFY(f.env.logContains(
        QStringLiteral("Unable to open default XML template: reporttemplate-10.xml")));
}

void TstEditorView::saveOfABufferAsksForALocationWithoutDiscard()
{
    EditorFixture f;
    // Even an unmodified buffer has no file to save to, so Save asks for a location; unlike the
    // close question, this one offers no Discard.
    f.openBuffer();
    Answer::Box seen;
    Answer::messageBox(QStringLiteral("Cancel"), &seen);
    f.action(QStringLiteral("Save"))->trigger();
    QCOMPARE(seen.title, QStringLiteral("Corvane - Unsaved template"));
    QCOMPARE(seen.buttons, (QStringList{ "Save as remote file", "Save as local file", "Cancel" }));
    // Cancel leaves the tab open.
    QCOMPARE(f.host->tabs->count(), 1);
}

void TstEditorView::closeQuestions_data()
{
    QTest::addColumn<bool>("buffer");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("tabsLeft");
    // Unmodified tabs close without any question, so no answer is queued and the expected button
    // list is empty.
    QTest::newRow("unmodified buffer") << true << false << QString() << QStringList() << 0;
    QTest::newRow("unmodified file") << false << false << QString() << QStringList() << 0;
    // A modified buffer offers both save locations plus Cancel and Discard, while a modified file
    // offers a plain Save.
    QTest::newRow("modified buffer, discard")
        << true << true << QStringLiteral("Discard")
        << QStringList{ "Save as remote file", "Save as local file", "Cancel", "Discard" } << 0;
    QTest::newRow("modified file, cancel") << false << true << QStringLiteral("Cancel")
                                           << QStringList{ "Save", "Discard", "Cancel" } << 1;
    QTest::newRow("modified file, discard") << false << true << QStringLiteral("Discard")
                                            << QStringList{ "Save", "Discard", "Cancel" } << 0;
}

void TstEditorView::closeQuestions()
{
    QFETCH(bool, buffer);
    QFETCH(bool, modified);
    QFETCH(QString, answer);
    QFETCH(QStringList, buttons);
    QFETCH(int, tabsLeft);
    EditorFixture f;
    QPlainTextEdit *editor = buffer ? f.openBuffer()
                                    : f.openLocal(QStringLiteral("week.rdx"), "<a/>");
    editor->document()->setModified(modified);
    Answer::Box seen;
    if (!answer.isEmpty())
        Answer::messageBox(answer, &seen);
    // The close request is emitted from the host for tab 0, as a tab bar would emit it.
    emit f.host->tabCloseRequested(0);
    QCOMPARE(f.host->tabs->count(), tabsLeft);
    QStringList shown = seen.buttons;
    // Both lists are sorted, so only the set of buttons is compared, not their order.
    std::sort(shown.begin(), shown.end());
    std::sort(buttons.begin(), buttons.end());
    QCOMPARE(shown, buttons);
}

void TstEditorView::localSaveAsNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    // The .rdx extension is added unless the name already ends in lowercase .rdx or .xml; the
    // check is case-sensitive, so "week.RDX" is saved as "week.RDX.rdx".
    QTest::newRow("no extension") << QStringLiteral("week") << QStringLiteral("week.rdx");
    QTest::newRow("capital extension") << QStringLiteral("week.RDX")
                                       << QStringLiteral("week.RDX.rdx");
    QTest::newRow(".rdx") << QStringLiteral("week.rdx") << QStringLiteral("week.rdx");
    QTest::newRow(".xml") << QStringLiteral("week.xml") << QStringLiteral("week.xml");
}

void TstEditorView::localSaveAsNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    EditorFixture f;
    QPlainTextEdit *editor = f.openBuffer();
    // The non-ASCII character checks that the file is written as UTF-8.
    editor->setPlainText(QStringLiteral("<corvanetemplate>ü</corvanetemplate>"));
    QSignalSpy changed(f.host.data(), &FakeEditorHost::templateUrlChanged);
    Answer::fileDialog(f.env.path(typed));
    // Returns true only when the file was written.
    QVERIFY(f.view->onEditorSaveAsLocal());
    const QString path = f.env.path(saved);
    QCOMPARE(ViewsTestEnv::readFile(path),
             QStringLiteral("<corvanetemplate>ü</corvanetemplate>").toUtf8());
    QCOMPARE(f.host->editorUrl(editor), QUrl::fromLocalFile(path));
    // After the save, the tab's object name is the file name, with the added extension.
    QCOMPARE(editor->objectName(), saved);
    QVERIFY(!editor->document()->isModified());
    QCOMPARE(changed.count(), 1);
    // The window is told about the new local file exactly once.
    QCOMPARE(f.window.touched, QList<QUrl>{ QUrl::fromLocalFile(path) });
    // The saved file is watched from now on.
    QVERIFY(f.view->findChild<QFileSystemWatcher *>()->files().contains(path));
}

void TstEditorView::failedLocalWriteKeepsTheDocumentModified()
{
    EditorFixture f;
    QPlainTextEdit *editor = f.openBuffer();
    editor->setPlainText(QStringLiteral("<kept/>"));
    editor->document()->setModified(true);
    // The folder does not exist, so opening the file for writing fails.
    const QString target = f.env.path(QStringLiteral("missing/week.rdx"));
    Answer::Box seen;
    // The OK answer is queued through a zero timer, so it is registered only when the event loop
    // runs inside onEditorSaveAsLocal.
    QTimer::singleShot(0, [&seen]() { Answer::messageBox(QStringLiteral("OK"), &seen); });
    Answer::fileDialog(target);
    QVERIFY(!f.view->onEditorSaveAsLocal());
    QCOMPARE(seen.title, QStringLiteral("Corvane - Unable to Save Template"));
    // A failed write must leave the modified flag set, so the text is not lost on close.
    QVERIFY(editor->document()->isModified());
    QVERIFY(f.env.logContains(
        QStringLiteral("An error occured while attempting to open the file for writing: ")));
}

void TstEditorView::remoteSaveWithoutSystemsOnlyInforms()
{
    EditorFixture f;
    f.openBuffer();
    Answer::Box seen;
    Answer::messageBox(QStringLiteral("OK"), &seen);
    // With no server connected, the remote save returns false after an information box and never
    // opens the remote save dialog.
    QVERIFY(!f.view->onEditorSaveAsRemote());
    QCOMPARE(seen.title, QStringLiteral("Not connected to a server"));
    QVERIFY(f.window.parts.remoteSaveTitle.isEmpty());
    QVERIFY(f.env.logContains(QStringLiteral(
        "Unable to save template to remote server, not connected to any server.")));
}

void TstEditorView::externalChanges_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("reloads");
    QTest::addColumn<int>("storedMode");
    // The row names pair mode 0 with asking, 1 with ignoring and 2 with reloading. "Always" stores
    // 2 and "Never" stores 1. In reload mode a modified document is still asked about, and Cancel
    // there stops the reload.
    QTest::newRow("ignore") << 1 << false << QString() << 0 << 1;
    QTest::newRow("reload") << 2 << false << QString() << 1 << 2;
    QTest::newRow("reload of a modified document, cancel")
        << 2 << true << QStringLiteral("Cancel") << 0 << 2;
    QTest::newRow("ask, yes") << 0 << false << QStringLiteral("Yes") << 1 << 0;
    QTest::newRow("ask, no") << 0 << false << QStringLiteral("No") << 0 << 0;
    QTest::newRow("ask, always") << 0 << false << QStringLiteral("Always") << 1 << 2;
    QTest::newRow("ask, never") << 0 << false << QStringLiteral("Never") << 0 << 1;
}

void TstEditorView::externalChanges()
{
    QFETCH(int, mode);
    QFETCH(bool, modified);
    QFETCH(QString, answer);
    QFETCH(int, reloads);
    QFETCH(int, storedMode);
    EditorFixture f;
    // The mode is written before loadSettings, so the view reads the new value.
    QSettings().setValue(QStringLiteral("Reports/EditorAutoReload"), mode);
    f.view->loadSettings(false);
    QPlainTextEdit *editor = f.openLocal(QStringLiteral("week.rdx"), "<a/>");
    editor->document()->setModified(modified);
    if (!answer.isEmpty())
        Answer::messageBox(answer);
    // The change is reported by calling the slot directly, without waiting for the file system
    // watcher.
    f.view->onFileChanged(f.env.path(QStringLiteral("week.rdx")));
    QCOMPARE(f.window.loaded.size(), reloads);
    if (reloads)
        QCOMPARE(f.window.loaded.first(),
                 qMakePair(QUrl::fromLocalFile(f.env.path(QStringLiteral("week.rdx"))), false));
    QCOMPARE(QSettings().value(QStringLiteral("Reports/EditorAutoReload")).toInt(), storedMode);
}

void TstEditorView::missingFileReloadsOnceLater()
{
    EditorFixture f;
    // The removal itself is a change that the watcher reports; it is not asked about here.
    QSettings().setValue(QStringLiteral("Reports/EditorAutoReload"), 1);
    f.view->loadSettings(false);
    QPlainTextEdit *editor = f.openLocal(QStringLiteral("week.rdx"), "<a/>");
    QFile::remove(f.env.path(QStringLiteral("week.rdx")));
    const TemplateUrl url = f.host->editorUrl(editor);
    // Reloading a missing file twice must queue a single deferred load, not load at once.
    f.view->editorReload(url);
    f.view->editorReload(url);
    QVERIFY(f.window.loaded.isEmpty());
    // The deferred load must arrive within two seconds; the extra 100 ms wait gives a second,
    // duplicate load time to show up.
    QVERIFY(QTest::qWaitFor([&f]() { return !f.window.loaded.isEmpty(); }, 2000));
    QTest::qWait(100);
    QCOMPARE(f.window.loaded.size(), 1);
    QVERIFY(f.env.logContains(QStringLiteral("Queueing local template %1 for deferred loading.")
                                  .arg(url.toString())));
}

void TstEditorView::confirmClose_data()
{
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("closes");
    // The first answer goes to the exit question. A second answer is needed only after "Save All",
    // for the question that saving raises.
    QTest::newRow("nothing modified") << false << QStringList() << true;
    QTest::newRow("discard") << true << QStringList{ "Discard" } << true;
    QTest::newRow("cancel") << true << QStringList{ "Cancel" } << false;
    QTest::newRow("save all, discard") << true << QStringList{ "Save All", "Discard" } << true;
    // A question cancelled while saving keeps the program, and the text, open.
    QTest::newRow("save all, cancel") << true << QStringList{ "Save All", "Cancel" } << false;
}

void TstEditorView::confirmClose()
{
    QFETCH(bool, modified);
    QFETCH(QStringList, answers);
    QFETCH(bool, closes);
    EditorFixture f;
    QPlainTextEdit *editor = f.openLocal(QStringLiteral("week.rdx"), "<a/>");
    editor->document()->setModified(modified);
    Answer::Box first;
    if (!answers.isEmpty())
        Answer::messageBox(answers.first(), &first);
    if (answers.size() > 1) {
        const QString second = answers.at(1);
        // The second answer is queued from the event loop, so it is registered only after
        // confirmClose has shown the first box.
        QTimer::singleShot(0, [second]() { Answer::messageBox(second); });
    }
    QCOMPARE(f.view->confirmClose(), closes);
    if (modified) {
        QCOMPARE(first.title, QStringLiteral("Save changes before exit?"));
        const QUrl url = QUrl::fromLocalFile(f.env.path(QStringLiteral("week.rdx")));
        // The detailed text lists each modified document's URL, each followed by a newline.
        QCOMPARE(first.detailed,
                 QStringLiteral("Document(s) to save: %1\n").arg(url.toString()));
    }
}

void TstEditorView::preprocessorWindow()
{
    EditorFixture f;
    // Setting content does not show the dialog; its title is built from the template URL.
    f.view->setPreprocessorContent(TemplateUrl(QUrl::fromLocalFile(QStringLiteral("/t/week.rdx"))),
                                   QStringLiteral("<first/>"));
    PreprocessorDialog *dialog = f.view->preprocessorDialog();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->windowTitle(),
             QStringLiteral("Corvane - file:///t/week.rdx (preprocessed)"));
    auto *text = dialog->findChild<QPlainTextEdit *>(QStringLiteral("m_preprocessortext"));
    QVERIFY(text->isReadOnly());
    f.view->setPreprocessorContent(TemplateUrl(QUrl::fromLocalFile(QStringLiteral("/t/day.rdx"))),
                                   QStringLiteral("<second/>"));
    // A second call replaces the text in the same dialog instead of creating another one.
    QCOMPARE(text->toPlainText(), QStringLiteral("<second/>"));
    QCOMPARE(f.view->preprocessorDialog(), dialog);
    // Only the action makes the dialog visible.
    f.action(QStringLiteral("Preprocessor output"))->trigger();
    QVERIFY(dialog->isVisible());
}

void TstEditorView::paletteInsertsIntoTheCurrentEditor()
{
    EditorFixture f;
    // The side bar is requested before the palette is read from the window's parts.
    f.view->sideBar();
    FakePalette *palette = f.window.parts.palette;
    QVERIFY(palette);
    // Choosing from the palette with no editor open must do nothing harmful.
    palette->choose({ QStringLiteral("<text>"), QStringLiteral("</text>") });
    QPlainTextEdit *editor = f.openBuffer();
    editor->clear();
    // The pair is inserted as opening text followed by closing text into the current editor.
    palette->choose({ QStringLiteral("<text>"), QStringLiteral("</text>") });
    QCOMPARE(editor->toPlainText(), QStringLiteral("<text></text>"));
}

void TstEditorView::tabChangesEnableTheSaveActions()
{
    EditorFixture f;
    QSignalSpy spy(f.host.data(), &FakeEditorHost::currentTabChanged);
    // Index -1 means no tab is current, so the save and validate actions are disabled.
    emit f.host->currentTabChanged(-1);
    QVERIFY(!f.action(QStringLiteral("Save"))->isEnabled());
    QVERIFY(!f.action(QStringLiteral("Save As"))->isEnabled());
    QVERIFY(!f.action(QStringLiteral("Validate Template"))->isEnabled());
    // A real tab index enables Save and Validate again.
    emit f.host->currentTabChanged(0);
    QVERIFY(f.action(QStringLiteral("Save"))->isEnabled());
    QVERIFY(f.action(QStringLiteral("Validate Template"))->isEnabled());
}

void TstEditorView::settingsAreRead()
{
    EditorFixture f;
    const int before = f.host->settingsReloaded;
    // Invoking by name needs loadSettings to be a slot or invokable, callable with no arguments;
    // each call reloads the host's settings once.
    QVERIFY(QMetaObject::invokeMethod(f.view.get(), "loadSettings"));
    QCOMPARE(f.host->settingsReloaded, before + 1);
}

// QTEST_MAIN supplies main(), and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_MAIN(TstEditorView)
#include "tst_editorview.moc"
