#include "cvlistviewitem.h"

#include "cvheader.h"
#include "cvlistview.h"

#include <QFrame>
#include <QLineEdit>
#include <QRegExp>
#include <QRegExpValidator>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Stable top-down merge sort; an entry of the second half goes first only when it is less.
void mergeSort(CVListViewItem **items, int count, CVListViewItem **scratch)
{
    if (count < 2)
        return;
    const int half = count / 2;
    mergeSort(items, half, scratch);
    mergeSort(items + half, count - half, scratch);
    int i = 0;
    int j = half;
    int k = 0;
    while (i < half && j < count) {
        if (cvListViewItemLessThan(items[j], items[i]))
            scratch[k++] = items[j++];
        else
            scratch[k++] = items[i++];
    }
    while (i < half)
        scratch[k++] = items[i++];
    while (j < count)
        scratch[k++] = items[j++];
    for (k = 0; k < count; ++k)
        items[k] = scratch[k];
}

} // namespace

bool cvListViewItemLessThan(const CVListViewItem *a, const CVListViewItem *b)
{
    return a->compare(const_cast<CVListViewItem *>(b)) < 0;
}

CVListViewItem::CVListViewItem(CVListView *view, bool checkable)
{
    CVListViewItem::setup(view, checkable);
}

CVListViewItem::CVListViewItem(CVListViewItem *parent, bool checkable)
{
    CVListViewItem::setup(parent, checkable);
}

CVListViewItem::~CVListViewItem()
{
    deleteChildren();
    delete m_renameValidator;
    if (m_renameFrame) {
        if (m_renameEditor && m_view)
            m_renameEditor->removeEventFilter(m_view);
        m_renameFrame->hide();
        m_renameFrame->deleteLater();
    }
    if (m_view)
        m_view->itemDestroyed(this);
    if (m_parentItem)
        m_parentItem->takeItem(this);
    else if (m_view)
        m_view->itemRemoved(this);
}

void CVListViewItem::init()
{
    m_parentItem = nullptr;
    m_prevSibling = nullptr;
    m_nextSibling = nullptr;
    m_firstChildItem = nullptr;
    m_cachedRows = -1;
    m_depth = -1;
    m_childCount = 0;
    m_checkedDescendants = 0;
    m_open = false;
    m_expandable = false;
    m_selected = false;
    m_childrenSorted = false;
    m_checked = false;
    m_dragEnabled = false;
    m_bold = false;
    m_checkEnabled = true;
    m_enabled = true;
    m_renameEditor = nullptr;
    m_renameFrame = nullptr;
    m_renameColumn = -1;
}

void CVListViewItem::setup(CVListView *view, bool checkable)
{
    m_view = view;
    m_checkable = checkable;
    init();
    if (view)
        view->insertItem(this);
}

void CVListViewItem::setup(CVListViewItem *parent, bool checkable)
{
    m_view = parent ? parent->m_view : nullptr;
    m_checkable = checkable;
    init();
    if (parent)
        parent->insertItem(this);
}

void CVListViewItem::cancelViewRename()
{
    if (!m_view)
        return;
    CVListViewItem *current = m_view->m_currentItem;
    if (current && current->m_renameEditor)
        current->cancelRename();
}

bool CVListViewItem::hasLinkedChild(const CVListViewItem *child) const
{
    return child->m_parentItem == this && (child->m_prevSibling || m_firstChildItem == child);
}

void CVListViewItem::adjustCheckedCount(int delta)
{
    for (CVListViewItem *item = this; item; item = item->parent())
        item->m_checkedDescendants += delta;
}

