#ifndef CVREPORTVIEW_REPORTMAINWINDOW_H
#define CVREPORTVIEW_REPORTMAINWINDOW_H

#include "cvdb_api_msg.h"
#include "log.h"
#include "pagebuilder.h"
#include "reportsettingsdialog.h"
#include "systemfallbackserver.h"
#include "template.h"
#include "templateurl.h"
#include "viewhost.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <QSourceLocation>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QAction;
class QMenu;
class QMessageBox;
class QPlainTextEdit;
class QSplitter;
class QStackedLayout;
class QTextStream;
class QToolBar;

namespace CVReportView {

class ButtonSelector;
class DataSetView;
class EditorView;
class ExecutionView;
class MainWidget;
class MessageModel;
class RecentUrlHandler;
class ReportSettingsDialog;
class ReportView;
class ShellEditorParts;
class SystemHandler;
class TaskTreeModel;
class TemplatePage;
class TemplateView;
class View;

// Tallyscope's one top-level window: menus, tool bar, the view selector with the five
// workspace views (Templates, Editor, Execution, Database, Viewer), the template engine and
// the connected systems. It opens, loads and runs templates, relays the run's messages to the
// log and the messages panel, and runs the command-line export of one template to PDF or CSV
// without being shown.
class ReportMainWindow : public QMainWindow, public ViewHost
{
    Q_OBJECT

public:
    enum ExportMode { NoExport = 0, PdfExport = 1, CsvExport = 2 };
    enum PendingAction { NoAction = 0, EditAction = 1, RunAction = 2 };
    // The views' positions in the selector and the stacks.
    enum ViewIndex { TemplatesViewIndex = 0, EditorViewIndex, ExecutionViewIndex,
                     DatabaseViewIndex, ViewerViewIndex };
    typedef QList<QPair<QString, QString>> Presets;

    explicit ReportMainWindow(QWidget *parent = nullptr);
    ~ReportMainWindow() override;

    void addView(View *view);
    // Null when the selector's index names no view.
    View *currentView() const;
    int currentViewIndex() const;
    // Views 0 to 3 only.
    void showView(int index);
    void applySettings(bool startup);
    void newTemplateBuffer();

    // The command line after the log options: false (usage printed on standard output) when
    // the program must end with status 1.
    bool parseCommandLine(const QStringList &arguments);
    bool parseCommandLine(const QStringList &arguments, QTextStream &out);
    static void printUsage(QTextStream &out);
    // The argument list with every password value hidden, for the log.
    static QStringList maskedArguments(const QStringList &arguments);
    void storeSystemPassword(const QString &address, const QString &user,
                             const QString &password);

    // ViewHost.
    QWidget *mainWindowWidget() override { return this; }
    SystemHandler *systemHandler() const override { return m_systemHandler; }
    EditorParts *editorParts() override;
    void setErrorState(int state) override;
    int exportMode() const override { return m_exportMode; }

