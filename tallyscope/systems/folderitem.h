#ifndef FOLDERITEM_H
#define FOLDERITEM_H

#include "systemtreeitem.h"

#include <QDomElement>
#include <QString>

namespace CVReportView {

// A folder of the system manager's tree: holds folders and systems and takes drops of both.
// A move within the tree writes the dragged item as an element, reads it back below the
// target and deletes the dragged item.
class FolderItem : public SystemTreeItem
{
public:
    FolderItem(CVListView *view, ReportSystemManager *manager, const QString &name = QString());
    FolderItem(CVListViewItem *parent, ReportSystemManager *manager,
               const QString &name = QString());

    ~FolderItem() override;

    Kind kind() const override { return FolderKind; }

    // The "folder" element with everything below it, in stored child order. Without the
    // in-process attributes for files: they mean nothing outside this process.
    QDomElement toXmlElement(QDomDocument &document, bool leaveOutPrivate) const;

    // Reads a "system" element, or anything else as a folder with its child nodes, as a new
    // child under a name no child has yet. Names lose any "/", which the settings take for
    // a group separator. Returns the new item.
    CVListViewItem *addChildFromElement(const QDomElement &element);

    bool acceptDrop(const QMimeData *data) override;
    void dropped(QDropEvent *event) override;
    // The drop as it would be from that drag source (the view for a move inside the tree).
    void dropFrom(QDropEvent *event, const QObject *source);

protected:
    QDomElement dragElement(QDomDocument &document) const override;

private:
    CVListViewItem *addChild(const QDomElement &element, int depth);
    bool isSelfOrAncestor(quint64 identity) const;
};

} // namespace CVReportView

#endif
