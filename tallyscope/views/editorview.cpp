/*
 * Runs the template editor view. It builds the file, edit and tool actions and forwards them to
 * the current editor of the EditorHost that the parts factory makes, and it handles saving,
 * closing and reloading of template tabs. A save goes either to a local file through QSaveFile or
 * to a connected system's file store; an upload waits in uploads until the server reports it done
 * or failed by system and command id. Buffers without a file are first asked where to go. A
 * QFileSystemWatcher on local templates starts reload prompts governed by autoReloadMode, and
 * reloads of files not yet on disk wait in reloadQueue for a short single-shot timer.
 */
#include "editorview.h"

#include "cachedicon.h"
#include "cvdbserver.h"
#include "editorhost.h"
#include "editorparts.h"
#include "editorsidebar.h"
#include "preprocessordialog.h"
#include "settingskeys.h"
#include "systemhandler.h"
#include "templatepaths.h"
#include "viewhost.h"
#include "views_p.h"
#include "widthfortitle.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemWatcher>
#include <QInputDialog>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QTextDocument>
#include <QTimer>

namespace CVReportView {

namespace {

// Stored reload choice: 0 asks on each outside change, 1 ignores changes, and 2 reloads without
// asking (see onExternalModification).
const char autoReloadKey[] = "Reports/EditorAutoReload";
// The right to write to a system's file store, in the second permission word of the log-in.
const quint64 fileStoreWritePermission = 0x400;

// Results of askSaveLocation, which answerSaveLocation acts on; SaveCancel also covers closing the
// box.
enum SaveLocationAnswer { SaveLocal = 0, SaveRemote = 1, SaveCancel = 2, SaveDiscard = 4 };

// saveAsLocal and onFileChanged both build URLs through this, so a changed path finds the same URL
// that a local save-as gave the editor.
TemplateUrl localFileUrl(const QString &path)
{
    TemplateUrl url;
    url.setScheme(TemplateUrl::fileScheme());
    url.setPath(path);
    return url;
}

} // namespace

EditorView::EditorView(ViewHost *host)
    : View(host->mainWindowWidget(), tr("Editor"), cachedIcon(QStringLiteral("pencil2.png")))
    , host(host)
    , window(host->mainWindowWidget())
{
    // The host is parented to the main window, so its lifetime follows the window and not this
    // view.
    mainWidget = host->editorParts()->createEditorHost(window);
    QWidget *hostWidget = mainWidget->widget();
    // The host's signals are reached by name because its widget is only a QWidget; a close request
    // goes to the index overload of editorClose.
    connect(hostWidget, SIGNAL(tabCloseRequested(int)), this, SLOT(editorClose(int)));
    connect(hostWidget, SIGNAL(currentTabChanged(int)), this, SLOT(onEditorTabChanged(int)));
    connect(hostWidget, SIGNAL(reloadTemplate(TemplateUrl)), this,
            SLOT(editorReload(TemplateUrl)));
    connect(hostWidget, SIGNAL(templateUrlChanged(TemplateUrl,TemplateUrl)), this,
            SLOT(onEditorUrlChanged(TemplateUrl,TemplateUrl)));

    // One action can sit in several role lists, so New appears in both fileActions and
    // toolActions.
    QAction *action = addAction(QStringLiteral("document_plain.png"), tr("New"),
                                SLOT(editorNew()));
    action->setShortcut(QKeySequence::New);
    fileActions << action;
    toolActions << action;

    saveAction = addAction(QStringLiteral("disk_blue.png"), tr("Save"), SLOT(onEditorSave()));
    saveAction->setShortcut(QKeySequence::Save);
    fileActions << saveAction;
    toolActions << saveAction;

    // Save As has no slot of its own and only opens this menu with the remote and local choices.
    saveAsMenu = new QMenu(window);
    saveAsAction = addAction(QStringLiteral("disk_blue.png"), tr("Save As"), nullptr);
    saveAsAction->setMenu(saveAsMenu);
    fileActions << saveAsAction;
    saveAsRemoteAction = addAction(QStringLiteral("disk_blue.png"), tr("Remote Template"),
                                   SLOT(onEditorSaveAsRemote()));
    // The standard Save As shortcut goes to the remote choice.
    saveAsRemoteAction->setShortcut(QKeySequence::SaveAs);
    saveAsMenu->addAction(saveAsRemoteAction);
    saveAsLocalAction = addAction(QStringLiteral("disk_blue.png"), tr("Local Template"),
                                  SLOT(onEditorSaveAsLocal()));
    saveAsMenu->addAction(saveAsLocalAction);

    // An entry with a null text stands for a separator. The texts are only marked here and are
    // translated in the loop, in this class's context.
    const struct {
        const char *icon;
        const char *text;
        const char *slot;
        QKeySequence::StandardKey key;
    } editCommands[] = {
        { "undo.png", QT_TR_NOOP("Undo"), SLOT(undo()), QKeySequence::Undo },
        { "redo.png", QT_TR_NOOP("Redo"), SLOT(redo()), QKeySequence::Redo },
        { nullptr, nullptr, nullptr, QKeySequence::UnknownKey },
        { "cut.png", QT_TR_NOOP("Cut"), SLOT(cut()), QKeySequence::Cut },
        { "copy.png", QT_TR_NOOP("Copy"), SLOT(copy()), QKeySequence::Copy },
        { "paste.png", QT_TR_NOOP("Paste"), SLOT(paste()), QKeySequence::Paste },
        { nullptr, nullptr, nullptr, QKeySequence::UnknownKey },
    };
    // Each slot is one of this view's edit methods, which act on whichever editor is current when
    // the action fires.
    for (const auto &command : editCommands) {
        if (!command.text) {
            editActions << addSeparator();
            continue;
        }
        action = addAction(QLatin1String(command.icon), tr(command.text), command.slot);
        action->setShortcut(command.key);
        editActions << action;
    }

    // Find/Replace and Validate use lambdas because their targets are methods of the host, not
    // slots of the view.
    action = addAction(QStringLiteral("find.png"), tr("Find/Replace"), nullptr);
    action->setShortcut(QKeySequence::Find);
    connect(action, &QAction::triggered, this, [this]() { mainWidget->showEditorPanel(); });
    editActions << action;

    validateAction = addAction(QStringLiteral("text_ok.png"), tr("Validate Template"), nullptr);
    connect(validateAction, &QAction::triggered, this, [this]() { mainWidget->validate(); });
    toolsActions << validateAction;
    toolActions << validateAction;

    action = addAction(QStringLiteral("text_view.png"), tr("Preprocessor output"),
                       SLOT(showPreprocessorDialog()));
    toolsActions << action;
    toolActions << action;

    // Paths are added and removed as editor URLs change (onEditorUrlChanged) and renewed after the
    // view's own writes (rewatch).
    fileWatcher = new QFileSystemWatcher(this);
    connect(fileWatcher, SIGNAL(fileChanged(QString)), this, SLOT(onFileChanged(QString)));

    // Reads autoReloadMode and has the host reload its settings; the flag passed is ignored.
    loadSettings(false);

    // Single-shot and restarted by each editorReload, so several quick reload requests load the
    // queue once.
    reloadTimer = new QTimer(this);
    reloadTimer->setSingleShot(true);
    connect(reloadTimer, SIGNAL(timeout()), this, SLOT(onReloadTimeout()));
}

EditorView::~EditorView() = default;

// The action is owned by this view. A null slot leaves it unconnected, and a null receiver means
// the view itself.
QAction *EditorView::addAction(const QString &icon, const QString &text, const char *slot,
                               QObject *receiver)
{
    auto *action = new QAction(cachedIcon(icon), text, this);
    if (slot)
        connect(action, SIGNAL(triggered()), receiver ? receiver : this, slot);
    return action;
}

// Separators are actions too, so they can stand in editActions beside the commands.
QAction *EditorView::addSeparator()
{
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    return separator;
}

SideBar *EditorView::sideBar()
{
    // Made on first request and parented to the window; later calls return the same bar.
    if (!editorSideBar) {
        editorSideBar = new EditorSideBar(this, host->editorParts(), window);
        connect(editorSideBar, SIGNAL(editorInsert(QStringList)), this,
                SLOT(editorInsert(QStringList)));
    }
    return editorSideBar;
}

QWidget *EditorView::widget()
{
    return mainWidget->widget();
}

QString EditorView::currentDocument() const
{
    // Returns an empty string when no tab is open, otherwise the current editor's URL as text.
    QPlainTextEdit *editor = mainWidget->currentEditor();
    return editor ? mainWidget->editorUrl(editor).toString() : QString();
}

bool EditorView::isModified() const
{
    return mainWidget->isModified();
}

void EditorView::loadSettings(bool)
{
    // An unset key reads as 0, so by default the user is asked.
    autoReloadMode = QSettings().value(QLatin1String(autoReloadKey), 0).toUInt();
    mainWidget->reloadSettings();
}

void EditorView::undo()
{
    // Like the other edit slots, this does nothing when no tab is open.
    if (QPlainTextEdit *editor = mainWidget->currentEditor())
        editor->undo();
}

void EditorView::redo()
{
    if (QPlainTextEdit *editor = mainWidget->currentEditor())
        editor->redo();
}

void EditorView::cut()
{
    if (QPlainTextEdit *editor = mainWidget->currentEditor())
        editor->cut();
}

void EditorView::copy()
{
    if (QPlainTextEdit *editor = mainWidget->currentEditor())
        editor->copy();
}

void EditorView::paste()
{
    if (QPlainTextEdit *editor = mainWidget->currentEditor())
        editor->paste();
}

void EditorView::editorNew()
{
    // The default template is looked up along the template search paths; an empty path means it
    // was not found.
    const QString path =
        resolveTemplatePath(QLatin1String(defaultTemplateFileName), TemplateUrl());
    QString text;
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        QByteArray bytes = file.readAll();
        // The text stops at the first NUL byte, so bytes "ab\0cd" give "ab".
        const int end = bytes.indexOf('\0');
        if (end >= 0)
            bytes.truncate(end);
        text = QString::fromUtf8(bytes);
    } else {
        // A missing default is logged, but a tab still opens, empty.
        viewsLog(tr("Unable to open default XML template: %1")
                     .arg(QLatin1String(defaultTemplateFileName)),
                 Log::Error);
    }
    QPlainTextEdit *editor = mainWidget->addTab(mainWidget->newBufferUrl());
    if (!editor)
        return;
    editor->document()->setPlainText(text);
    // setPlainText marks the document modified; clearing the flag lets an untouched new buffer
    // close without a question.
    editor->document()->setModified(false);
    mainWidget->setCursorPosition(editor, 1, -1);
}

