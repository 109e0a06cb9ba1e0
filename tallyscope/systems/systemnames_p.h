#ifndef SYSTEMNAMES_P_H
#define SYSTEMNAMES_P_H

#include "cvlistview.h"
#include "cvlistviewitem.h"

#include <QString>

#include <functional>

// Finding free names in the tree of systems.
namespace CVReportView {
namespace SystemNames {

// base when it is free, else pattern ("%1 (%2)", "%1 %2") filled with base and the first
// number from first on that is free.
inline QString unique(const QString &base, const QString &pattern, int first,
                      const std::function<bool(const QString &)> &taken)
{
    if (!taken(base))
        return base;
    for (int n = first;; ++n) {
        const QString candidate = pattern.arg(base, QString::number(n));
        if (!taken(candidate))
            return candidate;
    }
}

// Whether a child of parent (the top level when parent is null) that passes the filter has
// that column-0 text.
inline bool childHasName(CVListView *view, CVListViewItem *parent, const QString &name,
                         const std::function<bool(CVListViewItem *)> &filter = nullptr)
{
    CVListViewItem *child = parent ? parent->firstChildUnsorted()
                                   : (view ? view->firstChild() : nullptr);
    for (; child; child = child->nextSibling()) {
        if ((!filter || filter(child)) && child->text(0) == name)
            return true;
    }
    return false;
}

} // namespace SystemNames
} // namespace CVReportView

#endif
