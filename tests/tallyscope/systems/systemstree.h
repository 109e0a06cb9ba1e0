#ifndef SYSTEMSTREE_H
#define SYSTEMSTREE_H

// Reading the systems tree as the user sees it.

#include "cvlistview.h"
#include "cvlistviewitem.h"
#include "systemitem.h"

#include <QString>
#include <QStringList>

// The names of parent's children (of the top level for a null parent), in the view's order.
inline QStringList childNames(CVListView *view, CVListViewItem *parent)
{
    QStringList names;
    CVListViewItem *child = parent ? parent->firstChild() : view->firstChild();
    for (; child; child = child->nextSibling())
        names << child->text(0);
    return names;
}

inline QStringList childNames(CVListViewItem *parent)
{
    return childNames(parent->listView(), parent);
}

// The item at a path of names such as "Lab/Racks/Core"; null when there is none.
inline CVListViewItem *findItem(CVListView *view, const QString &path)
{
    CVListViewItem *item = nullptr;
    for (const QString &part : path.split('/')) {
        CVListViewItem *child = item ? item->firstChild() : view->firstChild();
        while (child && child->text(0) != part)
            child = child->nextSibling();
        if (!child)
            return nullptr;
        item = child;
    }
    return item;
}

// Gives every member of a system a value other than its initial one.
inline void setEveryMember(CVReportView::SystemItem *system, const QString &password)
{
    system->username = QStringLiteral("admin");
    system->password = password;
    system->autoconnect = true;
    system->defaultview = QStringLiteral("Reports");
    system->usecompression = true;
    system->syncedsystems = QStringList({ QStringLiteral("a"), QStringLiteral("b") });
    system->differentpasswords = true;
    system->useproxy = true;
}

#endif
