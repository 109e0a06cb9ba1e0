#ifndef SYSTEMTREEITEM_H
#define SYSTEMTREEITEM_H

#include "cvlistviewitem.h"

#include <QtGlobal>

class QDomDocument;
class QDomElement;

namespace CVReportView {

class FolderItem;
class ReportSystemManager;
class SystemItem;

// What the folders and systems of the system manager's tree share: the owning dialog, the
// name, icon, rename and drag set-up every item gets, and the drag of an item as an element.
// Every item of that tree is one of these, so an item of it can be asked what it is.
class SystemTreeItem : public CVListViewItem
{
public:
    enum Kind { FolderKind, SystemKind };

    virtual Kind kind() const = 0;

    // For items of the systems tree only: the item as a folder or system, or null.
    static FolderItem *asFolder(CVListViewItem *item);
    static SystemItem *asSystem(CVListViewItem *item);

    // The number that names an item within this process (0 for none); only ever compared.
    static quint64 identity(const CVListViewItem *item);

    QMimeData *mimeData() override;
    // After a move the item has moved elsewhere: it goes, and the tree has changed.
    void dragFinished(Qt::DropAction action) override;

    // The dialog that owns the tree, not owned; may be null.
    ReportSystemManager *manager;

protected:
    SystemTreeItem(CVListView *view, ReportSystemManager *manager, const QString &name,
                   const char *iconName);
    SystemTreeItem(CVListViewItem *parent, ReportSystemManager *manager, const QString &name,
                   const char *iconName);

    // The element the drag data carries, with the in-process attributes.
    virtual QDomElement dragElement(QDomDocument &document) const = 0;
    void markTreeChanged();
    // Moves the view's selection off this item and its subtree. Called first thing by the
    // destructors of the concrete items, so that whoever follows the selection meets the
    // previous item whole.
    void releaseCurrent();

private:
    void present(const QString &name, const char *iconName);
};

} // namespace CVReportView

#endif