void CVListViewItem::insertItem(CVListViewItem *child)
{
    if (!child)
        return;
    // An item into its own subtree would make a loop of the tree.
    for (const CVListViewItem *ancestor = this; ancestor; ancestor = ancestor->m_parentItem) {
        if (ancestor == child)
            return;
    }
    // An item lives in one list at a time: inserting it elsewhere moves it.
    if (child->m_parentItem)
        child->m_parentItem->takeItem(child);
    // From another view the whole subtree comes over: the old view may be deleted first.
    if (child->m_view != m_view)
        child->moveSubtreeToView(m_view);
    cancelViewRename();
    child->setSelected(false);
    child->m_parentItem = this;
    child->setDepth(m_depth + 1);

    if (!m_firstChildItem) {
        child->m_prevSibling = nullptr;
        child->m_nextSibling = nullptr;
        m_firstChildItem = child;
    } else if (m_view && m_view->m_sortColumn >= 0) {
        // The next sort puts it in its place.
        child->m_prevSibling = nullptr;
        child->m_nextSibling = m_firstChildItem;
        m_firstChildItem->m_prevSibling = child;
        m_firstChildItem = child;
    } else {
        CVListViewItem *last = m_firstChildItem;
        while (last->m_nextSibling)
            last = last->m_nextSibling;
        last->m_nextSibling = child;
        child->m_prevSibling = last;
        child->m_nextSibling = nullptr;
    }
    ++m_childCount;

    // A moved subtree brings its checked items to its new ancestors.
    const int checkedInSubtree = (child->m_checked ? 1 : 0) + child->m_checkedDescendants;
    if (checkedInSubtree && m_depth >= 0)
        adjustCheckedCount(checkedInSubtree);

    child->invalidateParentSort(true);
    if (m_open)
        invalidateRows();
    if (m_view && m_childCount == 1)
        repaint();
}

void CVListViewItem::moveSubtreeToView(CVListView *view)
{
    if (m_view && m_view != view) {
        if (m_renameFrame)
            cancelRename();
        m_view->itemRemoved(this);
        m_view->itemDestroyed(this);
    }
    m_view = view;
    for (CVListViewItem *child = m_firstChildItem; child; child = child->m_nextSibling)
        child->moveSubtreeToView(view);
}

void CVListViewItem::takeItem(CVListViewItem *child)
{
    if (!child || !hasLinkedChild(child))
        return;
    if (m_view) {
        cancelViewRename();
        m_view->itemRemoved(child);
    }

    if (child->m_prevSibling)
        child->m_prevSibling->m_nextSibling = child->m_nextSibling;
    else
        m_firstChildItem = child->m_nextSibling;
    if (child->m_nextSibling)
        child->m_nextSibling->m_prevSibling = child->m_prevSibling;
    // The child forgets this item too: it may outlive it, and must not unlink itself again.
    child->m_parentItem = nullptr;
    child->m_prevSibling = nullptr;
    child->m_nextSibling = nullptr;
    --m_childCount;

    const int checkedInSubtree = (child->m_checked ? 1 : 0) + child->m_checkedDescendants;
    if (checkedInSubtree && m_depth >= 0)
        adjustCheckedCount(-checkedInSubtree);

    if (m_open)
        invalidateRows();
    if (m_view && m_childCount == 0)
        repaint();
}

void CVListViewItem::takeChildren()
{
    while (m_firstChildItem)
        takeItem(m_firstChildItem);
}

void CVListViewItem::takeFromTree()
{
    takeChildren();
    if (m_parentItem)
        m_parentItem->takeItem(this);
    else if (m_view)
        m_view->itemRemoved(this);
    m_parentItem = nullptr;
    m_view = nullptr;
}

void CVListViewItem::deleteChildren()
{
    CVListViewItem *child = m_firstChildItem;
    while (child) {
        CVListViewItem *next = child->m_nextSibling;
        // Cut the link first so that the child does not unlink itself from this dying list.
        child->m_parentItem = nullptr;
        if (m_view)
            m_view->deleteItem(child);
        else
            delete child;
        child = next;
    }
    m_firstChildItem = nullptr;
    m_childCount = 0;
}

bool CVListViewItem::isChecked() const
{
    return m_checked;
}

void CVListViewItem::setChecked(bool checked, bool repaint)
{
    CVListViewItem *parentItem = parent();
    if (parentItem && checked != m_checked)
        parentItem->adjustCheckedCount(checked ? 1 : -1);
    m_checked = checked;
    if (repaint)
        this->repaint();
}

void CVListViewItem::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    repaint();
}

