// Opening, loading and running templates; the recent templates; the run actions' states.
#include "reportmainwindow.h"

#include "buttonselector.h"
#include "branding.h"
#include "cachedicon.h"
#include "cvdbserver.h"
#include "cvsingleton.h"
#include "shelllog_p.h"
#include "editorview.h"
#include "executionsidebar.h"
#include "executionview.h"
#include "mainwidget.h"
#include "messagemodel.h"
#include "messagewidget.h"
#include "recenturlhandler.h"
#include "reportview.h"
#include "settingskeys.h"
#include "systemcredentials.h"
#include "systemhandler.h"
#include "systemstore.h"
#include "templateeditor.h"
#include "templatelocation.h"
#include "templatepaths.h"
#include "templatesidebar.h"
#include "templateview.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QTextCodec>

#include <functional>

namespace CVReportView {

namespace {

// A template's bytes up to the first NUL, as the program's 8-bit text (UTF-8).
QString templateText(const QByteArray &data)
{
    // For example, the bytes a, b, NUL, c become "ab"; with no NUL, indexOf returns -1 and every
    // byte is decoded.
    const int nul = data.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? data : data.left(nul));
}

} // namespace

// Replaces the editor's whole text with the decoded bytes and marks the document unmodified, so
// the loaded text counts as the saved state.
void ReportMainWindow::setEditorText(QPlainTextEdit *editor, const QByteArray &data)
{
    editor->document()->setPlainText(templateText(data));
    // onServerTemplateDownloaded checks isModified to decide whether a later download may replace
    // the text without asking, so freshly loaded text must not count as an edit.
    editor->document()->setModified(false);
}

// Used when a template cannot be loaded. It sets the export status straight to 2, not through
// setErrorState's qMax, and hands the engine's current pages back to the report view.
void ReportMainWindow::handOverLastPages()
{
    m_exportStatus = 2;
    m_reportView->resetCanvas(m_templateEngine->pages);
}

// Records the URL as recent and then handles it by kind. A local file is read into its tab at
// once. A remote template is downloaded, and any run waits for the download. A buffer is already
// in its editor and is only run. Returns true when a local file was read or a download was
// requested; a buffer URL returns false even when it runs.
bool ReportMainWindow::loadTemplate(const TemplateUrl &url, bool run)
{
    shellLog(QStringLiteral("ReportMainWindow::loadTemplate (url: %1, run: %2)")
            .arg(url.displayName(), QString::number(run ? 1 : 0)),
        Log::Debug);
    // The URL joins the recent list before anything is checked, so a file that fails to open still
    // appears there.
    m_recentTemplates->add(url);
    MainWidget *host = editorHost();
    bool result = false;

    if (url.isLocal()) {
        QFile file(url.path());
        if (file.open(QIODevice::ReadOnly)) {
            // An open tab for the same URL is reused; a new tab is added only when there is none.
            TemplateEditor *editor = host->editorForUrl(url);
            if (!editor)
                editor = host->addTab(url);
            if (!editor) {
                shellLog(QStringLiteral("Unable to create editor for URL: %1").arg(url.displayName()),
                    Log::Error);
            } else {
                // The cursor position is saved before the text is replaced and restored
                // afterwards, so re-reading a file leaves the caret where it was.
                const int position = editor->textCursor().position();
                setEditorText(editor, file.readAll());
                editor->setCursorPosition(position);
                result = true;
                // The run starts only after the text is in place, because reload reads the
                // editor's plain text.
                if (run)
                    reload();
            }
        } else {
            // The message goes to the panel for the window; the critical log line below serves an
            // export.
            m_messageModel->addMessage(
                MessageItem::Error,
                tr("Unable to open local template file %1, aborting: %2")
                    .arg(url.path(), file.errorString()),
                QTime::currentTime(), QSourceLocation());
            // The log is all that a command-line export leaves to say why it ended.
            shellLog(QStringLiteral("Unable to open local template file %1, aborting: %2")
                         .arg(url.path(), file.errorString()),
                     Log::CriticalError);
            handOverLastPages();
        }
    } else if (url.isRemote()) {
        // Systems are looked up by the URL's host, so a remote template loads only from a system
        // the handler already knows.
        CVDBServer *server = m_systemHandler->server(url.host());
        if (!server) {
            m_messageModel->addMessage(
                MessageItem::Error,
                tr("Not connected to the specified server, aborting processing of %1.")
                    .arg(url.displayName()),
                QTime::currentTime(), QSourceLocation());
            handOverLastPages();
        } else {
            // Freed by onServerTemplateDownloaded; a download that fails never returns it.
            auto *buffer = new QByteArray;
            const QString slot = QLatin1String(
                SLOT(onServerTemplateDownloaded(cvdb_api_msg_cid_t, QUrl &, QByteArray *)));
            // On a zero result the buffer is freed here at once; any other result leaves it to
            // onServerTemplateDownloaded.
            if (server->download(url, buffer, this, slot) == 0) {
                delete buffer;
            }
            // The run or edit choice waits for the download: onServerTemplateDownloaded calls
            // processNextAction, which reads it. Here result is true because the download was
            // requested, not because any text has arrived.
            m_pendingAction = run ? RunAction : EditAction;
            result = true;
        }
    } else if (url.isBuffer()) {
        if (run)
            reload();
    }
    // The tab for the URL is brought forward in every case, including after a failure.
    host->showEditor(url);
    return result;
}

