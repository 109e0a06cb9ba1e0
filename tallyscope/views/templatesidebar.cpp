/*
 * Shows the template locations model in a tree and turns the user's clicks and context-menu
 * choices into signals for the view that owns the side bar. The model comes from the editor parts
 * and is only read here, apart from two edits: removing a disconnected system's row and emptying a
 * server directory's rows before it is listed again. Each row's URL, connection state and item
 * type drive what a click or a menu offers. Only the system description is built here, from the
 * registry's server object.
 */
#include "templatesidebar.h"

#include "cachedicon.h"
#include "cvdbserver.h"
#include "editorparts.h"
#include "systemhandler.h"
#include "templatepaths.h"
#include "views_p.h"

#include <QAbstractItemModel>
#include <QMenu>
#include <QMessageBox>

namespace CVReportView {

using namespace TemplateLocation;

TemplateSideBar::TemplateSideBar(View *view, SystemHandler *systems, EditorParts *parts,
                                 QWidget *parent)
    : SideBar(view, parent), systems(systems), m_model(parts->createTemplateFileModel(this))
{
    setupUi(this);
    m_filestree->setModel(m_model);
    connect(m_filestree, SIGNAL(clicked(QModelIndex)), this, SLOT(onItemClicked(QModelIndex)));
    connect(m_filestree, SIGNAL(customContextMenuRequested(QPoint)), this,
            SLOT(onCustomContextRequested(QPoint)));
    // The server group starts expanded so the system rows are visible without a click.
    m_filestree->expand(groupIndex(m_model, ServerRoot));
}

QUrl TemplateSideBar::currentUrl() const
{
    // With no current row the index is invalid, its data is an invalid QVariant, and the result is
    // an empty QUrl.
    return m_filestree->currentIndex().data(UrlRole).toUrl();
}

ItemType TemplateSideBar::currentItemType() const
{
    return itemType(m_filestree->currentIndex());
}

void TemplateSideBar::onItemClicked(const QModelIndex &index)
{
    // A row whose ConnectedRole is false or unset does nothing, so a click on a disconnected
    // system leaves the file view as it is.
    if (index.data(ConnectedRole).toBool())
        emit itemSelected(index.data(UrlRole).toUrl(), itemType(index));
}

void TemplateSideBar::information(const QString &title, const QString &text)
{
    // The box is modal and parented to the side bar, so it centres over it and blocks until Ok.
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, this);
    box.exec();
}

void TemplateSideBar::onCustomContextRequested(const QPoint &pos)
{
    // Rows may come and go while the menu is open (a system's status, a listing).
    const QPersistentModelIndex index(m_filestree->indexAt(pos));
    // URL, state and host are copied before the menu runs, so the chosen action still has them
    // even if the row changes meanwhile.
    const QUrl url = index.data(UrlRole).toUrl();
    const bool connected = index.data(ConnectedRole).toBool();
    const QString host = url.host();
    QMenu menu(this);
    // Anything not matched below, such as a group row, gets the manager and quick-connect menu.
    switch (itemType(index)) {
    case LocalDirectory: {
        QAction *refreshAction =
            menu.addAction(cachedIcon(QStringLiteral("refresh.png")), tr("Refresh"));
        QAction *properties =
            menu.addAction(cachedIcon(QStringLiteral("about.png")), tr("Properties"));
        // exec blocks and returns null when the menu is dismissed; null matches none of the
        // actions.
        QAction *chosen = menu.exec(m_filestree->viewport()->mapToGlobal(pos));
        if (chosen == refreshAction) {
            emit refresh(url);
        } else if (chosen == properties) {
            // The row holds no URL: the folder it stands for is the local templates folder.
            information(tr("Folder properties"),
                        tr("Path: %1").arg(templateSearchPaths(TemplateUrl()).value(0)));
        }
        break;
    }
    case Server: {
        QAction *disconnect = menu.addAction(tr("Disconnect"));
        // Disconnect is offered only while connected, and Remove only while disconnected, so a
        // live system's row cannot be dropped.
        disconnect->setEnabled(connected);
        QAction *reconnect = menu.addAction(
            cachedIcon(QStringLiteral("server_connection.png")), tr("Reconnect"));
        QAction *remove = menu.addAction(cachedIcon(QStringLiteral("delete2.png")), tr("Remove"));
        remove->setEnabled(!connected);
        QAction *properties =
            menu.addAction(cachedIcon(QStringLiteral("about.png")), tr("Properties"));
        properties->setEnabled(connected);
        QAction *chosen = menu.exec(m_filestree->viewport()->mapToGlobal(pos));
        if (chosen == disconnect) {
            emit systemDisconnect(host);
        } else if (chosen == reconnect) {
            // A disconnected row is connected afresh from its stored URL, without compression; a
            // connected one is reconnected by host name.
            if (connected)
                emit systemReconnect(host);
            else
                emit systemConnect(url, false);
        } else if (chosen == remove && index.isValid()) {
            m_model->removeRows(index.row(), 1, index.parent());
        } else if (chosen == properties) {
            showSystemInformation(host);
        }
        break;
    }
    case ServerDirectory: {
        QAction *refreshAction =
            menu.addAction(cachedIcon(QStringLiteral("refresh.png")), tr("Refresh"));
        refreshAction->setEnabled(connected);
        QAction *properties =
            menu.addAction(cachedIcon(QStringLiteral("about.png")), tr("Properties"));
        QAction *chosen = menu.exec(m_filestree->viewport()->mapToGlobal(pos));
        if (chosen == refreshAction) {
            // The directory's children are dropped before the new listing is requested, so no
            // stale entries outlive the refresh.
            if (index.isValid())
                m_model->removeRows(0, m_model->rowCount(index), index);
            emit refresh(url);
        } else if (chosen == properties) {
            information(tr("Remote folder properties"), tr("Path: %1").arg(shownUrl(url)));
        }
        break;
    }
    default:
        // Each action's triggered signal is chained straight to a side-bar signal, so the result
        // of exec is not needed.
        connect(menu.addAction(cachedIcon(QStringLiteral("server_earth.png")),
                               tr("System Manager")),
                SIGNAL(triggered()), this, SIGNAL(openSystemManager()));
        connect(menu.addAction(cachedIcon(QStringLiteral("flash.png")), tr("Quick connect")),
                SIGNAL(triggered()), this, SIGNAL(openQuickConnect()));
        menu.exec(m_filestree->viewport()->mapToGlobal(pos));
        break;
    }
}

void TemplateSideBar::showSystemInformation(const QString &system)
{
    CVDBServer *server = systems->server(system);
    if (!server) {
        // A host the registry does not know is only logged, and no dialog appears.
        viewsLog(QStringLiteral("onSystemInformation: Unable to locate system named %1.")
                     .arg(system),
                 Log::Debug);
        return;
    }
    // The six-argument arg fills %1 to %6 in one pass, so a percent sign inside a value is not
    // substituted again; shownUrl keeps the password out of the text.
    const QString text =
        QStringLiteral("Information for Tech Support\n\nSystem Address: %1\nUser: %2\n"
                       "Version: %3\nSystem ID: %4\nStatus: %5\nFull url: %6")
            .arg(server->address(), server->username(), server->systemVersion(),
                 server->systemId(), CVDBServer::statusText(server->status()),
                 shownUrl(server->url()));
    information(tr("%1 - System Information").arg(viewsProductWord), text);
}

} // namespace CVReportView