void EditorView::editorClose(const QUrl &url)
{
    // Closing by URL or by tab index both go through saveOrClose without saving, which may ask
    // questions first.
    if (QPlainTextEdit *editor = mainWidget->editorForUrl(url))
        saveOrClose(editor, false);
}

void EditorView::editorClose(int index)
{
    if (QPlainTextEdit *editor = mainWidget->editorAt(index))
        saveOrClose(editor, false);
}

void EditorView::editorInsert(const QStringList &list)
{
    if (QPlainTextEdit *editor = mainWidget->currentEditor())
        mainWidget->insertTag(editor, list);
}

void EditorView::onEditorSave()
{
    QPlainTextEdit *editor = mainWidget->currentEditor();
    if (!editor)
        return;
    viewsLog(QStringLiteral("Editor save: url: %1")
                 .arg(shownUrl(mainWidget->editorUrl(editor))),
             Log::Debug);
    saveOrClose(editor, true);
}

// A buffer has no location yet, so it is asked for one: when saving, or when closing it modified,
// in which case Discard is offered as well. A named document is written at once on save; on close
// it is removed if unmodified and otherwise asked about.
void EditorView::saveOrClose(QPlainTextEdit *editor, bool save)
{
    const TemplateUrl url = mainWidget->editorUrl(editor);
    const bool modified = editor->document()->isModified();
    const QString name = url.displayName();
    if (url.isBuffer()) {
        if (save)
            answerSaveLocation(editor, askSaveLocation(name, false));
        else if (!modified)
            mainWidget->removeTab(url);
        else
            answerSaveLocation(editor, askSaveLocation(name, true));
        return;
    }
    if (save) {
        editorWrite(editor);
        return;
    }
    if (!modified) {
        mainWidget->removeTab(url);
        return;
    }
    // Cancel, or closing the box, falls to default and keeps the tab as it is.
    switch (askSaveChanges(name)) {
    case QMessageBox::Save:
        // A document whose write failed keeps its tab, so that its text is not lost; one on
        // its way to a file store keeps it until the server has stored it.
        if (!editorWrite(editor))
            break;
        if (!url.isRemote()) {
            mainWidget->removeEditor(editor);
            break;
        }
        // The remote write has only begun here. Marking its pending upload lets
        // onRemoteTemplateWriteDone close the tab once the text is stored unchanged.
        for (Upload &upload : uploads) {
            if (upload.editor == editor)
                upload.closeWhenStored = true;
        }
        break;
    case QMessageBox::Discard:
        mainWidget->removeEditor(editor);
        break;
    default:
        break;
    }
}