// Puts downloaded bytes into the URL's tab. An unmodified tab is overwritten. For a modified tab
// the user chooses: Save writes the local edits and drops the download, Discard loads the
// download, and any other answer keeps the tab as it is. Without a tab, a new one is added.
void ReportMainWindow::onServerTemplateDownloaded(cvdb_api_msg_cid_t cid, QUrl &url,
                                                  QByteArray *buffer)
{
    const TemplateUrl location(url);
    shellLog(QStringLiteral("Download of %1 with cid %2 completed.")
            .arg(location.displayName(), QString::number(cid)),
        Log::Debug);
    MainWidget *host = editorHost();
    if (TemplateEditor *editor = host->editorForUrl(location)) {
        if (!editor->document()->isModified()) {
            setEditorText(editor, *buffer);
        } else {
            switch (EditorView::askSaveChanges(location.displayName())) {
            case QMessageBox::Save:
                // Save keeps the user's text, so a pending run then uses the edited text, not the
                // downloaded one.
                m_editorView->editorWrite(editor);
                break;
            case QMessageBox::Discard:
                setEditorText(editor, *buffer);
                break;
            default:
                break;
            }
        }
    } else if (TemplateEditor *created = host->addTab(location)) {
        setEditorText(created, *buffer);
    }
    host->showEditor(location);
    // The buffer allocated in loadTemplate ends here, after its last use above.
    delete buffer;
    // Runs only after the editor holds its final text, so a pending run reads what the tab now
    // shows.
    processNextAction();
}

// Resets the pending action after every download, so the next download does not repeat a run that
// was asked for once.
void ReportMainWindow::processNextAction()
{
    if (m_pendingAction == RunAction)
        reload();
    m_pendingAction = NoAction;
}

