#ifndef CVREPORTVIEW_TEMPLATEVIEW_H
#define CVREPORTVIEW_TEMPLATEVIEW_H

#include "cvdbserver.h"
#include "templatelocation.h"
#include "view.h"

#include <QList>
#include <QString>
#include <QUrl>

class QFileSystemWatcher;

namespace CVReportView {

class FileViewWidget;
class TemplateSideBar;
class ViewHost;

// The workspace view "Templates": the local templates folder and the file stores of the
// connected systems. It keeps a tree row per system in step with the registry and the
// connections, lists a system's store whenever it opens a transaction or reports a commit,
// shows the listing of the directory chosen in the tree, removes templates after asking, and
// remembers the systems of the tree under "RecentSystems".
class TemplateView : public View
{
    Q_OBJECT

public:
    explicit TemplateView(ViewHost *host);

    SideBar *sideBar() override;
    QWidget *widget() override;
    QString currentDocument() const override { return QString(); }
    bool isModified() const override { return false; }
    void aboutToQuit() override;
    using View::loadSettings;

    TemplateSideBar *templateSideBar() { return locations(); }
    FileViewWidget *fileView() const { return m_fileView; }

public slots:
    bool confirmClose() override { return true; }
    void loadSettings(bool) override {}
    void onSystemAdded(const QString &system);
    void onSystemRemoved(const QString &system);
    void onCVDBServerStatusChanged(const QString &system, CVDBServer::ServerStatus status,
                                   const QString &text);
    void onCVDBServerError(const QString &system, cvdb_api_msg_cid_t cid, const QString &text);
    void onCVDBServerCriticalError(const QString &system, cvdb_api_msg_cid_t cid,
                                   const QString &text);
    void onDataCommited(const QString &system, const QString &text);
    void onRefresh(const QUrl &url);
    void onRefreshView();
    void onRemoveTemplate(const QUrl &url);
    void onServerListReceived(const QUrl &url, const QList<CVDBServerFile> &files);
    void listServerContents(const QString &system);
    void onLocalDirChanged(const QString &path);
    void onItemSelected(const QUrl &url, CVReportView::TemplateLocation::ItemType type);

private:
    // The side bar, made on first use: it holds the tree of locations.
    TemplateSideBar *locations();

    ViewHost *const host;
    FileViewWidget *const m_fileView;
    TemplateSideBar *m_sideBar = nullptr;
    QFileSystemWatcher *const m_watcher;
};

} // namespace CVReportView

#endif
