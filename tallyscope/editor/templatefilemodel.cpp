#include "templatefilemodel.h"

#include "cachedicon.h"
#include "templateurl.h"

#include <QDebug>
#include <functional>
#include <QFileInfo>
#include <QTextStream>
#include <QUrlQuery>

namespace CVReportView {

namespace {

// The directory rows' locations. A path without the leading "/" would make a URL with a host
// invalid (and its text empty).
QUrl directoryUrl(const QUrl &systemUrl, const QString &directory)
{
    QUrl url(systemUrl);
    url.setPath(QLatin1Char('/') + directory);
    return url;
}

} // namespace

TemplateFileModel::TemplateFileModel(QObject *parent)
    : QAbstractItemModel(parent), root(new TemplateFileItem)
{
    root->name = QStringLiteral("Root");
    QModelIndex group = appendRow(QModelIndex());
    setData(group, localTemplatesTitle(), Qt::DisplayRole);
    localGroup = itemFor(group);
    group = appendRow(QModelIndex());
    setData(group, remoteTemplatesTitle(), Qt::DisplayRole);
    remoteGroup = itemFor(group);
    qRegisterMetaType<TemplateFileItem::ItemType>("TemplateFileItem::ItemType");
}

TemplateFileModel::~TemplateFileModel()
{
    delete root;
}

TemplateFileItem *TemplateFileModel::itemFor(const QModelIndex &index) const
{
    if (!index.isValid())
        return root;
    return static_cast<TemplateFileItem *>(index.internalPointer());
}

QModelIndex TemplateFileModel::indexFor(TemplateFileItem *item) const
{
    if (!item || item == root)
        return QModelIndex();
    return createIndex(item->row(), 0, item);
}

QModelIndex TemplateFileModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    TemplateFileItem *child = itemFor(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex TemplateFileModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    TemplateFileItem *parentItem = itemFor(index)->parent();
    if (!parentItem || parentItem == root)
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem);
}

int TemplateFileModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return itemFor(parent)->childCount();
}

int TemplateFileModel::columnCount(const QModelIndex &) const
{
    return 1;
}

TemplateFileItem::ItemType TemplateFileModel::typeOf(const TemplateFileItem *item) const
{
    if (item == localGroup)
        return TemplateFileItem::LocalDirectory;
    if (item == remoteGroup)
        return TemplateFileItem::ServerRoot;
    const TemplateFileItem *parentItem = item->parent();
    if (!parentItem)
        return TemplateFileItem::NoType;
    if (parentItem == remoteGroup)
        return TemplateFileItem::Server;
    if (parentItem->parent() == remoteGroup)
        return TemplateFileItem::ServerDirectory;
    return TemplateFileItem::NoType;
}

TemplateFileItem::ItemType TemplateFileModel::itemType(const QModelIndex &index) const
{
    return typeOf(itemFor(index));
}

bool TemplateFileModel::readsConnected(const TemplateFileItem *item) const
{
    for (; item; item = item->parent()) {
        if (!item->connected)
            return false;
    }
    return true;
}

QVariant TemplateFileModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const TemplateFileItem *item = itemFor(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return item->name;
    case Qt::DecorationRole:
        switch (typeOf(item)) {
        case TemplateFileItem::Server:
            return cachedIcon(QStringLiteral("server_earth.png"));
        case TemplateFileItem::LocalDirectory:
        case TemplateFileItem::ServerRoot:
        case TemplateFileItem::ServerDirectory:
            return cachedIcon(QStringLiteral("folder.png"));
        default:
            return QVariant();
        }
    case Qt::ToolTipRole: {
        // Never the user name or the password.
        QUrl shown;
        shown.setScheme(item->url.scheme());
        shown.setHost(item->url.host());
        shown.setPath(item->url.path());
        return shown.toString();
    }
    case ConnectedRole:
        return readsConnected(item);
    case ItemTypeRole:
        return uint(typeOf(item));
    case UrlRole:
        return item->url;
    default:
        return QVariant();
    }
}

bool TemplateFileModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid()) {
        qWarning("Warning: Invalid index supplied to TemplateFileModel::setData ().");
        return false;
    }
    TemplateFileItem *item = itemFor(index);
    bool done = true;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        item->name = value.toString();
        break;
    case ConnectedRole:
        item->connected = value.toBool();
        for (int row = 0; row < item->childCount(); ++row)
            setData(this->index(row, 0, index), value, ConnectedRole);
        break;
    case UrlRole:
        item->url = value.toUrl();
        break;
    default:
        done = false;
        break;
    }
    emit dataChanged(index, index);
    return done;
}

QVariant TemplateFileModel::headerData(int, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return tr("Templates");
    return QVariant();
}

