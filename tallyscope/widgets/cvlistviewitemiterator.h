#ifndef CVLISTVIEWITEMITERATOR_H
#define CVLISTVIEWITEMITERATOR_H

class CVListView;
class CVListViewItem;

// Walks every item of a view in tree order, collapsed subtrees included. The view moves it on
// when the item it stands on leaves the tree. ++ takes child lists in their stored order;
// -- sorts every child list it enters. Non-zero flags sort the top level when the iterator is
// placed at the start of a view.
class CVListViewItemIterator
{
public:
    explicit CVListViewItemIterator(int flags = 0);
    explicit CVListViewItemIterator(CVListViewItem *item, int flags = 0);
    explicit CVListViewItemIterator(CVListView *view, int flags = 0);
    ~CVListViewItemIterator();

    CVListViewItemIterator(const CVListViewItemIterator &) = delete;
    CVListViewItemIterator &operator=(const CVListViewItemIterator &) = delete;

    CVListViewItem *current() const { return m_current; }
    CVListViewItem *operator*() const { return m_current; }
    void setCurrent(CVListViewItem *item);
    void setView(CVListView *view);

    CVListViewItemIterator &operator++();
    CVListViewItemIterator &operator--();

    // Called by the view when the current item leaves the tree: moves to the next item that
    // is not inside the leaving subtree.
    void itemRemoved();

private:
    friend class CVListView;

    void detach();

    CVListView *m_view = nullptr;
    CVListViewItem *m_current = nullptr;
    int m_flags = 0;
};

#endif // CVLISTVIEWITEMITERATOR_H
