#include "cvlistviewitemiterator.h"

#include "cvlistview.h"
#include "cvlistviewitem.h"

CVListViewItemIterator::CVListViewItemIterator(int flags)
    : m_flags(flags)
{
}

CVListViewItemIterator::CVListViewItemIterator(CVListViewItem *item, int flags)
    : m_flags(flags)
{
    setCurrent(item);
}

CVListViewItemIterator::CVListViewItemIterator(CVListView *view, int flags)
    : m_flags(flags)
{
    setView(view);
}

CVListViewItemIterator::~CVListViewItemIterator()
{
    if (m_view)
        m_view->unregisterIterator(this);
}

void CVListViewItemIterator::detach()
{
    m_view = nullptr;
    m_current = nullptr;
}

void CVListViewItemIterator::setCurrent(CVListViewItem *item)
{
    if (m_view)
        m_view->unregisterIterator(this);
    if (item)
        m_view = item->listView();
    m_current = item;
    if (m_view)
        m_view->registerIterator(this);
}

void CVListViewItemIterator::setView(CVListView *view)
{
    if (m_view)
        m_view->unregisterIterator(this);
    m_view = view;
    m_current = view && view->m_rootItem ? view->m_rootItem->firstChild(m_flags != 0) : nullptr;
    if (m_view)
        m_view->registerIterator(this);
}

CVListViewItemIterator &CVListViewItemIterator::operator++()
{
    if (!m_current)
        return *this;
    if (CVListViewItem *child = m_current->firstChild(false)) {
        m_current = child;
        return *this;
    }
    for (CVListViewItem *item = m_current; item; item = item->parent()) {
        if (item->nextSibling()) {
            m_current = item->nextSibling();
            return *this;
        }
    }
    m_current = nullptr;
    return *this;
}

CVListViewItemIterator &CVListViewItemIterator::operator--()
{
    if (!m_current)
        return *this;
    CVListViewItem *parentItem = m_current->parent();
    if (parentItem && parentItem->firstChild(true) == m_current) {
        m_current = parentItem;
        return *this;
    }
    CVListViewItem *candidate = m_current->m_prevSibling;
    while (candidate) {
        CVListViewItem *child = candidate->firstChild(true);
        if (!child)
            break;
        while (child->nextSibling())
            child = child->nextSibling();
        candidate = child;
    }
    m_current = candidate;
    return *this;
}

void CVListViewItemIterator::itemRemoved()
{
    // The leaving item's children leave with it, so step over them.
    for (CVListViewItem *item = m_current; item; item = item->parent()) {
        if (item->nextSibling()) {
            m_current = item->nextSibling();
            return;
        }
    }
    m_current = nullptr;
}