// Runs the template chosen in the execution sidebar, or the current editor's template if none is
// chosen. It clears the panel, sets a fallback server, and passes the editor's text, the preset
// inputs and the export flag to the engine.
void ReportMainWindow::reload()
{
    // One run at a time: a second would pull the first one's database and pages away.
    if (m_templateEngine->status == Template::StatusStarted) {
        shellLog(QStringLiteral("A run is in progress, not starting another."), Log::Error);
        return;
    }
    if (m_autoSwitchExecuteTab)
        m_viewSelector->setCurrentIndex(ExecutionViewIndex);
    MainWidget *host = editorHost();
    const QUrl chosen = m_executionView->executionSideBar()->selectedTemplate();
    // A template chosen in the sidebar without an open tab yields no editor, and the run is
    // abandoned below.
    TemplateEditor *editor =
        chosen.isValid() ? host->editorForUrl(chosen) : host->currentEditor();
    if (!editor) {
        shellLog(QStringLiteral("No editor active, aborting processing."), Log::CriticalError);
        return;
    }
    shellLog(QStringLiteral("reload; editor used as URL: %1").arg(editor->templateUrl().displayName()),
        Log::Debug);
    // The panel is cleared before the run, so it holds only this run's messages.
    host->messageWidget->clearMessages();

    // Which system comes first among several follows QHash's unspecified order. With no system
    // connected, the engine's fallback server is left as it was.
    const QHash<QString, CVDBServer *> servers = m_systemHandler->servers();
    if (!servers.isEmpty()) {
        if (CVDBServer *server = servers.begin().value()) {
            host->messageWidget->add(tr("Setting fallback server to: %1").arg(server->address()),
                                     MessageItem::Verbose);
            m_fallbackServer.setServer(server);
            m_templateEngine->fallbackServer = &m_fallbackServer;
        }
    }
    // The last argument is true for an export, which tells the engine that no one is there to
    // interact.
    m_templateEngine->load(editor->toPlainText(), editor->templateUrl(), m_presetInputs,
                           m_exportMode != NoExport);
}

// Clears the engine's data and then runs again. The guard repeats reload's own check, because
// cleanup must not run while a run is in progress.
void ReportMainWindow::cleanReload()
{
    if (m_templateEngine->status == Template::StatusStarted) {
        shellLog(QStringLiteral("A run is in progress, not clearing its data."), Log::Error);
        return;
    }
    m_templateEngine->cleanup();
    reload();
}

void ReportMainWindow::onTemplateProcessingDone(const QList<TemplatePage *> &pages)
{
    // The view gets the pages of every finished run, failed or not; only the tab switch depends on
    // success.
    m_reportView->resetCanvas(pages);
    // The pages of a failed run are there for a look, but the window stays with the run.
    if (m_autoSwitchReportTab && m_templateEngine->status == Template::StatusFinished)
        m_viewSelector->setCurrentIndex(ViewerViewIndex);
}

// Both run actions need an idle engine and a template. m_runStatus comes from statusChanged, and
// haveTemplate comes from the caller.
void ReportMainWindow::updateRunActions(bool haveTemplate)
{
    const bool idle = m_runStatus != Template::StatusStarted;
    m_runTemplateAction->setEnabled(idle && haveTemplate);
    m_clearAndRunAction->setEnabled(idle && haveTemplate);
}

void ReportMainWindow::statusChanged(Template::Status status)
{
    m_runStatus = status;
    m_recentTemplatesAction->setEnabled(status != Template::StatusStarted);
    // Passes true for the template flag; templateSelectionChanged is the caller that passes the
    // real answer.
    updateRunActions(true);
    m_cancelProcessingAction->setEnabled(status == Template::StatusStarted);
    m_exportPdfAction->setEnabled(status == Template::StatusFinished);
    if (status == Template::StatusStarted) {
        // A new run starts with none of the errors that handleMessage collected for the previous
        // one.
        m_runErrors.clear();
        m_lastRunError.clear();
        if (m_exportMode == NoExport)
            statusBar()->clearMessage();
    } else if (status == Template::StatusAborted && m_exportMode == NoExport) {
        // In the window, an aborted run whose data was missing says so on the status bar.
        const QString failure = m_templateEngine->dataMissingText();
        if (!failure.isEmpty())
            statusBar()->showMessage(failure);
    }
    // An aborted run delivers no pages; a command-line export must not wait for them.
    if (status == Template::StatusAborted && m_exportMode != NoExport) {
        // If neither a critical error nor missing data explains the abort, the last plain error is
        // logged as critical, so the export's log still gives a reason.
        const bool explained = !m_runErrors.isEmpty() || m_templateEngine->dataMissing();
        if (!explained && !m_lastRunError.isEmpty())
            shellLog(m_lastRunError, Log::CriticalError);
        shellLog(QStringLiteral("Template processing aborted, no file is written."),
            Log::CriticalError);
        // Sets the highest status before ending the export, so the export reports failure and
        // writes no file.
        m_exportStatus = 2;
        endCommandLineExport();
    }
}

