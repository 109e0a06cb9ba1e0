#include "reportmainwindow.h"

#include "buttonselector.h"
#include "cachedicon.h"
#include "cvsingleton.h"
#include "shelllog_p.h"
#include "datasetview.h"
#include "editorview.h"
#include "executionsidebar.h"
#include "executionview.h"
#include "fileviewwidget.h"
#include "mainwidget.h"
#include "messagemodel.h"
#include "quickconnectdialog.h"
#include "recenturlhandler.h"
#include "reportsystemmanager.h"
#include "reportsettingsdialog.h"
#include "reportview.h"
#include "shelleditorparts.h"
#include "shellsettings.h"
#include "sidebar.h"
#include "systemhandler.h"
#include "tasktreemodel.h"
#include "templateview.h"
#include "branding.h"
#include "editorsettings.h"
#include "settingskeys.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSplitter>
#include <QStackedLayout>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace CVReportView {

namespace {
const char splitterSizesKey[] = "MainWindow/SplitterSizes";
const char geometryKey[] = "MainWindow/Geometry";
const char stateKey[] = "MainWindow/State";
const char viewStateKey[] = "state";

// The stored names of the start-up view, in view order.
const QStringList &startupViewNames()
{
    static const QStringList names{ QStringLiteral("Templates"), QStringLiteral("Editor"),
                                    QStringLiteral("Execute"), QStringLiteral("Database"),
                                    QStringLiteral("Viewer") };
    return names;
}
} // namespace

ReportMainWindow::ReportMainWindow(QWidget *parent) : QMainWindow(parent)
{
    setUnifiedTitleAndToolBarOnMac(true);
    setIconSize(QSize(32, 32));

    buildMenus();
    m_systemHandler = new SystemHandler(this);

    auto *debugAction = new QAction(tr("Toggle debug mode"), this);
    debugAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    addAction(debugAction);
    connect(debugAction, SIGNAL(triggered()), this, SLOT(debugToggle()));

    buildCentralArea();
    restoreLayout();

    m_recentTemplates =
        new RecentUrlHandler(QLatin1String(recentFilesSettingsKey), this);
    connect(m_recentTemplates, SIGNAL(changed(int)), this, SLOT(onRecentTemplatesChanged(int)));
    m_messageModel = new MessageModel(this);
    m_taskModel = new TaskTreeModel(this);
    m_templateEngine = new Template(m_taskModel, this);
    m_templateEngine->pageFactory = &m_pageBuilder;
    connect(m_cancelProcessingAction, SIGNAL(triggered()), m_templateEngine, SLOT(cancel()));

    m_templateEngine->dpiX = logicalDpiX();
    m_templateEngine->dpiY = logicalDpiY();
    connect(m_templateEngine, &Template::message, this, &ReportMainWindow::handleMessage);

    setWindowTitle(tr("%1 Tallyscope[*]").arg(brandWord()));

    m_recentTemplates->load();
    onRecentTemplatesChanged(-1);

    m_editorParts.reset(new ShellEditorParts(m_messageModel));
    buildViews();
    // Failures and notices of every connection, named by their system.
    connect(m_systemHandler, &SystemHandler::systemRestartInProgress, this,
            &ReportMainWindow::onSystemRestartInProgress);
    connect(m_systemHandler, &SystemHandler::configurationReloadInProgress, this,
            &ReportMainWindow::onConfigurationReloadInProgress);
    connect(m_systemHandler, &SystemHandler::systemCriticalError, this,
            &ReportMainWindow::onSystemCriticalError);
    connect(m_systemHandler, &SystemHandler::systemAdded, this, [this](const QString &system) {
        if (CVDBServer *server = m_systemHandler->server(system))
            connect(server, &CVDBServer::statusChanged, this,
                    &ReportMainWindow::onSystemStatusChanged, Qt::UniqueConnection);
    });
    // A save that did not reach a system's file store; a later save of that template that
    // did makes the failure on the status bar untrue (the panel keeps it).
    connect(m_editorView, &EditorView::saveFailed, this,
            [this](const TemplateUrl &url, const QString &text) {
                showNotice(text, Log::CriticalError);
                m_statusNoticeTemplate = url;
            });
    connect(m_editorView, &EditorView::saved, this, [this](const TemplateUrl &url) {
        if (m_statusNoticeTemplate.isEmpty() || url != m_statusNoticeTemplate)
            return;
        if (statusBar()->currentMessage() == m_statusNotice)
            statusBar()->clearMessage();
        m_statusNotice.clear();
        m_statusNoticeTemplate.clear();
    });
    applySettings(true);
    // A start-up view that needed no change is shown with the window's own layout, which
    // becomes that view's when the user leaves it.
    if (!m_layoutView)
        m_layoutView = currentView();
    statusChanged(Template::StatusNotStarted);
    connect(qApp, SIGNAL(aboutToQuit()), this, SLOT(onAboutToQuit()));

    // The system manager's Quick Connect gets the program's dialog; an accepted dialog
    // connects as the window's own quick connect does, rather than only closing the manager.
    ReportSystemManager::setQuickConnectDialogFactory([this](QWidget *parent) {
        auto *dialog = new CVMainWindow::QuickConnectDialog(parent);
        connect(dialog, &QDialog::accepted, this, [this, dialog]() {
            m_systemHandler->systemConnect(dialog->address(), dialog->username(),
                                           dialog->password(), false, false, QString());
        });
        return dialog;
    });
}