void EditorView::answerSaveLocation(QPlainTextEdit *editor, int answer)
{
    // SaveCancel and any other value leave the editor untouched.
    switch (answer) {
    case SaveLocal:
        saveAsLocal(editor);
        break;
    case SaveRemote:
        saveAsRemote(editor);
        break;
    case SaveDiscard:
        mainWidget->removeEditor(editor);
        break;
    default:
        break;
    }
}

int EditorView::askSaveChanges(const QString &name)
{
    // Returns the standard button pressed; an empty name is shown as "No Filename".
    QMessageBox box;
    box.setText(tr("Save changes to template?"));
    box.setInformativeText(tr("The report template \"%1\" has been modified since it was last "
                              "saved. Do you want to save the changes or discard them?")
                               .arg(name.isEmpty() ? tr("No Filename") : name));
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Save);
    return box.exec();
}

int EditorView::askSaveLocation(const QString &name, bool allowDiscard)
{
    QMessageBox box;
    QPushButton *remote = box.addButton(tr("Save as remote file"), QMessageBox::AcceptRole);
    QPushButton *local = box.addButton(tr("Save as local file"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    QAbstractButton *discard = allowDiscard ? box.addButton(QMessageBox::Discard) : nullptr;
    box.setWindowTitle(tr("%1 - Unsaved template").arg(viewsProductWord));
    box.setText(tr("The current template (%1) has no filename, do you want to save it on a "
                   "remote server or your local machine?")
                    .arg(name));
    // exec's return value is useless with custom buttons, so the answer is read from
    // clickedButton; Cancel or closing the box yields SaveCancel.
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    if (clicked == remote)
        return SaveRemote;
    if (clicked == local)
        return SaveLocal;
    if (discard && clicked == discard)
        return SaveDiscard;
    return SaveCancel;
}

// Returns true once a local file is committed or an upload got a nonzero command id. Only the
// local case clears the modified flag and emits saved here.
bool EditorView::editorWrite(QPlainTextEdit *editor)
{
    viewsLog(QStringLiteral("editorWrite: %1").arg(Log::describeObject(editor)), Log::Debug);
    if (!editor)
        return false;
    const TemplateUrl url = mainWidget->editorUrl(editor);
    bool written;
    bool stored = false;
    if (url.isRemote()) {
        Upload upload;
        upload.url = url;
        upload.system = url.host();
        upload.editor = editor;
        // The UTF-8 bytes are kept in the Upload, so that the completion can tell whether the
        // editor still holds the stored text.
        upload.data = editor->toPlainText().toUtf8();
        QString failure;
        upload.cid = writeRemoteFile(url, upload.data, &failure);
        written = upload.cid != 0;
        // An empty failure means the user cancelled the commit message, so nothing is reported.
        if (written)
            uploads.append(upload);
        else if (!failure.isEmpty())
            emit saveFailed(url, tr("The template %1 was not saved: %2")
                                         .arg(url.displayName(), failure));
    } else {
        viewsLog(QStringLiteral("File watcher %1").arg(QStringLiteral("disabled")), Log::Debug);
        // Blocked during the write; rewatch below renews the watch, so this save is not taken for
        // an outside change.
        fileWatcher->blockSignals(true);
        written = writeLocalFile(editor, url.path());
        stored = written;
        // Only file-scheme URLs are watched; rewatch also starts the watch on a file that a
        // save-as has just created.
        if (written && url.scheme() == TemplateUrl::fileScheme())
            rewatch(url.path());
        viewsLog(QStringLiteral("File watcher %1").arg(QStringLiteral("enabled")), Log::Debug);
        fileWatcher->blockSignals(false);
    }
    // A document that did not reach its place stays modified: its text is still unsaved. An
    // upload has only begun; the server's confirmation clears the flag.
    if (stored)
        editor->document()->setModified(false);
    host->touchTemplate(url);
    if (stored)
        emit saved(url);
    return written;
}

void EditorView::rewatch(const QString &path)
{
    // The watcher reports a change of our own write only later, from the event loop, when its
    // signals flow again; a new watch leaves that report behind. A file that a save-as has
    // just made could not be watched before it existed.
    if (!QFile::exists(path))
        return;
    // addPath on a path already watched would not renew it, so the old watch is removed first.
    if (fileWatcher->files().contains(path))
        fileWatcher->removePath(path);
    fileWatcher->addPath(path);
}

bool EditorView::writeLocalFile(QPlainTextEdit *editor, const QString &path)
{
    // The old file stays whole until the new text is complete on disk.
    QSaveFile file(path);
    // Where the temporary file cannot be renamed into place, QSaveFile writes straight into the
    // target instead.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        viewsLog(QStringLiteral("An error occured while attempting to open the file for "
                                "writing: %1")
                     .arg(file.errorString()),
                 Log::Error);
        return false;
    }
    viewsLog(QStringLiteral("Writing editor content from %1 to local file %2")
                 .arg(Log::describeObject(editor), path),
             Log::Debug);
    // A missing editor or document cancels the write, so the old file stays as it was.
    if (!editor || !editor->document()) {
        file.cancelWriting();
        return false;
    }
    // If either step fails, the uncommitted QSaveFile discards its temporary file when it goes out
    // of scope.
    if (file.write(editor->document()->toPlainText().toUtf8()) < 0 || !file.commit()) {
        viewsLog(QStringLiteral("An error occured while writing data to local disc: %1")
                     .arg(file.errorString()),
                 Log::Error);
        return false;
    }
    return true;
}

