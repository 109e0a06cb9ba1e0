/*
 * Reads and edits the template location tree through item-model calls alone, finding rows by
 * ItemTypeRole, UrlRole and display name. Lookups run from the top-level rows down: groupIndex
 * finds the ServerRoot row, and systemIndex finds a system below it by the host of its URL. Adding
 * a system, setting its credentials or connection state, and removing it all start from those
 * lookups. addSystem builds a system row and its two directory rows in steps, and the model may
 * refuse any of them.
 */
#include "templatelocation.h"

#include "templateurl.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QUrlQuery>
#include <QtGlobal>

namespace CVReportView {

namespace TemplateLocation {

ItemType itemType(const QModelIndex &index)
{
    const uint type = index.data(ItemTypeRole).toUInt();
    // A missing role converts to 0 and so reads as NoType, as does any value above
    // ServerDirectory.
    return type <= ServerDirectory ? ItemType(type) : NoType;
}

QModelIndex groupIndex(const QAbstractItemModel *model, ItemType type)
{
    // Only top-level rows in column 0 are checked, and the first row of the type wins.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (itemType(index) == type)
            return index;
    }
    return QModelIndex();
}

QModelIndex find(const QAbstractItemModel *model, const QString &name, const QModelIndex &start,
                 int depth)
{
    if (depth == 0 || depth < -1)
        return QModelIndex();
    QList<QModelIndex> level{ start };
    // current counts the levels searched: a depth of 1 looks only at start's children, and 2 also
    // looks at their children. Each level is checked fully before the next, so the shallowest
    // match wins, and within a level the first one in row order.
    for (int current = 1; !level.isEmpty(); ++current) {
        QList<QModelIndex> below;
        for (const QModelIndex &parent : qAsConst(level)) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex child = model->index(row, 0, parent);
                if (child.data(Qt::DisplayRole).toString() == name)
                    return child;
                below << child;
            }
        }
        if (depth != -1 && current >= depth)
            break;
        level = below;
    }
    return QModelIndex();
}

QModelIndex systemIndex(const QAbstractItemModel *model, const QString &address)
{
    const QModelIndex remote = groupIndex(model, ServerRoot);
    if (!remote.isValid())
        return QModelIndex();
    for (int row = 0; row < model->rowCount(remote); ++row) {
        const QModelIndex system = model->index(row, 0, remote);
        // The host must match exactly; when two systems share a host, the first row is used.
        if (system.data(UrlRole).toUrl().host() == address)
            return system;
    }
    return QModelIndex();
}

QModelIndex addSystem(QAbstractItemModel *model, const QUrl &systemUrl)
{
    if (systemUrl.host().isEmpty())
        return QModelIndex();
    // A system URL carrying the name query item is shown under that name; one without it is shown
    // under its host.
    QString name = QUrlQuery(systemUrl).queryItemValue(TemplateUrl::nameQueryItem(),
                                                       QUrl::FullyDecoded);
    if (name.isEmpty())
        name = systemUrl.host();
    const QModelIndex remote = groupIndex(model, ServerRoot);
    if (!remote.isValid())
        return QModelIndex();
    const int row = model->rowCount(remote);
    // The new system is appended after the existing ones.
    if (!model->insertRows(row, 1, remote))
        return QModelIndex();
    const QModelIndex system = model->index(row, 0, remote);
    model->setData(system, false, ConnectedRole);
    if (!model->setData(system, systemUrl, UrlRole)
        || !model->setData(system, name, Qt::DisplayRole)) {
        qWarning("TemplateFileModel::addSystem: Failed to set server data.");
        return QModelIndex();
    }
    if (!model->insertRows(0, 2, system)) {
        qWarning("TemplateFileModel::addSystem: Failed to insert rows.");
        return QModelIndex();
    }
    const struct {
        const char *title;
        QString path;
    } directories[] = {
        { QT_TRANSLATE_NOOP("TemplateFileModel", "Custom templates"),
          TemplateUrl::customDirectory() },
        { QT_TRANSLATE_NOOP("TemplateFileModel", "Stock templates"),
          TemplateUrl::stockDirectory() },
    };
    bool complete = true;
    for (int i = 0; i < 2; ++i) {
        const QUrl url = TemplateUrl::inSystem(systemUrl, directories[i].path);
        const QModelIndex directory = model->index(i, 0, system);
        // && stops at the first refused setData, so once one step fails, the remaining steps for
        // the directory rows are skipped.
        complete = complete
                   && model->setData(directory,
                                     QCoreApplication::translate("TemplateFileModel",
                                                                 directories[i].title),
                                     Qt::DisplayRole)
                   && model->setData(directory, url, UrlRole)
                   && model->setData(directory, false, ConnectedRole);
    }
    return complete ? system : QModelIndex();
}

bool setSystemConnected(QAbstractItemModel *model, const QString &address, bool connected)
{
    const QModelIndex system = systemIndex(model, address);
    return system.isValid() && model->setData(system, connected, ConnectedRole);
}

bool setSystemCredentials(QAbstractItemModel *model, const QString &address,
                          const QUrl &credentialsUrl)
{
    const QModelIndex system = systemIndex(model, address);
    if (!system.isValid())
        return false;
    QUrl systemUrl = system.data(UrlRole).toUrl();
    // Only the user name and password are taken; the stored URL's host, port, path and query stay
    // as they are.
    systemUrl.setUserName(credentialsUrl.userName(QUrl::FullyEncoded), QUrl::TolerantMode);
    // The stored form (compressed, percent-encoded) as it stands.
    systemUrl.setPassword(credentialsUrl.password(QUrl::FullyEncoded), QUrl::TolerantMode);
    // Equal URLs leave nothing to change, and true is returned without touching the model.
    if (systemUrl == system.data(UrlRole).toUrl())
        return true;
    bool complete = model->setData(system, systemUrl, UrlRole);
    for (int row = 0; row < model->rowCount(system); ++row) {
        const QModelIndex directory = model->index(row, 0, system);
        // Each directory row is rebuilt from its own server directory and the new system URL, so
        // the new credentials reach it too.
        const QString name = TemplateUrl(directory.data(UrlRole).toUrl()).serverDirectory();
        // complete stands last, so every directory row is still updated after an earlier one was
        // refused.
        complete = model->setData(directory, TemplateUrl::inSystem(systemUrl, name), UrlRole)
                   && complete;
    }
    return complete;
}

bool removeSystem(QAbstractItemModel *model, const QString &address)
{
    const QModelIndex system = systemIndex(model, address);
    // Removing the system row takes its directory rows with it, since they are its children.
    return system.isValid() && model->removeRows(system.row(), 1, system.parent());
}

QList<QUrl> systemUrls(const QAbstractItemModel *model)
{
    QList<QUrl> urls;
    const QModelIndex remote = groupIndex(model, ServerRoot);
    // Without a ServerRoot row the list is empty.
    for (int row = 0; remote.isValid() && row < model->rowCount(remote); ++row)
        urls << model->index(row, 0, remote).data(UrlRole).toUrl();
    return urls;
}

} // namespace TemplateLocation

} // namespace CVReportView