ReportMainWindow::~ReportMainWindow()
{
    ReportSystemManager::setQuickConnectDialogFactory(nullptr);
    // The engine outlives this part of the window (it goes with the children): nothing it
    // says while it ends may reach the window, and it may not use the window's members.
    m_templateEngine->disconnect(this);
    m_templateEngine->pageFactory = nullptr;
    m_templateEngine->fallbackServer = nullptr;
    // Its tabs go with the children and report the changes of the current one on the way.
    if (MainWidget *host = editorHost())
        host->disconnect(this);
}

QAction *ReportMainWindow::addMenuAction(QMenu *menu, const QString &icon, const QString &text,
                                         const char *slot)
{
    QAction *action = icon.isEmpty() ? menu->addAction(text)
                                     : menu->addAction(cachedIcon(icon), text);
    if (slot)
        connect(action, SIGNAL(triggered()), this, slot);
    return action;
}

void ReportMainWindow::buildMenus()
{
    m_mainToolBar = addToolBar(tr("Main Toolbar"));
    m_mainToolBar->setObjectName(QStringLiteral("tools"));

    m_fileMenu = menuBar()->addMenu(tr("&File"));
    m_systemManagerAction = addMenuAction(m_fileMenu, QStringLiteral("server_earth.png"),
                                          tr("&System Manager"), SLOT(onSystemManager()));
    m_systemManagerAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    QAction *quickConnect = addMenuAction(m_fileMenu, QStringLiteral("flash.png"),
                                          tr("Quick &Connect"), SLOT(systemQuickConnect()));
    quickConnect->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    m_fileMenu->addSeparator();
    m_openLocalTemplateAction = addMenuAction(m_fileMenu, QStringLiteral("folder.png"),
                                              tr("Open Local Template"), SLOT(openTemplate()));
    m_openLocalTemplateAction->setShortcut(QKeySequence::Open);
    m_recentTemplatesAction = addMenuAction(m_fileMenu, QStringLiteral("folder.png"),
                                            tr("Recent Templates"), nullptr);
    m_recentTemplatesMenu = new QMenu(this);
    m_recentTemplatesAction->setMenu(m_recentTemplatesMenu);
    m_fileMenuAnchor = m_fileMenu->addSeparator();
    QAction *quit = addMenuAction(m_fileMenu, QStringLiteral("exit.png"), tr("&Quit"),
                                  SLOT(close()));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    m_mainToolBar->addAction(m_systemManagerAction);
    m_mainToolBar->addSeparator();
    m_mainToolBar->addAction(m_openLocalTemplateAction);

    m_editMenu = menuBar()->addMenu(tr("&Edit"));
    m_viewMenu = menuBar()->addMenu(tr("&View"));
    m_toolsMenu = menuBar()->addMenu(tr("&Tools"));
    m_helpMenu = menuBar()->addMenu(tr("&Help"));

    addMenuAction(m_helpMenu, QStringLiteral("about.png"), tr("&About"), SLOT(onAbout()));
    m_helpMenu->addSeparator();
    addMenuAction(m_helpMenu, QString(), tr("&Request Support"), SLOT(onRequestSupport()));
    m_helpMenu->addSeparator();

    m_editMenuAnchor = m_editMenu->addSeparator();
    m_preferencesAction = addMenuAction(m_editMenu, QString(), tr("Preferences..."),
                                        SLOT(showSettingsDialog()));

    m_runTemplateAction = addMenuAction(m_viewMenu, QStringLiteral("media_play.png"),
                                        tr("&Run template"), SLOT(reload()));
    m_runTemplateAction->setShortcut(QKeySequence::Refresh);
    m_mainToolBar->addAction(m_runTemplateAction);
    m_clearAndRunAction = addMenuAction(m_viewMenu, QString(), tr("Clear and run"),
                                        SLOT(cleanReload()));
    m_cancelProcessingAction = addMenuAction(m_viewMenu, QStringLiteral("media_stop_red.png"),
                                             tr("&Cancel processing"), nullptr);
    m_cancelProcessingAction->setEnabled(false);
    m_mainToolBar->addAction(m_cancelProcessingAction);

    m_exportPdfAction =
        new QAction(cachedIcon(QStringLiteral("document_chart.png")), tr("Export PDF"), this);
    m_mainToolBar->addAction(m_exportPdfAction);
}