void ReportMainWindow::templateSelectionChanged()
{
    // Falls back to the current editor's URL when the sidebar has nothing chosen, matching how
    // reload picks its editor.
    QUrl url = m_executionView->executionSideBar()->selectedTemplate();
    if (!url.isValid()) {
        if (TemplateEditor *editor = editorHost()->currentEditor())
            url = editor->templateUrl();
    }
    if (url.isValid()) {
        const QString text = TemplateUrl(url).displayName();
        m_runTemplateAction->setToolTip(tr("Run template %1").arg(text));
        m_runTemplateAction->setText(tr("Run %1").arg(text));
    } else {
        m_runTemplateAction->setToolTip(tr("No template to run"));
        m_runTemplateAction->setText(tr("Run template"));
    }
    // The run actions follow whether any template URL was found.
    updateRunActions(url.isValid());
}

void ReportMainWindow::openTemplate()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(reportsSettingsGroup));
    // The dialog opens in the last directory used, or in the home directory if none is stored.
    const QString directory =
        settings.value(QLatin1String(fileDialogDirSettingsKey), QDir::homePath()).toString()
        + QDir::separator();
    const QString name = QFileDialog::getOpenFileName(
        this, tr("Open Template"), directory, reportTemplateFilter().join(QStringLiteral(";;")));
    if (name.isEmpty())
        return;
    const QFileInfo info(name);
    // A name typed into the dialog may not exist, so it is checked before anything is loaded.
    if (!info.exists()) {
        QMessageBox::critical(window(), tr("Template Error"),
                              tr("The file %1 does not exists.").arg(name), QMessageBox::Ok);
        return;
    }
    // The directory is stored only after the file is found, so the next dialog opens where this
    // file was.
    settings.setValue(QLatin1String(fileDialogDirSettingsKey), info.absolutePath());
    TemplateUrl url;
    url.setScheme(TemplateUrl::fileScheme());
    url.setPath(name);
    editTemplate(url);
}

// Switches to the editor view and loads the template without running it. processTemplate loads and
// runs it and does not switch views itself.
void ReportMainWindow::editTemplate(const QUrl &url)
{
    m_viewSelector->setCurrentIndex(EditorViewIndex);
    loadTemplate(url, false);
}

void ReportMainWindow::processTemplate(const QUrl &url)
{
    loadTemplate(url, true);
}

// Only records the URL as recent; nothing is loaded.
void ReportMainWindow::touchTemplate(const TemplateUrl &url)
{
    m_recentTemplates->add(url);
}

void ReportMainWindow::onRecentTemplatesChanged(int)
{
    // Deletes the entries, which the menu owns.
    m_recentTemplatesMenu->clear();
    const QList<QUrl> urls = m_recentTemplates->urls();
    for (const QUrl &url : urls) {
        QAction *action = m_recentTemplatesMenu->addAction(
            cachedIcon(QStringLiteral("document_plain.png")), url.toString());
        action->setData(url);
        // Each entry carries its URL in its data, so a single slot serves every entry.
        connect(action, SIGNAL(triggered()), this, SLOT(onRecentTemplate()));
    }
}