bool CVListViewItem::toggleCheckAt(int column, const QPoint &pos)
{
    if (!m_checkable || !m_checkEnabled || !m_enabled)
        return false;
    bool toggle = pos == QPoint(0, 0);
    if (!toggle && column == 0 && m_checkRect.contains(pos))
        toggle = true;
    if (!toggle && m_view && m_view->m_selectionMode == 0 && column == 0
        && !m_cellRects.isEmpty() && m_cellRects.at(0).contains(pos)) {
        toggle = true;
    }
    if (!toggle)
        return false;
    setChecked(!isChecked(), true);
    if (m_view)
        emit m_view->itemChecked(this, isChecked());
    return true;
}

QIcon CVListViewItem::icon() const
{
    return m_itemIcon;
}

QString CVListViewItem::text(int column) const
{
    return column >= 0 && column < m_texts.size() ? m_texts.at(column) : QString();
}

void CVListViewItem::setText(int column, const QString &text, bool update)
{
    if (column < 0)
        return;
    if (m_texts.size() < column + 1)
        m_texts.resize(column + 1);
    if (m_texts.at(column) == text)
        return;
    m_texts[column] = text;
    if (m_view && column == m_view->m_sortColumn)
        invalidateParentSort(update);
    else if (update && m_view)
        m_view->triggerUpdate();
}

QString CVListViewItem::toolTip(int column) const
{
    return column >= 0 && column < m_toolTips.size() ? m_toolTips.at(column) : QString();
}

void CVListViewItem::setToolTip(int column, const QString &text)
{
    if (column < 0)
        return;
    if (m_toolTips.size() < column + 1)
        m_toolTips.resize(column + 1);
    m_toolTips[column] = text;
}

QColor CVListViewItem::textColor() const
{
    return m_color;
}

bool CVListViewItem::isBold() const
{
    return m_bold;
}

int CVListViewItem::compare(CVListViewItem *other) const
{
    const int column = m_view ? m_view->m_sortColumn : 0;
    return text(column).localeAwareCompare(other->text(column));
}

void CVListViewItem::renamed(int, const QString &)
{
}

QWidget *CVListViewItem::createCellWidget(int)
{
    return nullptr;
}

QMimeData *CVListViewItem::mimeData()
{
    return nullptr;
}

void CVListViewItem::dragFinished(Qt::DropAction)
{
}

bool CVListViewItem::acceptDrop(const QMimeData *)
{
    return false;
}

void CVListViewItem::dropped(QDropEvent *)
{
}

void CVListViewItem::setExpandable(bool expandable, bool repaint)
{
    if (m_expandable == expandable)
        return;
    m_expandable = expandable;
    if (repaint)
        this->repaint();
}

void CVListViewItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    for (CVListViewItem *child = m_firstChildItem; child; child = child->m_nextSibling)
        child->setEnabled(enabled);
}

void CVListViewItem::setRenameEnabled(int column, bool enabled)
{
    if (enabled) {
        if (!m_renamableColumns.contains(column))
            m_renamableColumns.append(column);
    } else {
        m_renamableColumns.removeAll(column);
    }
}

bool CVListViewItem::renameEnabled(int column) const
{
    return m_renamableColumns.contains(column);
}