void ReportMainWindow::buildCentralArea()
{
    auto *central = new QWidget(this);
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    m_splitter = new QSplitter(central);
    centralLayout->addWidget(m_splitter);
    setCentralWidget(central);

    auto *leftColumn = new QWidget(m_splitter);
    auto *leftLayout = new QVBoxLayout(leftColumn);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_sideBarStack = new QStackedLayout;
    leftLayout->addLayout(m_sideBarStack, 1);
    m_viewSelector = new ButtonSelector(leftColumn);
    leftLayout->addWidget(m_viewSelector);
    connect(m_viewSelector, SIGNAL(currentIndexChanged(int)), m_sideBarStack,
            SLOT(setCurrentIndex(int)));

    auto *viewArea = new QWidget(m_splitter);
    m_viewStack = new QStackedLayout(viewArea);
    m_viewStack->setContentsMargins(0, 0, 0, 0);
    m_splitter->addWidget(leftColumn);
    m_splitter->addWidget(viewArea);
    m_splitter->setStretchFactor(1, 1);
    connect(m_viewSelector, SIGNAL(currentIndexChanged(int)), m_viewStack,
            SLOT(setCurrentIndex(int)));
}

void ReportMainWindow::restoreLayout()
{
    QSettings settings;
    m_splitter->restoreState(settings.value(QLatin1String(splitterSizesKey)).toByteArray());
    if (!restoreGeometry(settings.value(QLatin1String(geometryKey)).toByteArray()))
        resize(1000, 700);
    restoreState(settings.value(QLatin1String(stateKey)).toByteArray(), 0);
}

