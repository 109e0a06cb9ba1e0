#ifndef CVREPORTVIEW_TEMPLATESIDEBAR_H
#define CVREPORTVIEW_TEMPLATESIDEBAR_H

#include "sidebar.h"
#include "templatelocation.h"
#include "ui_templatesidebar.h"

#include <QString>
#include <QUrl>

class QAbstractItemModel;

namespace CVReportView {

class EditorParts;
class SystemHandler;

// The template browser's side bar: the tree of template locations. A click on a connected
// row asks the browser to show it; the context menu connects, reconnects, disconnects,
// removes or describes a system, refreshes a directory, or opens the system manager and the
// quick-connect dialog. Everything but the system description goes out as signals.
class TemplateSideBar : public SideBar, private Ui::TemplateSideBar
{
    Q_OBJECT

public:
    // The registry is read for the system description; the tree model comes from the parts.
    TemplateSideBar(View *view, SystemHandler *systems, EditorParts *parts, QWidget *parent);

    QUrl currentUrl() const;
    TemplateLocation::ItemType currentItemType() const;
    QAbstractItemModel *model() const { return m_model; }
    QTreeView *tree() const { return m_filestree; }

signals:
    void openSystemManager();
    void openQuickConnect();
    void systemConnect(const QUrl &url, bool useCompression);
    void systemDisconnect(const QString &address);
    void systemReconnect(const QString &address);
    void refresh(const QUrl &url);
    void itemSelected(const QUrl &url, CVReportView::TemplateLocation::ItemType type);

public slots:
    void onCustomContextRequested(const QPoint &pos);
    void onItemClicked(const QModelIndex &index);
    void showSystemInformation(const QString &system);

private:
    void information(const QString &title, const QString &text);

    SystemHandler *const systems;
    QAbstractItemModel *const m_model;
};

} // namespace CVReportView

#endif