void CVListViewItem::startRename(int column)
{
    if (!m_view || !m_enabled || !m_renamableColumns.contains(column))
        return;
    CVListView *view = m_view;
    if (view->m_renameTimer->isActive())
        view->m_renameTimer->stop();
    cancelViewRename();
    if (view->m_currentItem != this)
        view->setCurrentItem(this);
    // Only the current item's editor is ever accepted or cancelled; without a current item
    // (selection mode 0) an editor could never be closed.
    if (view->m_currentItem != this)
        return;
    view->ensureItemVisible(this);

    const QRect row = itemRect();
    const CVHeader *header = view->m_header;
    int x1 = header->sectionPos(column);
    if (column == 0)
        x1 += (m_checkable ? 14 : 0) + view->branchIndent(this) + iconWidth() + 1;
    const int end = header->sectionPos(column) + header->sectionSize(column);
    int x2 = end - 1;

    QScrollBar *scrollBar = view->horizontalScrollBar();
    const int viewportWidth = view->viewport()->width();
    if (x1 < scrollBar->value())
        scrollBar->setValue(x1);
    else if (viewportWidth + scrollBar->value() < end)
        scrollBar->setValue(end - viewportWidth);
    if (x2 - x1 > viewportWidth - 1)
        x2 = x1 + viewportWidth - 1;

    m_renameFrame = new QFrame(view->viewport());
    m_renameFrame->setFrameStyle(QFrame::Box | QFrame::Plain);
    QVBoxLayout *layout = new QVBoxLayout(m_renameFrame);
    layout->setContentsMargins(0, 0, 0, 0);
    m_renameColumn = column;
    m_renameEditor = new QLineEdit(m_renameFrame);
    layout->addWidget(m_renameEditor);
    if (m_renameValidator)
        m_renameEditor->setValidator(new QRegExpValidator(*m_renameValidator, m_renameEditor));
    m_renameEditor->setFrame(false);
    m_renameEditor->setText(text(column));
    m_renameEditor->selectAll();
    m_renameEditor->installEventFilter(view);
    m_renameEditor->setFocus(Qt::OtherFocusReason);

    m_renameFrame->move(view->contentsToViewport(QPoint(x1, row.top())));
    m_renameFrame->resize(x2 - x1 + 1, row.height());
    m_renameFrame->show();
    m_renameEditor->setEnabled(true);
    repaint();
}

void CVListViewItem::okRename()
{
    if (!m_view || !m_renameEditor)
        return;
    const QString newText = m_renameEditor->text();
    const int column = m_renameColumn;
    CVListView *view = m_view;
    setText(column, newText, true);
    removeRenameBox();
    emit view->itemRenamed(this, column);
    emit view->itemRenamed(this, column, newText);
    renamed(column, newText);
}

void CVListViewItem::cancelRename()
{
    removeRenameBox();
    if (m_view)
        emit m_view->renameCanceled(this);
}

void CVListViewItem::removeRenameBox()
{
    if (!m_view || !m_renameFrame)
        return;
    // Stop filtering first: hiding the editor moves the focus, which would accept the rename.
    if (m_renameEditor)
        m_renameEditor->removeEventFilter(m_view);
    m_renameFrame->hide();
    m_renameFrame->deleteLater();
    m_renameEditor = nullptr;
    m_renameFrame = nullptr;
    m_view->setFocusPolicy(Qt::StrongFocus);
    QTimer::singleShot(0, m_view, SLOT(setFocus()));
    repaint();
}

CVListViewItem *CVListViewItem::parent() const
{
    return m_depth > 0 ? m_parentItem : nullptr;
}

CVListViewItem *CVListViewItem::firstChild(bool sort)
{
    if (sort && !m_childrenSorted)
        sortChildItems();
    return m_firstChildItem;
}

void CVListViewItem::sortChildItems()
{
    if (!m_view)
        return;
    if (m_view->m_sortColumn < 0) {
        m_childrenSorted = true;
        return;
    }
    if (m_childrenSorted || m_childCount == 0 || !m_firstChildItem)
        return;
    CVListView *view = m_view;
    emit view->sortingStarted();
    cancelViewRename();

    QVector<CVListViewItem *> items;
    items.reserve(m_childCount);
    for (CVListViewItem *child = m_firstChildItem; child; child = child->m_nextSibling)
        items.append(child);
    QVector<CVListViewItem *> scratch(items.size());
    mergeSort(items.data(), items.size(), scratch.data());

    if (view->m_sortDescending)
        std::reverse(items.begin(), items.end());
    const int count = items.size();
    m_firstChildItem = items.first();
    for (int i = 0; i < count; ++i) {
        items[i]->m_prevSibling = i > 0 ? items.at(i - 1) : nullptr;
        items[i]->m_nextSibling = i + 1 < count ? items.at(i + 1) : nullptr;
    }
    m_childrenSorted = true;
    emit view->sortingFinished();
}

void CVListViewItem::invalidateParentSort(bool update)
{
    if (m_parentItem)
        m_parentItem->m_childrenSorted = false;
    if (update && m_view && isShown())
        m_view->triggerUpdate();
}

void CVListViewItem::invalidateRows()
{
    // An item whose count is already stale has stale ancestors too, so the walk stops there.
    for (CVListViewItem *item = this; item && item->m_cachedRows != -1;
         item = item->m_parentItem) {
        item->m_cachedRows = -1;
        if (!item->m_parentItem && m_view)
            m_view->triggerUpdate();
    }
}