    // State read by tests and by main.
    QString exportTemplatePath() const { return m_exportTemplatePath; }
    QString exportTable() const { return m_exportTable; }
    QStringList exportColumns() const { return m_exportColumns; }
    Presets presetInputs() const { return m_presetInputs; }
    int pendingAction() const { return m_pendingAction; }
    int exportStatus() const { return m_exportStatus; }
    Template *templateEngine() const { return m_templateEngine; }
    MessageModel *messageModel() const { return m_messageModel; }
    RecentUrlHandler *recentTemplates() const { return m_recentTemplates; }
    QMenu *recentTemplatesMenu() const { return m_recentTemplatesMenu; }
    ButtonSelector *viewSelector() const { return m_viewSelector; }
    QList<View *> views() const { return m_views; }
    EditorView *editorView() const { return m_editorView; }
    ExecutionView *executionView() const { return m_executionView; }
    ReportView *reportView() const { return m_reportView; }
    DataSetView *dataSetView() const { return m_dataSetView; }
    TemplateView *templateView() const { return m_templateView; }
    MainWidget *editorHost() const;
    ReportSettingsDialog *settingsDialog() const { return m_settingsDialog; }
    QMenu *fileMenu() const { return m_fileMenu; }
    QMenu *editMenu() const { return m_editMenu; }
    QMenu *viewMenu() const { return m_viewMenu; }
    QMenu *toolsMenu() const { return m_toolsMenu; }
    QMenu *helpMenu() const { return m_helpMenu; }
    QToolBar *mainToolBar() const { return m_mainToolBar; }
    bool autoSwitchReportTab() const { return m_autoSwitchReportTab; }
    bool autoSwitchExecuteTab() const { return m_autoSwitchExecuteTab; }

signals:
    void viewAdded(CVReportView::View *view);
    void viewShowed(CVReportView::View *view);
    void headerCloseButtonClicked();

public slots:
    void openTemplate();
    void editTemplate(const QUrl &url);
    void processTemplate(const QUrl &url);
    void onRecentTemplatesChanged(int count);
    void reload();
    void cleanReload();
    void onRecentTemplate();
    void processNextAction() override;
    bool startCommandLineExport();
    void endCommandLineExport() override;
    void onReportItemActivated(const QSourceLocation &location);
    // The dialog with empty fields.
    void systemQuickConnect() override { systemQuickConnect(QString()); }
    void systemQuickConnect(const QString &address, const QString &user = QString(),
                            const QString &password = QString());
    bool loadTemplate(const TemplateUrl &url, bool run = false) override;
    void touchTemplate(const TemplateUrl &url) override;
    void updateViewActions(int index);
    void handleMessage(const QString &message, CVReportView::Log::LogLevel level,
                       const QSourceLocation &location);
    void onAboutToQuit();
    void onSettingsChanged();
    void onSystemManager() override;
    void onAbout();
    void onSystemRestartInProgress(const QString &system, const QString &reason);
    void onConfigurationReloadInProgress(const QString &system, const QString &reason);
    void onSystemCriticalError(const QString &system, cvdb_api_msg_cid_t cid,
                               const QString &reason);
    void onRequestSupport();
    void showSettingsDialog();
    void onServerTemplateDownloaded(cvdb_api_msg_cid_t cid, QUrl &url, QByteArray *buffer);
    void onTemplateProcessingDone(const QList<CVReportView::TemplatePage *> &pages);
    void statusChanged(CVReportView::Template::Status status);
    void templateSelectionChanged();
    void debugToggle();
    // SIGTERM, SIGINT or SIGHUP: the run is canceled and the program ends with 1; its end stops
    // the fetchers and removes their files.
    void onTerminationSignal(int signalNumber);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QAction *addMenuAction(QMenu *menu, const QString &icon, const QString &text,
                           const char *slot);
    void buildMenus();
    void buildCentralArea();
    void buildViews();
    void restoreLayout();
    // Takes the previous view's actions and menus out of the window.
    void removeViewActions();
    // The window's tool bar and dock layout under the view's name (nothing for no view).
    void saveViewLayout(View *view);
    // Adds a separator and the actions before the anchor (appends without one); the list
    // remembered is the separator and the actions.
    QList<QAction *> insertViewActions(QWidget *target, QAction *anchor,
                                       const QList<QAction *> &actions);
    void setEditorText(QPlainTextEdit *editor, const QByteArray &data);
    // The system URL (user name, stored password) of a system known by its address: its row
    // in the Templates view, else the systems tree; empty when neither knows a user for it.
    QUrl knownSystemUrl(const QString &address) const;
    // A recent file-store template: its system is connected with the credentials it is known
    // by.
    void connectRecentServerTemplate(const QUrl &url);
    void handOverLastPages();
    void relayToPanel(const QString &text, int type, const QTime &time,
                      const QSourceLocation &location);
    // A notice (a system's, a failed save) in the messages panel and the status bar, and for a
    // system's notice also in a box titled boxTitle (none of them in an export), and in the
    // log. system: the one the notice is about, whose later log-in takes it off the status bar.
    void showNotice(const QString &text, Log::LogLevel level, const QString &system = QString(),
                    const QString &boxTitle = QString());
    void onSystemStatusChanged(const QString &system, CVDBServer::ServerStatus status);
    // The system's name and address, or its address alone when it has no name of its own.
    QString systemTitle(const QString &address) const;
    void finishExport(int status);
    // Run and Clear and run: usable when no run is in progress and, once the chosen template
    // is known, when there is one.
    void updateRunActions(bool haveTemplate);
    // The table and chosen columns of a CSV export as the run database lists them: each name
    // spelled so, else the one that differs only in case. False, having logged why, when a
    // name means none or several.
    bool listedExportNames(QString *table, QStringList *columns);