void ReportMainWindow::buildViews()
{
    m_templateView = new TemplateView(this);
    addView(m_templateView);
    connect(m_templateView->fileView(), SIGNAL(runTemplate(QUrl)), this,
            SLOT(processTemplate(QUrl)));
    connect(m_templateView->fileView(), SIGNAL(editTemplate(QUrl)), this,
            SLOT(editTemplate(QUrl)));

    m_editorView = new EditorView(this);
    addView(m_editorView);
    connect(m_templateEngine, &Template::preprocessed, m_editorView,
            &EditorView::setPreprocessorContent);

    m_executionView = new ExecutionView(m_taskModel, this);
    ExecutionSideBar *executionSideBar = m_executionView->executionSideBar();
    MainWidget *host = editorHost();
    connect(host, &MainWidget::documentsChanged, executionSideBar,
            &ExecutionSideBar::documentsChanged);
    addView(m_executionView);
    connect(m_templateEngine, &Template::statusChanged, executionSideBar,
            &ExecutionSideBar::statusChanged);
    connect(executionSideBar, SIGNAL(run(QUrl)), this, SLOT(processTemplate(QUrl)));
    connect(executionSideBar, SIGNAL(edit(QUrl)), this, SLOT(editTemplate(QUrl)));
    connect(executionSideBar, SIGNAL(close(QUrl)), m_editorView, SLOT(editorClose(QUrl)));
    connect(executionSideBar, SIGNAL(templateSelectionChanged(QUrl)), this,
            SLOT(templateSelectionChanged()));
    connect(host, &MainWidget::selectTemplate, executionSideBar,
            &ExecutionSideBar::setSelectedTemplate);
    // Without a template chosen in the execution view the run action names the current tab,
    // which changes after the list of documents did (a new tab is made current afterwards).
    connect(host, &MainWidget::currentTabChanged, this,
            &ReportMainWindow::templateSelectionChanged);

    m_dataSetView = new DataSetView(this, m_templateEngine);
    addView(m_dataSetView);
    connect(m_viewSelector, SIGNAL(currentIndexChanged(int)), this,
            SLOT(updateViewActions(int)));
    connect(m_templateEngine, &Template::finishedLoading, this,
            &ReportMainWindow::onTemplateProcessingDone);

    m_reportView = new ReportView(this, m_templateEngine);
    addView(m_reportView);
    connect(m_reportView, SIGNAL(itemActivated(QSourceLocation)), this,
            SLOT(onReportItemActivated(QSourceLocation)));
    connect(m_templateEngine, &Template::statusChanged, m_reportView, &ReportView::statusChanged);
    connect(m_exportPdfAction, SIGNAL(triggered()), m_reportView, SLOT(savePDF()));
    connect(m_executionView, SIGNAL(exportPDF()), m_reportView, SLOT(savePDF()));
    connect(m_templateEngine, &Template::statusChanged, this, &ReportMainWindow::statusChanged);
}

EditorParts *ReportMainWindow::editorParts()
{
    return m_editorParts.get();
}

MainWidget *ReportMainWindow::editorHost() const
{
    return m_editorView ? ShellEditorParts::mainWidget(m_editorView->editorHost()) : nullptr;
}

void ReportMainWindow::addView(View *view)
{
    m_viewSelector->addButton(view->icon(), view->name());
    m_sideBarStack->addWidget(view->sideBar());
    m_viewStack->addWidget(view->widget());
    m_views.append(view);
}

View *ReportMainWindow::currentView() const
{
    const int index = m_viewSelector->currentIndex();
    return index >= 0 && index < m_views.size() ? m_views.at(index) : nullptr;
}

int ReportMainWindow::currentViewIndex() const
{
    return m_viewSelector->currentIndex();
}

void ReportMainWindow::showView(int index)
{
    if (index >= 0 && index <= 3)
        m_viewSelector->setCurrentIndex(index);
}

void ReportMainWindow::removeViewActions()
{
    const struct {
        QWidget *target;
        QList<QAction *> *actions;
    } lists[] = { { m_fileMenu, &m_viewFileMenuActions },
                  { m_editMenu, &m_viewEditMenuActions },
                  { m_toolsMenu, &m_viewToolsMenuActions },
                  { m_viewMenu, &m_viewViewMenuActions },
                  { m_mainToolBar, &m_viewToolBarActions } };
    for (const auto &list : lists) {
        for (QAction *action : qAsConst(*list.actions))
            list.target->removeAction(action);
        // The separator in front was the window's own.
        if (!list.actions->isEmpty())
            delete list.actions->first();
        list.actions->clear();
    }
    for (QMenu *menu : qAsConst(m_viewMenus))
        menuBar()->removeAction(menu->menuAction());
    m_viewMenus.clear();
}

QList<QAction *> ReportMainWindow::insertViewActions(QWidget *target, QAction *anchor,
                                                     const QList<QAction *> &actions)
{
    if (actions.isEmpty())
        return actions;
    auto *separator = new QAction(target);
    separator->setSeparator(true);
    target->insertAction(anchor, separator);
    target->insertActions(anchor, actions);
    return QList<QAction *>() << separator << actions;
}