void CVListViewItem::setDepth(int depth)
{
    m_depth = depth;
    for (CVListViewItem *child = m_firstChildItem; child; child = child->m_nextSibling)
        child->setDepth(depth + 1);
}

int CVListViewItem::totalRows()
{
    if (m_cachedRows != -1)
        return m_cachedRows;
    int rows = m_parentItem ? 1 : 0;
    if (m_open) {
        for (CVListViewItem *child = m_firstChildItem; child; child = child->m_nextSibling)
            rows += child->totalRows();
    }
    m_cachedRows = rows;
    return rows;
}

bool CVListViewItem::isShown() const
{
    if (!m_parentItem)
        return false;
    for (const CVListViewItem *ancestor = m_parentItem; ancestor;
         ancestor = ancestor->m_parentItem) {
        if (!ancestor->m_open)
            return false;
    }
    return true;
}

int CVListViewItem::itemPos()
{
    if (!m_parentItem)
        return 0;
    if (!isShown())
        return -1;
    int sum = 0;
    for (CVListViewItem *sibling = m_parentItem->firstChild(true); sibling && sibling != this;
         sibling = sibling->m_nextSibling) {
        sum += sibling->totalRows();
    }
    if (m_parentItem->m_depth < 0)
        return sum;
    return sum + m_parentItem->itemPos() + 1;
}

QRect CVListViewItem::itemRect()
{
    const int pos = m_view ? itemPos() : -1;
    if (pos == -1)
        return QRect(QPoint(0, 0), QPoint(-2, -2));
    const int rowHeight = m_view->m_rowHeight;
    return QRect(0, pos * rowHeight, m_view->m_header->totalWidth(), rowHeight);
}

CVListViewItem *CVListViewItem::itemBelow()
{
    if (m_open) {
        if (CVListViewItem *child = firstChild(true))
            return child;
    }
    for (CVListViewItem *item = this; item && item->m_parentItem; item = item->m_parentItem) {
        // Siblings are read in display order, so the list they are in is sorted first.
        item->m_parentItem->firstChild(true);
        if (item->m_nextSibling)
            return item->m_nextSibling;
    }
    return nullptr;
}

CVListViewItem *CVListViewItem::itemAbove()
{
    if (!m_parentItem)
        return nullptr;
    const CVListViewItem *first = m_parentItem->firstChild(true);
    CVListViewItem *parentItem = parent();
    if (parentItem && first == this)
        return parentItem;
    CVListViewItem *candidate = m_prevSibling;
    while (candidate && candidate->m_open) {
        CVListViewItem *child = candidate->firstChild(true);
        if (!child)
            break;
        while (child->m_nextSibling)
            child = child->m_nextSibling;
        candidate = child;
    }
    return candidate;
}

void CVListViewItem::setOpen(bool open)
{
    if (m_open == open)
        return;
    if (m_view) {
        cancelViewRename();
        CVListViewItem *current = m_view->m_currentItem;
        if (!open && current && current != this) {
            // Closing hides the current item when it lies in the shown subtree.
            for (CVListViewItem *item = firstChild(true); item && item->m_depth > m_depth;
                 item = item->itemBelow()) {
                if (item == current) {
                    m_view->setCurrentItem(this);
                    break;
                }
            }
        }
    }
    m_open = open;
    if (m_depth > 0 && m_view) {
        const bool updatesWereEnabled = m_view->updatesEnabled();
        m_view->setUpdatesEnabled(false);
        invalidateRows();
        if (updatesWereEnabled) {
            m_view->setUpdatesEnabled(true);
            m_view->triggerUpdate();
        }
    } else {
        invalidateRows();
    }
}

void CVListViewItem::repaint()
{
    if (!m_view || !m_view->isVisible() || !m_view->updatesEnabled() || !isShown())
        return;
    if (!m_parentItem->m_childrenSorted)
        return;
    QRect rect = itemRect();
    rect.moveTopLeft(m_view->contentsToViewport(rect.topLeft()));
    m_view->viewport()->update(rect);
}