Qt::ItemFlags TemplateFileModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const TemplateFileItem *item = itemFor(index);
    const Qt::ItemFlags enabled = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    switch (typeOf(item)) {
    case TemplateFileItem::Server:
        return item->connected ? enabled : Qt::ItemIsSelectable;
    case TemplateFileItem::ServerDirectory:
        return item->parent()->connected ? enabled : Qt::ItemIsSelectable;
    default:
        return enabled;
    }
}

bool TemplateFileModel::insertRows(int row, int count, const QModelIndex &parent)
{
    TemplateFileItem *parentItem = itemFor(parent);
    if (count <= 0 || row < 0 || row > parentItem->childCount())
        return false;
    beginInsertRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i)
        parentItem->insertChild(row, new TemplateFileItem(parentItem));
    endInsertRows();
    return true;
}

bool TemplateFileModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (!parent.isValid() || row < 0 || count <= 0)
        return false;
    TemplateFileItem *parentItem = itemFor(parent);
    if (row + count > parentItem->childCount())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i)
        delete parentItem->takeChild(row);
    endRemoveRows();
    return true;
}

void TemplateFileModel::sort(int column, Qt::SortOrder order)
{
    if (column != 0) {
        qWarning() << "TemplateFileModel: Attempting to sort by non-existant column:" << column;
        return;
    }
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    QList<TemplateFileItem *> items;
    for (const QModelIndex &index : before)
        items << itemFor(index);
    root->sortChildren(order);
    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i)
        after << createIndex(items.at(i)->row(), before.at(i).column(), items.at(i));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

QModelIndex TemplateFileModel::appendRow(const QModelIndex &parent)
{
    const int row = rowCount(parent);
    if (!insertRows(row, 1, parent))
        return QModelIndex();
    return index(row, 0, parent);
}

bool TemplateFileModel::removeItem(const QModelIndex &index)
{
    return removeRows(index.row(), 1, index.parent());
}

bool TemplateFileModel::setConnected(const QModelIndex &index, bool connected)
{
    return setData(index, connected, ConnectedRole);
}

bool TemplateFileModel::setItem(const QModelIndex &index, const QUrl &url, const QString &name)
{
    return setData(index, url, UrlRole) && setData(index, name, Qt::DisplayRole);
}

QModelIndex TemplateFileModel::find(const QString &name, const QModelIndex &parent,
                                    int depth) const
{
    if (depth == 0 || depth < -1)
        return QModelIndex();
    // Each level compares its direct children first, then searches their subtrees in order.
    std::function<QModelIndex(const QModelIndex &, int)> search =
            [&](const QModelIndex &node, int level) -> QModelIndex {
        const int rows = rowCount(node);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex child = index(row, 0, node);
            if (itemFor(child)->name == name)
                return child;
        }
        if (level < depth) {
            for (int row = 0; row < rows; ++row) {
                const QModelIndex found = search(index(row, 0, node), level + 1);
                if (found.isValid())
                    return found;
            }
        }
        return QModelIndex();
    };
    return search(parent, 1);
}

QModelIndex TemplateFileModel::systemIndex(const QString &system) const
{
    for (TemplateFileItem *item : qAsConst(remoteGroup->children)) {
        if (item->url.host() == system)
            return indexFor(item);
    }
    return QModelIndex();
}

QModelIndex TemplateFileModel::directoryIndex(const QModelIndex &systemIndex,
                                              const QString &directory) const
{
    if (!systemIndex.isValid())
        return QModelIndex();
    for (int row = 0; row < rowCount(systemIndex); ++row) {
        const QModelIndex child = index(row, 0, systemIndex);
        if (TemplateUrl(child.data(UrlRole).toUrl()).serverDirectory() == directory)
            return child;
    }
    return QModelIndex();
}

QModelIndex TemplateFileModel::indexForUrl(const QUrl &url) const
{
    QString system;
    QString directory;
    QString fileName;
    if (!TemplateUrl(url).splitServerUrl(&system, &directory, &fileName))
        return QModelIndex();
    QModelIndex deepest = systemIndex(system);
    if (!directory.isEmpty()) {
        deepest = directoryIndex(deepest, directory);
        if (!fileName.isEmpty())
            deepest = find(fileName, deepest, -1);
    }
    return deepest;
}

