#ifndef CVREPORTVIEW_TEMPLATELOCATION_H
#define CVREPORTVIEW_TEMPLATELOCATION_H

#include <QList>
#include <QMetaType>
#include <QModelIndex>
#include <QString>
#include <QUrl>

class QAbstractItemModel;

namespace CVReportView {

// The tree of template locations that the template browser shows (the template editor's
// TemplateFileModel), read and changed through the item-model interface alone:
//   row 0 "Local templates" (LocalDirectory), row 1 "Remote templates" (ServerRoot) with one
//   row per system (Server), each with the rows "Custom templates" and "Stock templates"
//   (ServerDirectory).
// Every row has a name (display role), a URL (UrlRole) and a connected flag (ConnectedRole:
// set on a row it reaches every row below; read, it is true only when every row above is
// set too). ItemTypeRole gives the row's kind.
namespace TemplateLocation {

enum ItemType { NoType = 0, LocalDirectory = 1, ServerRoot = 2, Server = 3, ServerDirectory = 4 };
enum Role { ConnectedRole = Qt::UserRole, ItemTypeRole = Qt::UserRole + 1, UrlRole = Qt::UserRole + 2 };

ItemType itemType(const QModelIndex &index);
// The top-level row of that kind (LocalDirectory or ServerRoot); invalid when there is none.
QModelIndex groupIndex(const QAbstractItemModel *model, ItemType type);
// Breadth first below start (the root when invalid) for a row named exactly name, at most
// depth levels down (-1: no limit); invalid for none, and for a depth of 0 or below -1.
QModelIndex find(const QAbstractItemModel *model, const QString &name, const QModelIndex &start,
                 int depth);
// The first system row whose URL host is the address.
QModelIndex systemIndex(const QAbstractItemModel *model, const QString &address);
// A row for the system URL, named by its "name" query item or its host, not connected, with
// its two directory rows; invalid when the URL has no host or the model refuses a step.
QModelIndex addSystem(QAbstractItemModel *model, const QUrl &systemUrl);
bool setSystemConnected(QAbstractItemModel *model, const QString &address, bool connected);
// Gives the system row of the address, and its directory rows, the user name and password of
// credentialsUrl (a connection's system URL); the row's name, flags and query stay.
bool setSystemCredentials(QAbstractItemModel *model, const QString &address,
                          const QUrl &credentialsUrl);
bool removeSystem(QAbstractItemModel *model, const QString &address);
// The URLs of the system rows, in row order.
QList<QUrl> systemUrls(const QAbstractItemModel *model);

} // namespace TemplateLocation

} // namespace CVReportView

Q_DECLARE_METATYPE(CVReportView::TemplateLocation::ItemType)

#endif