// Asks for a commit message, then hands the bytes to the server named by the URL's host. Returns
// the server's command id or 0; failure is set for an unconnected system or a refused upload, and
// is left untouched when the user cancels the message.
cvdb_api_msg_cid_t EditorView::writeRemoteFile(const TemplateUrl &url, const QByteArray &data,
                                               QString *failure)
{
    QInputDialog dialog(window);
    dialog.setWindowTitle(tr("%1 - Commit Message").arg(viewsProductWord));
    dialog.setLabelText(tr("Message:"));
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setTextValue(QString());
    // Wide enough for a sentence, and for the title beside the title bar's icon and buttons.
    // The dialog's layout sets its minimum size from the field's.
    if (QLineEdit *field = dialog.findChild<QLineEdit *>())
        field->setMinimumWidth(qMax(50 * QFontMetrics(dialog.font()).averageCharWidth(),
                                    widthForTitle(&dialog)));
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    const QString message = dialog.textValue();
    const QString notConnected = tr("System %1 is not connected.").arg(url.host());
    // Looked up after the dialog, so a system that went away while the user typed is caught here.
    CVDBServer *server = host->systemHandler()->server(url.host());
    if (!server || !url.isRemote()) {
        *failure = notConnected;
        return 0;
    }
    // UniqueConnection keeps repeated uploads to one server from connecting the failure slot more
    // than once; failures are matched to uploads by system and cid.
    connect(server, &CVDBServer::uploadFailed, this, &EditorView::onRemoteTemplateWriteFailed,
            Qt::UniqueConnection);
    viewsLog(QStringLiteral("Uploading data to url: %1, msg: %2").arg(shownUrl(url), message),
             Log::Debug);
    // The connection reports a refusal with command id 0, at once.
    QString refusal;
    // The lambda holds refusal by reference and is disconnected as soon as uploadData returns,
    // while refusal is still alive.
    const QMetaObject::Connection refusals = connect(
        server, &CVDBServer::error, this,
        [&refusal](const QString &, cvdb_api_msg_cid_t cid, const QString &text) {
            if (cid == 0)
                refusal = text;
        });
    // Read before the call, so that a 0 id can be told apart: not ready reports "not connected",
    // otherwise the refusal text or a generic message is used.
    const bool ready = server->isReady();
    const cvdb_api_msg_cid_t cid =
        server->uploadData(data, url.fileName(), url.serverDirectory(), message, this,
                           QStringLiteral("1onRemoteTemplateWriteDone (cvdb_api_msg_cid_t, "
                                          "QUrl&)"));
    disconnect(refusals);
    if (cid == 0 && !ready)
        *failure = notConnected;
    else if (cid == 0)
        *failure = refusal.isEmpty() ? tr("System %1 did not take the file.").arg(url.host())
                                     : refusal;
    return cid;
}