// Acts on the recent entry that was picked. A non-file-store URL is opened for editing. A
// file-store URL connects its system: through the quick-connect dialog when it has no host,
// through the known credentials when it has neither user nor password, and otherwise through the
// URL itself, after asking for a password when only a user is given.
void ReportMainWindow::onRecentTemplate()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action) {
        shellLog(QStringLiteral("onRecentTemplate: Unable to retrieve trigger action."), Log::Error);
        return;
    }
    QUrl url = action->data().toUrl();
    if (!url.isValid() || url.isEmpty()) {
        // The logged URL has its password removed.
        shellLog(QStringLiteral("onRecentTemplate: Ignoring invalid/empty URL: %1")
                .arg(url.toString(QUrl::RemovePassword)),
            Log::Error);
        return;
    }
    if (url.scheme() != TemplateUrl::fservScheme()) {
        editTemplate(url);
        return;
    }
    if (url.host().isEmpty()) {
        // The host is empty here, so the dialog opens with every field blank.
        systemQuickConnect(url.host(), QString(), QString());
        return;
    }
    // A template of a file store, as the list keeps them: its location names the system only
    // by its address, so the system connects with the credentials it is known by.
    if (url.userName().isEmpty() && url.password().isEmpty()) {
        connectRecentServerTemplate(url);
        return;
    }
    if (url.password().isEmpty()) {
        bool ok = false;
        const QString password = QInputDialog::getText(
            this, tr("%1 - Password").arg(brandWord()),
            tr("Password for %1 at %2:").arg(url.userName(), url.host()), QLineEdit::Password,
            QString(), &ok);
        // Cancelling the password prompt connects nothing.
        if (!ok)
            return;
        // The typed password is converted by urlPassword before it goes into the URL.
        url.setPassword(SystemCredentials::urlPassword(password));
    }
    m_systemHandler->systemConnect(url, false);
}

// Returns the URL of the Templates view row for the address if that URL has a user. Otherwise it
// returns the systems store's entry for the address. An empty URL means the address is unknown or
// has no user.
QUrl ReportMainWindow::knownSystemUrl(const QString &address) const
{
    // The system's row in the Templates view: where its templates are opened from, holding
    // the credentials of its last log-in.
    const QUrl row = TemplateLocation::systemIndex(m_templateView->templateSideBar()->model(),
                                                   address)
                             .data(TemplateLocation::UrlRole)
                             .toUrl();
    if (!row.userName().isEmpty())
        return row;
    const QStringList names = SystemStore::settingsNames();
    // value() yields empty strings when the list is short, so the store is always built.
    SystemStore tree(names.value(0), names.value(1));
    tree.beginGroup(SystemStore::systemsGroup());
    const SystemStore::System system = tree.findSystem(address);
    return system.isEmpty() || system.username.isEmpty() ? QUrl() : system.toUrl();
}

void ReportMainWindow::connectRecentServerTemplate(const QUrl &url)
{
    // As for any file-store entry of the list, the system is connected and the template is
    // not opened; a system that is connected already stays as it is.
    const QString address = url.host();
    const CVDBServer *server = m_systemHandler->server(address);
    // Any status other than Disconnected counts as connected or connecting, and it is left alone.
    if (server && server->status() != CVDBServer::Disconnected)
        return;
    const QUrl system = knownSystemUrl(address);
    // An unknown system opens the quick-connect dialog with its address filled in.
    if (system.isEmpty())
        systemQuickConnect(address);
    else
        m_systemHandler->systemConnect(system, false);
}

// Walks the nested groups under Systems. A group with an Address key is a system entry; any other
// group is searched one level deeper. The password is replaced only where the address and user
// match and a password is already stored, so entries without a saved password stay without one.
void ReportMainWindow::storeSystemPassword(const QString &address, const QString &user,
                                           const QString &password)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Systems"));
    // A std::function lets the lambda call itself through the reference it captures.
    const std::function<void()> walk = [&]() {
        const QStringList groups = settings.childGroups();
        for (const QString &group : groups) {
            // Each beginGroup is paired with the endGroup below, so the walk returns to its parent
            // group after each child.
            settings.beginGroup(group);
            if (settings.contains(QStringLiteral("Address"))) {
                if (settings.value(QStringLiteral("Address")).toString() == address
                    && settings.value(QStringLiteral("Username")).toString() == user
                    && !settings.value(QStringLiteral("Password")).toByteArray().isEmpty()) {
                    // Sealed as the systems tree keeps its passwords, never in clear.
                    settings.setValue(QStringLiteral("Password"),
                                      SystemCredentials::storedPassword(password));
                }
            } else {
                walk();
            }
            settings.endGroup();
        }
    };
    walk();
}

} // namespace CVReportView