void ReportMainWindow::saveViewLayout(View *view)
{
    if (!view)
        return;
    QSettings settings;
    settings.beginGroup(view->name());
    settings.setValue(QLatin1String(viewStateKey), saveState(0));
    settings.endGroup();
}

void ReportMainWindow::updateViewActions(int index)
{
    View *view = m_views.value(index);
    // The layout in the window is the one of the view being left: it is kept under that
    // view's name, so that each view comes back with its own.
    if (view && view != m_layoutView)
        saveViewLayout(m_layoutView);
    removeViewActions();
    if (!view)
        return;

    m_viewToolBarActions = insertViewActions(m_mainToolBar, nullptr, view->toolBarActions());
    m_viewFileMenuActions = insertViewActions(m_fileMenu, m_fileMenuAnchor, view->fileMenuActions());
    m_viewEditMenuActions = insertViewActions(m_editMenu, m_editMenuAnchor, view->editMenuActions());
    m_viewToolsMenuActions = insertViewActions(m_toolsMenu, nullptr, view->toolsMenuActions());
    m_viewViewMenuActions = insertViewActions(m_viewMenu, nullptr, view->viewMenuActions());
    m_viewMenus = view->menus();
    for (QMenu *menu : qAsConst(m_viewMenus))
        menuBar()->insertMenu(m_helpMenu->menuAction(), menu);

    setUpdatesEnabled(false);
    if (View *shown = currentView()) {
        QSettings settings;
        settings.beginGroup(shown->name());
        restoreState(settings.value(QLatin1String(viewStateKey)).toByteArray(), 0);
        settings.endGroup();
        m_layoutView = shown;
    }
    setUpdatesEnabled(true);
}

void ReportMainWindow::applySettings(bool startup)
{
    QSettings settings;
    const QString startupView =
        settings.value(QLatin1String(startupViewSettingsKey), QStringLiteral("Editor")).toString();
    if (startup)
        m_viewSelector->setCurrentIndex(startupViewNames().indexOf(startupView));
    m_autoSwitchReportTab =
        settings.value(QLatin1String(autoSwitchReportTabSettingsKey), true).toBool();
    m_autoSwitchExecuteTab =
        settings.value(QLatin1String(autoSwitchExecuteTabSettingsKey), false).toBool();
    for (View *view : qAsConst(m_views))
        view->loadSettings(false);
}

void ReportMainWindow::onSettingsChanged()
{
    shellLog(QStringLiteral("Manually reloading settings."), Log::Debug);
    applySettings(false);
}

void ReportMainWindow::showSettingsDialog()
{
    if (!m_settingsDialog) {
        m_settingsDialog = new ReportSettingsDialog(this);
        connect(m_settingsDialog, SIGNAL(accepted()), this, SLOT(onSettingsChanged()));
    }
    m_settingsDialog->show();
}

void ReportMainWindow::newTemplateBuffer()
{
    if (m_exportMode == NoExport)
        m_editorView->editorNew();
}

void ReportMainWindow::closeEvent(QCloseEvent *event)
{
    if (m_exportMode == NoExport) {
        for (View *view : qAsConst(m_views)) {
            if (!view->confirmClose()) {
                event->ignore();
                return;
            }
        }
    }
    m_systemHandler->disconnectAll();
    // Closing leaves the shown view too.
    saveViewLayout(m_layoutView);
    QSettings settings;
    settings.setValue(QStringLiteral("%1/%2").arg(QLatin1String(reportsSettingsGroup),
                                                  QLatin1String(viewStateKey)),
                      saveState(0));
    settings.setValue(QLatin1String(splitterSizesKey), m_splitter->saveState());
    settings.setValue(QLatin1String(geometryKey), saveGeometry());
    settings.setValue(QLatin1String(stateKey), saveState(0));
    QMainWindow::closeEvent(event);
}

void ReportMainWindow::onAboutToQuit()
{
    m_recentTemplates->save();
    for (View *view : qAsConst(m_views))
        view->aboutToQuit();
}

} // namespace CVReportView