// Matches the completion to its pending upload by system host and command id. A completion with no
// match still emits templateTouched.
void EditorView::onRemoteTemplateWriteDone(cvdb_api_msg_cid_t cid, QUrl &url)
{
    viewsLog(QStringLiteral("Fileserv write command %1 to url %2 completed.")
                 .arg(QString::number(cid), shownUrl(url)),
             Log::Debug);
    for (int i = 0; i < uploads.size(); ++i) {
        const Upload upload = uploads.at(i);
        if (upload.system != url.host() || upload.cid != cid)
            continue;
        uploads.removeAt(i);
        // Text typed while the upload ran is not in the store.
        QPlainTextEdit *editor = upload.editor;
        if (editor && editor->toPlainText().toUtf8() == upload.data) {
            editor->document()->setModified(false);
            // A tab asked to close stays open when its text changed during the upload.
            if (upload.closeWhenStored)
                mainWidget->removeEditor(editor);
        }
        // saved is emitted for the upload's URL even when its editor is gone or was edited
        // meanwhile.
        emit saved(upload.url);
        break;
    }
    emit templateTouched(url);
}

// Drops the matching upload and marks its editor modified again, since the store did not take the
// text; failures that match no upload are ignored.
void EditorView::onRemoteTemplateWriteFailed(const QString &system, cvdb_api_msg_cid_t cid,
                                             const QString &text)
{
    for (int i = 0; i < uploads.size(); ++i) {
        const Upload upload = uploads.at(i);
        if (upload.system != system || upload.cid != cid)
            continue;
        uploads.removeAt(i);
        QPlainTextEdit *editor = upload.editor;
        if (!editor)
            return;
        editor->document()->setModified(true);
        emit saveFailed(upload.url, tr("The template %1 was not saved: %2")
                                            .arg(mainWidget->editorUrl(editor).displayName(),
                                                 text));
        return;
    }
}

