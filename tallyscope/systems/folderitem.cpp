#include "folderitem.h"

#include "cvlistview.h"
#include "systemitem.h"
#include "systemnames_p.h"
#include "systemsxml_p.h"

#include <QDomDocument>
#include <QDropEvent>
#include <QMimeData>

namespace CVReportView {

namespace {

bool isTrue(const QDomElement &element, const QString &attribute)
{
    return element.attribute(attribute).toInt() != 0;
}

} // namespace

FolderItem::FolderItem(CVListView *view, ReportSystemManager *manager, const QString &name)
    : SystemTreeItem(view, manager, name, "folder.png")
{
}

FolderItem::FolderItem(CVListViewItem *parent, ReportSystemManager *manager,
                       const QString &name)
    : SystemTreeItem(parent, manager, name, "folder.png")
{
}

FolderItem::~FolderItem()
{
    releaseCurrent();
}

QDomElement FolderItem::toXmlElement(QDomDocument &document, bool leaveOutPrivate) const
{
    QDomElement element = document.createElement(QStringLiteral("folder"));
    element.setAttribute(QStringLiteral("name"), text(0));
    if (!leaveOutPrivate) {
        element.setAttribute(QStringLiteral("private"), identity(parent()));
        element.setAttribute(QStringLiteral("private2"), identity(this));
    }
    for (CVListViewItem *child = firstChildUnsorted(); child; child = child->nextSibling()) {
        if (SystemItem *system = asSystem(child))
            element.appendChild(system->toXmlElement(document));
        else if (FolderItem *folder = asFolder(child))
            element.appendChild(folder->toXmlElement(document, leaveOutPrivate));
    }
    return element;
}

QDomElement FolderItem::dragElement(QDomDocument &document) const
{
    return toXmlElement(document, false);
}

CVListViewItem *FolderItem::addChildFromElement(const QDomElement &element)
{
    return addChild(element, 1);
}

CVListViewItem *FolderItem::addChild(const QDomElement &element, int depth)
{
    if (depth > SystemsXml::maxDepth)
        return nullptr;
    const auto taken = [this](const QString &candidate) {
        return SystemNames::childHasName(listView(), this, candidate);
    };
    const QString name =
            SystemNames::unique(SystemsXml::nameOf(element), QStringLiteral("%1 (%2)"), 2, taken);

    if (element.tagName() == QLatin1String("system")) {
        SystemItem *system = new SystemItem(this, manager, name);
        system->address = element.attribute(QStringLiteral("address"));
        system->username = element.attribute(QStringLiteral("username"));
        system->password = element.attribute(QStringLiteral("password"));
        system->defaultview = element.attribute(QStringLiteral("defaultview"));
        system->autoconnect = isTrue(element, QStringLiteral("autoconnect"));
        system->usecompression = isTrue(element, QStringLiteral("usecompression"));
        system->differentpasswords = isTrue(element, QStringLiteral("differentpasswords"));
        system->useproxy = isTrue(element, QStringLiteral("useproxy"));
        system->syncedsystems = element.attribute(QStringLiteral("syncedsystems"))
                                        .split(QLatin1Char(','), Qt::SkipEmptyParts);
        return system;
    }

    FolderItem *folder = new FolderItem(this, manager, name);
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling())
        folder->addChild(node.toElement(), depth + 1);
    return folder;
}

bool FolderItem::acceptDrop(const QMimeData *data)
{
    return data && data->hasFormat(QLatin1String(SystemsXml::mimeType));
}

bool FolderItem::isSelfOrAncestor(quint64 id) const
{
    for (const CVListViewItem *item = this; item; item = item->parent()) {
        if (identity(item) == id)
            return true;
    }
    return false;
}

void FolderItem::dropped(QDropEvent *event)
{
    dropFrom(event, event->source());
}

void FolderItem::dropFrom(QDropEvent *event, const QObject *source)
{
    QDomDocument document;
    const QDomElement element = SystemsXml::droppedElement(event->mimeData(), &document);
    if (element.isNull()) {
        event->ignore();
        return;
    }
    if (source == listView()) {
        // Already here, or a folder dropped onto itself or into its own subtree, which the
        // end of the move would delete together with the copy.
        if (element.attribute(QStringLiteral("private")).toULongLong() == identity(this)
            || isSelfOrAncestor(element.attribute(QStringLiteral("private2")).toULongLong())) {
            event->ignore();
            return;
        }
        event->setDropAction(Qt::MoveAction);
    }
    addChildFromElement(element);
    setOpen(true);
    markTreeChanged();
    event->accept();
}

} // namespace CVReportView
