#ifndef CVREPORTVIEW_VIEW_H
#define CVREPORTVIEW_VIEW_H

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QWidget;

namespace CVReportView {

class SideBar;

// One of the main window's workspace views: a side bar, a main widget, a name and icon for its
// selector button, and the actions and menus the main window merges into its own while the
// view is shown. The derived view fills the lists in its constructor and owns what they hold;
// the accessors hand out copies, so nothing a caller does to them reaches the view.
class View : public QObject
{
    Q_OBJECT

public:
    View(QObject *mainWindow, const QString &name, const QIcon &icon);

    // Both are asked for once at registration; the same objects come back on every call.
    virtual SideBar *sideBar() = 0;
    virtual QWidget *widget() = 0;

    virtual QList<QAction *> fileMenuActions() const { return fileActions; }
    virtual QList<QAction *> editMenuActions() const { return editActions; }
    virtual QList<QAction *> viewMenuActions() const { return viewActions; }
    virtual QList<QAction *> toolsMenuActions() const { return toolsActions; }
    virtual QList<QAction *> toolBarActions() const { return toolActions; }
    virtual QList<QMenu *> menus() const { return viewMenus; }

    // The URL of the view's current document as text; empty when there is none.
    virtual QString currentDocument() const = 0;
    virtual bool isModified() const = 0;
    virtual QIcon icon() const { return viewIcon; }
    // Translated; the main window also keys the view's window layout by it.
    virtual QString name() const { return viewName; }
    virtual void aboutToQuit() {}

public slots:
    // False keeps the main window open.
    virtual bool confirmClose() = 0;
    virtual void loadSettings(bool startup) = 0;
    void loadSettings() { loadSettings(false); }

protected:
    QList<QAction *> fileActions;
    QList<QAction *> editActions;
    QList<QAction *> viewActions;
    QList<QAction *> toolsActions;
    QList<QAction *> toolActions;
    QList<QMenu *> viewMenus;
    QObject *const mainWindow;

private:
    const QString viewName;
    const QIcon viewIcon;
};

} // namespace CVReportView

#endif
