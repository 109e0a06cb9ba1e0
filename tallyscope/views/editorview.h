#ifndef CVREPORTVIEW_EDITORVIEW_H
#define CVREPORTVIEW_EDITORVIEW_H

#include "templateurl.h"
#include "view.h"

#include "cvdb_api_msg.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>

class QAction;
class QFileSystemWatcher;
class QMenu;
class QPlainTextEdit;
class QTimer;

namespace CVReportView {

class EditorHost;
class EditorSideBar;
class PreprocessorDialog;
class ViewHost;

// The workspace view "Editor": the template editor host with one tab per open document, the
// element palette as side bar, and the document commands: new, save to a local file or to a
// connected system's file store, close with the questions that keep unsaved text, clipboard
// and undo, find and replace, validation, the preprocessed text of the last run, and reloads
// of local files that another program changed.
class EditorView : public View
{
    Q_OBJECT

public:
    explicit EditorView(ViewHost *host);
    ~EditorView() override;

    SideBar *sideBar() override;
    QWidget *widget() override;
    QString currentDocument() const override;
    bool isModified() const override;
    using View::loadSettings;

    EditorHost *editorHost() const { return mainWidget; }

    // The question for a modified document: QMessageBox::Save, Discard or Cancel.
    static int askSaveChanges(const QString &name);
    // The question for a document never saved: 1 remote, 0 local, 4 discard, 2 cancel.
    static int askSaveLocation(const QString &name, bool allowDiscard);
    // The common path of Save (save true) and Close (save false).
    void saveOrClose(QPlainTextEdit *editor, bool save);
    PreprocessorDialog *preprocessorDialog();

signals:
    // The server has confirmed a remote write.
    void templateTouched(const TemplateUrl &url);
    // A document's save to a system's file store did not start or did not complete: its text
    // is still unsaved. text says which template and why, for the user.
    void saveFailed(const TemplateUrl &url, const QString &text);
    // A document's text has reached its place: a local file, or a file store that confirmed it.
    void saved(const TemplateUrl &url);
    void preprocessorToggled(bool enabled);

public slots:
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void editorNew();
    void editorClose(const QUrl &url);
    void editorReload(const TemplateUrl &url);
    void editorInsert(const QStringList &list);
    void setPreprocessorContent(const TemplateUrl &url, const QString &text);
    void showPreprocessorDialog();
    void watchLocalTemplate(const TemplateUrl &url);
    void unwatchLocalTemplate(const TemplateUrl &url);
    bool confirmClose() override;
    void loadSettings(bool startup) override;
    void onEditorSave();
    bool onEditorSaveAsLocal();
    bool onEditorSaveAsRemote();
    void editorClose(int index);
    void onEditorModificationChanged(bool ismodified);
    void onSaveActionsAvailable(bool save, bool saveAsLocal, bool saveAsRemote);
    void onRemoteTemplateWriteDone(cvdb_api_msg_cid_t cid, QUrl &url);
    void onRemoteTemplateWriteFailed(const QString &system, cvdb_api_msg_cid_t cid,
                                     const QString &text);
    void onEditorTabChanged(int index);
    bool editorWrite(QPlainTextEdit *editor);
    void onFileChanged(const QString &path);
    void onEditorUrlChanged(const TemplateUrl &oldurl, const TemplateUrl &newurl);
    void onExternalModification(const TemplateUrl &path);
    void onReloadTimeout();

private:
    // A document on its way to a system's file store: it stays modified until the server has
    // stored it, so that a failed upload leaves its text to be saved again.
    struct Upload {
        TemplateUrl url;
        QString system;
        cvdb_api_msg_cid_t cid = 0;
        QPointer<QPlainTextEdit> editor;
        QByteArray data;
        // Its tab was closed with "Save": it goes once the text is stored.
        bool closeWhenStored = false;
    };

    QAction *addAction(const QString &icon, const QString &text, const char *slot,
                       QObject *receiver = nullptr);
    QAction *addSeparator();
    void answerSaveLocation(QPlainTextEdit *editor, int answer);
    bool saveAsLocal(QPlainTextEdit *editor);
    bool saveAsRemote(QPlainTextEdit *editor);
    bool writeLocalFile(QPlainTextEdit *editor, const QString &path);
    // 0 when nothing was sent; then failure says why, unless the user cancelled.
    cvdb_api_msg_cid_t writeRemoteFile(const TemplateUrl &url, const QByteArray &data,
                                       QString *failure);
    // Watches the path anew, so that what is queued for the old watch is never reported.
    void rewatch(const QString &path);

    ViewHost *const host;
    QWidget *const window;
    EditorHost *mainWidget = nullptr;
    EditorSideBar *editorSideBar = nullptr;
    QAction *saveAction = nullptr;
    QAction *saveAsAction = nullptr;
    QMenu *saveAsMenu = nullptr;
    QAction *saveAsLocalAction = nullptr;
    QAction *saveAsRemoteAction = nullptr;
    QAction *validateAction = nullptr;
    QPointer<PreprocessorDialog> preprocessor;
    QFileSystemWatcher *fileWatcher = nullptr;
    unsigned int autoReloadMode = 0;
    QTimer *reloadTimer = nullptr;
    QList<TemplateUrl> reloadQueue;
    QList<Upload> uploads;
};

} // namespace CVReportView

#endif
