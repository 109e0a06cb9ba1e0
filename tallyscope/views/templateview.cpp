/*
 * Ties the system registry, the side-bar tree, the file view widget and a watcher on the local
 * templates folder into the Templates view. The side bar is made on the first call to locations(),
 * which also loads the remembered systems into the tree; every method that touches the tree goes
 * through it, so none depends on when the side bar was first asked for. A refresh in the tree
 * becomes listFiles requests on the system's server object. The registry reports each listing back
 * through fileListReceived, and it is shown only if it is for the directory the tree has selected.
 * Each registered server's status, transaction, commit and error signals are connected once in
 * onSystemAdded, keeping the tree rows and the host's error state in step.
 */
#include "templateview.h"

#include "cachedicon.h"
#include "fileviewwidget.h"
#include "settingskeys.h"
#include "systemhandler.h"
#include "templatepaths.h"
#include "templatesidebar.h"
#include "templateurl.h"
#include "viewhost.h"
#include "views_p.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QMessageBox>
#include <QSettings>

namespace CVReportView {

using namespace TemplateLocation;

namespace {

// Stock and Custom came with protocol 13.1; older servers have Bookmarks only.
bool hasStoreDirectories(const CVDBServer *server)
{
    // Worked values: 12.9 and 13.0 give false, 13.1 and 14.0 give true; the minor number counts
    // only when the major is exactly 13.
    const int major = server->serverMajorVersion();
    return major > 13 || (major == 13 && server->serverMinorVersion() > 0);
}

} // namespace

// The view is a QObject child of the main window widget, and the file view is parented to it as
// well.
TemplateView::TemplateView(ViewHost *host)
    : View(host->mainWindowWidget(), tr("Templates"), cachedIcon(QStringLiteral("scroll.png")))
    , host(host)
    , m_fileView(new FileViewWidget(host->mainWindowWidget()))
    , m_watcher(new QFileSystemWatcher(this))
{
    SystemHandler *systems = host->systemHandler();
    connect(systems, SIGNAL(systemAdded(QString)), this, SLOT(onSystemAdded(QString)));
    connect(systems, SIGNAL(systemRemoved(QString)), this, SLOT(onSystemRemoved(QString)));
    connect(systems, SIGNAL(fileListReceived(QUrl,QList<CVDBServerFile>)), this,
            SLOT(onServerListReceived(QUrl,QList<CVDBServerFile>)));
    connect(m_fileView, SIGNAL(refresh()), this, SLOT(onRefreshView()));
    connect(m_fileView, SIGNAL(removeTemplate(QUrl)), this, SLOT(onRemoveTemplate(QUrl)));
    // Only the first search path is watched, and only if that folder exists when the view is
    // built.
    const QString local = templateSearchPaths(TemplateUrl()).value(0);
    if (QFile::exists(local))
        m_watcher->addPath(local);
    connect(m_watcher, SIGNAL(directoryChanged(QString)), this,
            SLOT(onLocalDirChanged(QString)));
}

SideBar *TemplateView::sideBar()
{
    return locations();
}

TemplateSideBar *TemplateView::locations()
{
    // Later calls return the same side bar, so its signals are connected and the saved systems
    // loaded just once.
    if (m_sideBar)
        return m_sideBar;
    SystemHandler *systems = host->systemHandler();
    m_sideBar = new TemplateSideBar(this, systems, host->editorParts(), host->mainWindowWidget());
    connect(m_sideBar, SIGNAL(refresh(QUrl)), this, SLOT(onRefresh(QUrl)));
    connect(m_sideBar, &TemplateSideBar::openSystemManager, this,
            [this]() { host->onSystemManager(); });
    connect(m_sideBar, &TemplateSideBar::openQuickConnect, this,
            [this]() { host->systemQuickConnect(); });
    connect(m_sideBar, SIGNAL(systemConnect(QUrl,bool)), systems,
            SLOT(systemConnect(QUrl,bool)));
    connect(m_sideBar, SIGNAL(systemReconnect(QString)), systems,
            SLOT(systemReconnect(QString)));
    connect(m_sideBar, SIGNAL(systemDisconnect(QString)), systems,
            SLOT(systemDisconnect(QString)));
    connect(m_sideBar,
            SIGNAL(itemSelected(QUrl,CVReportView::TemplateLocation::ItemType)), this,
            SLOT(onItemSelected(QUrl,CVReportView::TemplateLocation::ItemType)));
    // The saved list holds one URL string per system, parsed tolerantly. Rows are added before any
    // server connects; onSystemAdded later finds such a row by name and marks it connected instead
    // of adding a second.
    const QStringList recent = QSettings().value(QLatin1String(recentSystemsSettingsKey))
                                   .toStringList();
    for (const QString &system : recent)
        addSystem(m_sideBar->model(), QUrl(system, QUrl::TolerantMode));
    return m_sideBar;
}

QWidget *TemplateView::widget()
{
    return m_fileView;
}

void TemplateView::aboutToQuit()
{
    QStringList systems;
    // Calling locations() here makes the side bar if it was never shown, so the saved list is read
    // back and written again unchanged.
    for (const QUrl &url : systemUrls(locations()->model()))
        systems << url.toString();
    QSettings().setValue(QLatin1String(recentSystemsSettingsKey), systems);
}

void TemplateView::listServerContents(const QString &system)
{
    CVDBServer *server = host->systemHandler()->server(system);
    if (!server)
        return;
    // Directories come first, then Bookmarks, then Stock and Custom, the last two only on servers
    // at 13.1 or later.
    server->listDirectories();
    server->listFiles(TemplateUrl::bookmarksDirectory());
    if (hasStoreDirectories(server)) {
        server->listFiles(TemplateUrl::stockDirectory());
        server->listFiles(TemplateUrl::customDirectory());
    }
    // A run that waited for this system's file store is started once its listings have been
    // requested.
    host->processNextAction();
}

void TemplateView::onRefresh(const QUrl &url)
{
    viewsLog(QStringLiteral("Refreshing directory: %1").arg(shownUrl(url)), Log::Debug);
    CVDBServer *server = host->systemHandler()->server(url.host());
    // Any URL whose host the registry does not know falls back to the local listing.
    if (!server) {
        m_fileView->showLocalTemplates();
        return;
    }
    const QString directory = TemplateUrl(url).serverDirectory();
    const bool storeDirectory = directory == TemplateUrl::stockDirectory()
                                || directory == TemplateUrl::customDirectory();
    // On an older server a Stock or Custom request becomes a Bookmarks listing: a 13.0 server
    // asked for Custom lists Bookmarks only.
    if (!hasStoreDirectories(server) && storeDirectory) {
        server->listFiles(TemplateUrl::bookmarksDirectory());
        return;
    }
    // On newer servers Custom also lists Bookmarks, first, before the directory itself.
    if (directory == TemplateUrl::customDirectory())
        server->listFiles(TemplateUrl::bookmarksDirectory());
    server->listFiles(directory);
}

void TemplateView::onItemSelected(const QUrl &url, ItemType type)
{
    switch (type) {
    case ServerDirectory: {
        CVDBServer *server = host->systemHandler()->server(url.host());
        if (!server)
            return;
        // The directory id depends on the server's version, so the same URL can map to different
        // ids on different servers.
        const int id = TemplateUrl(url).directoryId(server->serverMajorVersion(),
                                                    server->serverMinorVersion());
        // The server's cached listing is shown at once, without a new request; an updated listing
        // arrives later through onServerListReceived.
        m_fileView->showServerFiles(url, server->fileListing(uint(id)), false);
        break;
    }
    case LocalDirectory:
        m_fileView->showLocalTemplates();
        break;
    // System rows, group rows and any other type empty the file view.
    default:
        m_fileView->clear();
        break;
    }
}

void TemplateView::onRefreshView()
{
    // This shows the current row's listing again from what the server holds; it asks the server
    // for nothing.
    const QUrl url = locations()->currentUrl();
    viewsLog(QStringLiteral("Refreshing current directory: %1").arg(shownUrl(url)), Log::Debug);
    onItemSelected(url, locations()->currentItemType());
}

void TemplateView::onServerListReceived(const QUrl &url, const QList<CVDBServerFile> &files)
{
    const QUrl current = locations()->currentUrl();
    // Only host and path are compared, so a listing for a directory that is not selected is
    // dropped here and shown later from the server's cache when selected.
    if (url.host() != current.host() || url.path() != current.path())
        return;
    viewsLog(QStringLiteral("CVDB server update for current view: %1").arg(shownUrl(url)),
             Log::Debug);
    m_fileView->showServerFiles(url, files, false);
}

void TemplateView::onDataCommited(const QString &system, const QString &text)
{
    viewsLog(QStringLiteral("Server %1: Data committed: %2").arg(system, text), Log::Debug);
    listServerContents(system);
}

void TemplateView::onLocalDirChanged(const QString &path)
{
    // Changes to the folder are ignored unless the local row is the one selected.
    if (locations()->currentItemType() != LocalDirectory)
        return;
    viewsLog(QStringLiteral("Change detected, reloading contents of directory: %1").arg(path),
             Log::Debug);
    m_fileView->showLocalTemplates();
}

void TemplateView::onRemoveTemplate(const QUrl &url)
{
    QMessageBox confirm;
    confirm.setText(tr("Are you sure you want to permanently remove the template?"));
    confirm.setDetailedText(tr("Template to remove: %1").arg(shownUrl(url)));
    confirm.setWindowTitle(tr("%1 - Confirm file removal").arg(viewsProductWord));
    confirm.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    // Cancel is the default, so pressing Enter does not delete.
    confirm.setDefaultButton(QMessageBox::Cancel);
    confirm.setIcon(QMessageBox::Question);
    if (confirm.exec() != QMessageBox::Ok)
        return;
    if (TemplateUrl(url).isRemote()) {
        // Remote removal is only requested; if the registry has no server for the host, nothing
        // happens and no message is shown.
        if (CVDBServer *server = host->systemHandler()->server(url.host()))
            server->removeFile(url, tr("Deleted from Tallyscope."));
        return;
    }
    // The local file's path is the URL's path.
    QFile file(url.path());
    if (file.remove()) {
        viewsLog(QStringLiteral("Removed local file %1.").arg(shownUrl(url)), Log::Debug);
        return;
    }
    viewsLog(QStringLiteral("Unable to remove local file %1: %2")
                 .arg(url.path(), file.errorString()),
             Log::Error);
    QMessageBox failure;
    failure.setText(tr("Unable to remove local file: %1").arg(url.path()));
    failure.setIcon(QMessageBox::Warning);
    failure.setStandardButtons(QMessageBox::Ok);
    failure.setDefaultButton(QMessageBox::Ok);
    failure.setDetailedText(tr("File: %1").arg(url.path()));
    failure.setWindowTitle(tr("%1 - Local file removal error").arg(viewsProductWord));
    failure.exec();
}

void TemplateView::onSystemAdded(const QString &system)
{
    CVDBServer *server = host->systemHandler()->server(system);
    if (!server) {
        viewsLog(QStringLiteral("onSystemAdded: Could not locate server: %1").arg(system),
                 Log::Error);
        return;
    }
    QAbstractItemModel *model = locations()->model();
    // A row already in the tree, such as one from the saved list, is marked connected; otherwise a
    // new row is added from the server's URL.
    if (systemIndex(model, system).isValid())
        setSystemConnected(model, system, true);
    else
        addSystem(model, server->url());
    // UniqueConnection keeps a second systemAdded for the same server from connecting these again,
    // which would double every listing and log line.
    connect(server, SIGNAL(statusChanged(QString,CVDBServer::ServerStatus,QString)), this,
            SLOT(onCVDBServerStatusChanged(QString,CVDBServer::ServerStatus,QString)),
            Qt::UniqueConnection);
    // Each transaction the server opens relists its whole store.
    connect(server, SIGNAL(transactionBegun(QString)), this, SLOT(listServerContents(QString)),
            Qt::UniqueConnection);
    connect(server, SIGNAL(dataCommited(QString,QString)), this,
            SLOT(onDataCommited(QString,QString)), Qt::UniqueConnection);
    connect(server, SIGNAL(error(QString,cvdb_api_msg_cid_t,QString)), this,
            SLOT(onCVDBServerError(QString,cvdb_api_msg_cid_t,QString)), Qt::UniqueConnection);
    connect(server, SIGNAL(criticalError(QString,cvdb_api_msg_cid_t,QString)), this,
            SLOT(onCVDBServerCriticalError(QString,cvdb_api_msg_cid_t,QString)),
            Qt::UniqueConnection);
}

void TemplateView::onSystemRemoved(const QString &system)
{
    // removeSystem returns false when no row has that name.
    if (!removeSystem(locations()->model(), system))
        viewsLog(QStringLiteral("onSystemAdded: Could not remove server: %1").arg(system),
                 Log::Error);
}

void TemplateView::onCVDBServerStatusChanged(const QString &system,
                                             CVDBServer::ServerStatus status,
                                             const QString &text)
{
    viewsLog(QStringLiteral("CVDB Server %1: New status: %2").arg(system, text), Log::Debug);
    // Any status other than Connected marks the row disconnected.
    if (!setSystemConnected(locations()->model(), system, status == CVDBServer::Connected))
        viewsLog(QStringLiteral("CVDB Server %1: Unable to enable server in sidebar.")
                     .arg(system),
                 Log::Error);
    // The row may come from an attempt with other credentials (a wrong password): the ones
    // that logged in are those that Reconnect and the next start must use.
    const CVDBServer *server = host->systemHandler()->server(system);
    if (status == CVDBServer::Connected && server)
        setSystemCredentials(locations()->model(), system, server->url());
}

void TemplateView::onCVDBServerError(const QString &system, cvdb_api_msg_cid_t,
                                     const QString &text)
{
    viewsLog(QStringLiteral("Server %1: %2").arg(system, text), Log::Error);
    // Level 1 marks a plain error; the host keeps the level for a command-line export.
    host->setErrorState(1);
}

void TemplateView::onCVDBServerCriticalError(const QString &system, cvdb_api_msg_cid_t,
                                             const QString &text)
{
    // The row is marked disconnected before logging, so the tree reflects the failure even if the
    // log call blocks.
    setSystemConnected(locations()->model(), system, false);
    viewsLog(QStringLiteral("Server %1: %2").arg(system, text), Log::CriticalError);
    host->setErrorState(2);
}

} // namespace CVReportView
