#include "systemtreeitem.h"

#include "cachedicon.h"
#include "cvlistview.h"
#include "folderitem.h"
#include "reportsystemmanager.h"
#include "systemitem.h"
#include "systemsxml_p.h"

#include <QDomDocument>
#include <QMimeData>

namespace CVReportView {

SystemTreeItem::SystemTreeItem(CVListView *view, ReportSystemManager *manager,
                               const QString &name, const char *iconName)
    : CVListViewItem(view, false)
    , manager(manager)
{
    present(name, iconName);
}

SystemTreeItem::SystemTreeItem(CVListViewItem *parent, ReportSystemManager *manager,
                               const QString &name, const char *iconName)
    : CVListViewItem(parent, false)
    , manager(manager)
{
    present(name, iconName);
}

void SystemTreeItem::present(const QString &name, const char *iconName)
{
    setText(0, name);
    setIcon(cachedIcon(QLatin1String(iconName)));
    setRenameEnabled(0, true);
    setDragEnabled(true);
}

FolderItem *SystemTreeItem::asFolder(CVListViewItem *item)
{
    SystemTreeItem *treeItem = static_cast<SystemTreeItem *>(item);
    return treeItem && treeItem->kind() == FolderKind ? static_cast<FolderItem *>(treeItem)
                                                      : nullptr;
}

SystemItem *SystemTreeItem::asSystem(CVListViewItem *item)
{
    SystemTreeItem *treeItem = static_cast<SystemTreeItem *>(item);
    return treeItem && treeItem->kind() == SystemKind ? static_cast<SystemItem *>(treeItem)
                                                      : nullptr;
}

quint64 SystemTreeItem::identity(const CVListViewItem *item)
{
    return quint64(reinterpret_cast<quintptr>(item));
}

void SystemTreeItem::releaseCurrent()
{
    CVListView *view = listView();
    if (!view)
        return;
    for (CVListViewItem *item = view->currentItem(); item; item = item->parent()) {
        if (item == this) {
            view->setCurrentItem(nullptr);
            return;
        }
    }
}

void SystemTreeItem::markTreeChanged()
{
    if (manager)
        manager->setUnsaved(true);
}

QMimeData *SystemTreeItem::mimeData()
{
    QDomDocument document(QLatin1String(SystemsXml::fragmentDocType));
    document.appendChild(dragElement(document));
    QMimeData *data = new QMimeData;
    data->setData(QLatin1String(SystemsXml::mimeType), document.toString(1).toUtf8());
    return data;
}

void SystemTreeItem::dragFinished(Qt::DropAction action)
{
    if (action != Qt::MoveAction)
        return;
    markTreeChanged();
    delete this;
}

} // namespace CVReportView