bool EditorView::onEditorSaveAsLocal()
{
    // Both Save As entries act on the current editor, which is null when no tab is open.
    return saveAsLocal(mainWidget->currentEditor());
}

bool EditorView::onEditorSaveAsRemote()
{
    return saveAsRemote(mainWidget->currentEditor());
}

bool EditorView::saveAsLocal(QPlainTextEdit *editor)
{
    // The filters are joined with ";;", which QFileDialog expects. The dialog starts in the first
    // template search path, or in an empty directory if there is none.
    const QString filter = (reportTemplateFilter() + allFilesFilter()).join(QStringLiteral(";;"));
    const QString directory = templateSearchPaths(TemplateUrl()).value(0);
    QString name = QFileDialog::getSaveFileName(
        window, tr("%1 - Save Template").arg(viewsProductWord), directory, filter);
    if (name.isEmpty())
        return false;
    // Any other ending gets ".rdx", so "report" becomes "report.rdx" and "report.txt" becomes
    // "report.txt.rdx".
    if (!name.endsWith(QLatin1String(".rdx")) && !name.endsWith(QLatin1String(".xml")))
        name += QLatin1String(".rdx");
    if (!editor)
        return false;
    // The URL is changed before the write, so editorWrite uses the new path.
    mainWidget->setEditorUrl(editor, localFileUrl(name));
    if (editorWrite(editor))
        return true;
    QMessageBox::warning(window, tr("%1 - Unable to Save Template").arg(viewsProductWord),
                         tr("An error occured while trying to save the template to local "
                            "disc."),
                         QMessageBox::Ok);
    return false;
}

// Picks a target in a connected system's store, checks the log-in's write right and writes there;
// with no server connected it only informs the user.
bool EditorView::saveAsRemote(QPlainTextEdit *editor)
{
    SystemHandler *systems = host->systemHandler();
    if (systems->servers().isEmpty()) {
        viewsLog(QStringLiteral("Unable to save template to remote server, not connected to "
                                "any server."),
                 Log::Error);
        QMessageBox::information(window, tr("Not connected to a server"),
                                 tr("Please connect to the server you want to save your "
                                    "template to."),
                                 QMessageBox::Ok);
        return false;
    }
    const TemplateUrl target = host->editorParts()->getRemoteSaveUrl(
        systems->servers(), reportTemplateFilter(), tr("Save template as remote"), window);
    if (target.isEmpty())
        return false;
    CVDBServer *server = systems->server(target.host());
    if (!server)
        return false;
    // Without the right, the user may still try (Ignore), switch to a local save (Save) or stop;
    // any other way out returns false.
    if (!(server->permissions() & fileStoreWritePermission)) {
        QMessageBox box(QMessageBox::NoIcon, tr("No FileServ Write Permissions"),
                        tr("You do not have permission to write to the file server %1. Do you "
                           "want to ignore this and attempt a write anyway, save the file on "
                           "your local machine or abort?")
                            .arg(target.host()),
                        QMessageBox::Ignore | QMessageBox::Save | QMessageBox::Cancel);
        switch (box.exec()) {
        case QMessageBox::Ignore:
            break;
        case QMessageBox::Save:
            return saveAsLocal(editor);
        default:
            return false;
        }
    }
    if (!editor)
        return false;
    mainWidget->setEditorUrl(editor, target);
    return editorWrite(editor);
}