    QMenu *m_fileMenu = nullptr;
    QMenu *m_editMenu = nullptr;
    QMenu *m_viewMenu = nullptr;
    QMenu *m_toolsMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    QToolBar *m_mainToolBar = nullptr;
    QAction *m_fileMenuAnchor = nullptr;
    QAction *m_editMenuAnchor = nullptr;
    QAction *m_systemManagerAction = nullptr;
    QAction *m_preferencesAction = nullptr;
    QAction *m_openLocalTemplateAction = nullptr;
    QAction *m_recentTemplatesAction = nullptr;
    QAction *m_runTemplateAction = nullptr;
    QAction *m_clearAndRunAction = nullptr;
    QAction *m_cancelProcessingAction = nullptr;
    QAction *m_exportPdfAction = nullptr;
    QSplitter *m_splitter = nullptr;
    TemplateView *m_templateView = nullptr;
    ReportView *m_reportView = nullptr;
    EditorView *m_editorView = nullptr;
    ExecutionView *m_executionView = nullptr;
    DataSetView *m_dataSetView = nullptr;
    QStackedLayout *m_viewStack = nullptr;
    QStackedLayout *m_sideBarStack = nullptr;
    QList<View *> m_views;
    QList<QAction *> m_viewToolBarActions;
    QList<QAction *> m_viewFileMenuActions;
    QList<QAction *> m_viewEditMenuActions;
    QList<QAction *> m_viewToolsMenuActions;
    QList<QAction *> m_viewViewMenuActions;
    QList<QMenu *> m_viewMenus;
    // The view whose layout the window shows: the one saved when the user leaves it.
    View *m_layoutView = nullptr;
    QPointer<ReportSettingsDialog> m_settingsDialog;
    Template *m_templateEngine = nullptr;
    SystemHandler *m_systemHandler = nullptr;
    int m_exportMode = NoExport;
    QString m_exportTemplatePath;
    QString m_exportTable;
    QStringList m_exportColumns;
    Presets m_presetInputs;
    int m_pendingAction = NoAction;
    int m_exportStatus = 0;
    bool m_exportEnded = false;
    // The errors (CriticalError) the run of a command-line export reported.
    QStringList m_runErrors;
    // The last Error of that run: the reason of a run given up without a CriticalError, which
    // the default log level would not show.
    QString m_lastRunError;
    Template::Status m_runStatus = Template::StatusNotStarted;
    bool m_terminated = false;
    RecentUrlHandler *m_recentTemplates = nullptr;
    QMenu *m_recentTemplatesMenu = nullptr;
    ButtonSelector *m_viewSelector = nullptr;
    bool m_autoSwitchReportTab = true;
    bool m_autoSwitchExecuteTab = false;
    TaskTreeModel *m_taskModel = nullptr;
    MessageModel *m_messageModel = nullptr;
    std::unique_ptr<ShellEditorParts> m_editorParts;
    SystemFallbackServer m_fallbackServer;
    PageBuilder m_pageBuilder;
    // The system notice on the status bar and the system it is about.
    QString m_statusNotice;
    QString m_statusNoticeSystem;
    // The template whose failed save is the notice on the status bar.
    QUrl m_statusNoticeTemplate;
    // The notice boxes on screen, by system and title.
    QHash<QPair<QString, QString>, QPointer<QMessageBox>> m_noticeBoxes;
};

} // namespace CVReportView

#endif