QModelIndex TemplateFileModel::addSystem(const QUrl &systemUrl)
{
    if (systemUrl.host().isEmpty())
        return QModelIndex();
    QString name = QUrlQuery(systemUrl).queryItemValue(TemplateUrl::nameQueryItem(),
                                                      QUrl::FullyDecoded);
    if (name.isEmpty())
        name = systemUrl.host();
    const QModelIndex remote = find(remoteTemplatesTitle(), QModelIndex(), 1);
    if (!remote.isValid())
        return QModelIndex();
    const QModelIndex system = appendRow(remote);
    if (!system.isValid())
        return QModelIndex();
    setConnected(system, false);
    if (!setItem(system, systemUrl, name)) {
        qWarning("TemplateFileModel::addSystem: Failed to set server data.");
        return QModelIndex();
    }
    if (!insertRows(0, 2, system)) {
        qWarning("TemplateFileModel::addSystem: Failed to insert rows.");
        return QModelIndex();
    }
    const QModelIndex custom = index(0, 0, system);
    const QModelIndex stock = index(1, 0, system);
    const bool done =
            setData(custom, customTemplatesTitle(), Qt::DisplayRole)
            && setData(custom, directoryUrl(systemUrl, TemplateUrl::customDirectory()), UrlRole)
            && setData(custom, false, ConnectedRole)
            && setData(stock, stockTemplatesTitle(), Qt::DisplayRole)
            && setData(stock, directoryUrl(systemUrl, TemplateUrl::stockDirectory()), UrlRole)
            && setData(stock, false, ConnectedRole);
    return done ? system : QModelIndex();
}

bool TemplateFileModel::removeSystem(const QString &system)
{
    const QModelIndex index = systemIndex(system);
    return index.isValid() && removeRows(index.row(), 1, index.parent());
}

bool TemplateFileModel::setSystemConnected(const QString &system, bool connected)
{
    const QModelIndex index = systemIndex(system);
    return index.isValid() && setConnected(index, connected);
}

QList<QUrl> TemplateFileModel::systemUrls() const
{
    QList<QUrl> urls;
    for (const TemplateFileItem *item : qAsConst(remoteGroup->children))
        urls << item->url;
    return urls;
}

bool TemplateFileModel::addLocalTemplates(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return false;
    const QModelIndex local = indexFor(localGroup);
    for (const QUrl &url : urls) {
        const QModelIndex row = appendRow(local);
        setItem(row, url, QFileInfo(url.path()).fileName());
    }
    sort(0, Qt::AscendingOrder);
    return true;
}

bool TemplateFileModel::clearLocalTemplates()
{
    const QModelIndex local = find(localTemplatesTitle(), QModelIndex(), -1);
    return removeRows(0, rowCount(local), local);
}

void TemplateFileModel::setLocalUrl(const QUrl &url)
{
    setData(indexFor(localGroup), url, UrlRole);
}

bool TemplateFileModel::clearDirectory(const QUrl &url)
{
    QString directory = TemplateUrl(url).serverDirectory();
    if (directory == TemplateUrl::bookmarksDirectory())
        directory = TemplateUrl::customDirectory();
    const QModelIndex directoryRow = directoryIndex(systemIndex(url.host()), directory);
    if (!directoryRow.isValid())
        return false;
    if (rowCount(directoryRow) == 0)
        return true;
    return removeRows(0, rowCount(directoryRow), directoryRow);
}

QString TemplateFileModel::describe(const QModelIndex &index) const
{
    return QStringLiteral("Item: %1, children: %2, type: %3, value: %4")
            // A dump may end up in a log: the system's password stays out.
            .arg(index.data().toString(), QString::number(rowCount(index)),
                 TemplateFileItem::typeName(itemType(index)),
                 index.data(UrlRole).toUrl().toString(QUrl::RemovePassword));
}

void TemplateFileModel::dump(QTextStream &stream, const QModelIndex &index, int level) const
{
    stream << QString(2 * level, QLatin1Char(' ')) << describe(index) << '\n';
    for (int row = 0; row < rowCount(index); ++row)
        dump(stream, this->index(row, 0, index), level + 1);
}

void TemplateFileModel::dumpItems(QTextStream &stream, const TemplateFileItem *item,
                                  int level) const
{
    stream << QString(2 * level, QLatin1Char(' ')) << "InternalItem: " << item->name
           << QStringLiteral(" (%1 children)").arg(item->childCount()) << '\n';
    for (const TemplateFileItem *child : item->children)
        dumpItems(stream, child, level + 1);
}

QString TemplateFileModel::localTemplatesTitle()
{
    return tr("Local templates");
}

QString TemplateFileModel::remoteTemplatesTitle()
{
    return tr("Remote templates");
}

QString TemplateFileModel::customTemplatesTitle()
{
    return tr("Custom templates");
}

QString TemplateFileModel::stockTemplatesTitle()
{
    return tr("Stock templates");
}

QString TemplateFileModel::templateFileFilter()
{
    return tr(".+\\.(rdx|xml)$");
}

} // namespace CVReportView