// Returns true when the program may quit. SaveAll asks again about each modified document through
// saveOrClose, so each one may still be saved, discarded or cancelled on its own.
bool EditorView::confirmClose()
{
    if (!mainWidget->isModified())
        return true;
    const QList<QUrl> urls = mainWidget->modifiedUrls();
    QString detail;
    for (const QUrl &url : urls)
        detail += TemplateUrl(url).displayName() + QLatin1Char('\n');
    QMessageBox box;
    box.setWindowTitle(tr("Save changes before exit?"));
    box.setText(tr("You have unsaved changes to one or more documents, do you want to save "
                   "them before exiting the application?"));
    box.setStandardButtons(QMessageBox::SaveAll | QMessageBox::Discard | QMessageBox::Cancel);
    box.setDetailedText(tr("Document(s) to save: %1").arg(detail));
    switch (box.exec()) {
    case QMessageBox::SaveAll:
        for (const QUrl &url : urls) {
            if (QPlainTextEdit *editor = mainWidget->editorForUrl(url)) {
                saveOrClose(editor, false);
            } else {
                viewsLog(QStringLiteral("Unable to locate editor for URL: %1 during "
                                        "application exit save prompting.")
                             .arg(shownUrl(url)),
                         Log::Error);
            }
        }
        // A document whose question was cancelled, or whose write failed, is still open
        // and modified: the program stays, so that its text is not lost.
        return !mainWidget->isModified();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void EditorView::onEditorModificationChanged(bool ismodified)
{
    // Sets the window's modified mark, which Qt shows where the title holds the [*] placeholder.
    window->setWindowModified(ismodified);
}

void EditorView::onSaveActionsAvailable(bool save, bool saveAsLocal, bool saveAsRemote)
{
    viewsLog(QStringLiteral("onSaveActionsAvailable: save %1, local %2, remote: %3")
                 .arg(int(save))
                 .arg(int(saveAsLocal))
                 .arg(int(saveAsRemote)),
             Log::Debug);
    // Each save action is enabled separately, as the caller reports; the Save As menu action
    // itself is left as it is.
    saveAction->setEnabled(save);
    saveAsLocalAction->setEnabled(saveAsLocal);
    saveAsRemoteAction->setEnabled(saveAsRemote);
}

void EditorView::onEditorTabChanged(int index)
{
    // Index -1 means no tab is open. Any real index enables the save, save-as and validate
    // actions, overriding what onSaveActionsAvailable set.
    const bool enabled = index != -1;
    saveAction->setEnabled(enabled);
    saveAsAction->setEnabled(enabled);
    saveAsMenu->setEnabled(enabled);
    validateAction->setEnabled(enabled);
}

void EditorView::watchLocalTemplate(const TemplateUrl &url)
{
    viewsLog(QStringLiteral("Starting monitoring of file: %1").arg(url.path()), Log::Debug);
    // Only file-scheme URLs are watched, and a path is never added twice.
    if (url.scheme() == TemplateUrl::fileScheme() && !fileWatcher->files().contains(url.path()))
        fileWatcher->addPath(url.path());
}

void EditorView::unwatchLocalTemplate(const TemplateUrl &url)
{
    viewsLog(QStringLiteral("Stopping monitoring of file: %1").arg(url.path()), Log::Debug);
    if (url.scheme() == TemplateUrl::fileScheme())
        fileWatcher->removePath(url.path());
}

void EditorView::onEditorUrlChanged(const TemplateUrl &oldurl, const TemplateUrl &newurl)
{
    // Moves the watch with a tab's URL; for other schemes nothing is watched or unwatched.
    if (oldurl.scheme() == TemplateUrl::fileScheme())
        unwatchLocalTemplate(oldurl);
    if (newurl.scheme() == TemplateUrl::fileScheme())
        watchLocalTemplate(newurl);
}

void EditorView::onFileChanged(const QString &path)
{
    const TemplateUrl url = localFileUrl(path);
    // Changes to files that no open tab shows are ignored.
    if (mainWidget->editorForUrl(url))
        onExternalModification(url);
}

void EditorView::onExternalModification(const TemplateUrl &path)
{
    // The Always and Never answers change the mode for later changes; Yes and No keep asking. The
    // mode is written back to the settings after each question.
    if (autoReloadMode == 2) {
        editorReload(path);
        return;
    }
    if (autoReloadMode != 0)
        return;
    QMessageBox box(window);
    box.setIcon(QMessageBox::Question);
    box.setText(tr("%1 has changed since it was opened, do you want to reload it?")
                    .arg(path.displayName()));
    box.setWindowTitle(tr("External file change detected"));
    QAbstractButton *yes = box.addButton(QMessageBox::Yes);
    box.addButton(QMessageBox::No);
    QAbstractButton *always = box.addButton(tr("Always"), QMessageBox::AcceptRole);
    QAbstractButton *never = box.addButton(tr("Never"), QMessageBox::RejectRole);
    box.exec();
    bool reload = false;
    if (box.clickedButton() == yes) {
        reload = true;
    } else if (box.clickedButton() == always) {
        autoReloadMode = 2;
        reload = true;
    } else if (box.clickedButton() == never) {
        autoReloadMode = 1;
    }
    QSettings().setValue(QLatin1String(autoReloadKey), autoReloadMode);
    if (reload)
        editorReload(path);
}

void EditorView::editorReload(const TemplateUrl &url)
{
    QPlainTextEdit *editor = mainWidget->editorForUrl(url);
    if (!editor)
        return;
    // A modified tab is asked about first. Save writes it and skips the reload, Cancel keeps it,
    // and Discard goes on to the reload.
    if (editor->document()->isModified()) {
        switch (askSaveChanges(mainWidget->editorUrl(editor).displayName())) {
        case QMessageBox::Save:
            editorWrite(editor);
            return;
        case QMessageBox::Discard:
            break;
        default:
            return;
        }
    }
    if (QFile::exists(url.path())) {
        // Re-adds the watch, which a file replaced on disk may have lost.
        if (url.isLocal() && !fileWatcher->files().contains(url.path()))
            fileWatcher->addPath(url.path());
        host->loadTemplate(url, false);
        return;
    }
    viewsLog(QStringLiteral("Queueing local template %1 for deferred loading.")
                 .arg(url.displayName()),
             Log::Debug);
    // A file is queued only once, so one reported twice loads once. It is loaded 50 ms after the
    // last request.
    if (!reloadQueue.contains(url))
        reloadQueue.append(url);
    reloadTimer->setInterval(50);
    reloadTimer->start();
}

void EditorView::onReloadTimeout()
{
    viewsLog(QStringLiteral("Reload timeout expired, reloading all queued templates."),
             Log::Debug);
    // The queue is copied and cleared first, so a reload requested during loading waits for the
    // next round instead of changing this loop.
    const QList<TemplateUrl> queue = reloadQueue;
    reloadQueue.clear();
    for (const TemplateUrl &url : queue) {
        // A file still missing cannot be watched; the watcher would only complain.
        if (url.isLocal() && !fileWatcher->files().contains(url.path())
            && QFile::exists(url.path()))
            fileWatcher->addPath(url.path());
        // The template is loaded whether or not the file exists by now.
        host->loadTemplate(url, false);
    }
}

PreprocessorDialog *EditorView::preprocessorDialog()
{
    // Made on first use, parented to the window, and reused afterwards.
    if (!preprocessor) {
        preprocessor = new PreprocessorDialog(host->editorParts(), window);
        preprocessor->setWindowIcon(cachedIcon(QStringLiteral("text_view.png")));
    }
    return preprocessor;
}

void EditorView::setPreprocessorContent(const TemplateUrl &url, const QString &text)
{
    // Fills the dialog without showing it; showPreprocessorDialog shows and raises it.
    PreprocessorDialog *dialog = preprocessorDialog();
    dialog->setWindowFilePath(shownUrl(url));
    dialog->setWindowTitle(
        tr("%1 - %2 (preprocessed)").arg(viewsProductWord, url.displayName()));
    dialog->setPlainText(text);
}

void EditorView::showPreprocessorDialog()
{
    PreprocessorDialog *dialog = preprocessorDialog();
    dialog->show();
    dialog->raise();
}

} // namespace CVReportView
