// How a CVListView reacts to the user: mouse, keyboard, context menu, rename triggers, drag and
// drop and the incremental search.

#include "cvlistview.h"

#include "cvheader.h"
#include "cvlistviewitem.h"
#include "cvlistviewitemiterator.h"
#include "cvsearchbar.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

namespace {

const int dragOpenDelayMs = 500;
const int autoScrollIntervalMs = 10;
const int autoScrollZone = 3;
const int insertZoneTop = 4;
const int insertZoneBottom = 4;

} // namespace

void CVListView::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = viewportToContents(event->pos());
    m_renameArmed = false;
    m_pressConsumed = false;
    m_renameTimer->stop();
    m_pressedColumn = m_header->sectionAt(pos.x());
    m_pressPos = pos;
    cancelCurrentRename();

    CVListViewItem *item = itemAt(pos.y());
    if (!item)
        return;
    if (event->button() == Qt::LeftButton) {
        if (item->m_expanderRect.contains(pos)) {
            item->setOpen(!item->isOpen());
            m_pressConsumed = true;
            return;
        }
        if (item->toggleCheckAt(m_pressedColumn, pos)) {
            m_pressConsumed = true;
            return;
        }
    }
    if (item != m_currentItem) {
        setCurrentItem(item);
    } else if (event->button() == Qt::LeftButton) {
        // A press on the text of the item that is already current prepares a rename.
        m_renameArmed = m_pressedColumn >= 0 && m_pressedColumn < item->m_cellRects.size()
                        && item->m_cellRects.at(m_pressedColumn).contains(pos);
    }
}

void CVListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_renameArmed && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
        m_renameTimer->setSingleShot(true);
        m_renameTimer->start(QApplication::doubleClickInterval());
        m_renameArmed = false;
    }
    CVListViewItem *item = itemAt(viewportToContents(event->pos()).y());
    if (item && item->isEnabled())
        emit clicked(item);
}

void CVListView::onRenameTimer()
{
    if (m_currentItem)
        m_currentItem->startRename(m_pressedColumn);
}

void CVListView::startRename()
{
    if (m_currentItem)
        m_currentItem->startRename(0);
}

void CVListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The press of this click already toggled an expander or a check box.
    if (m_pressConsumed)
        return;
    m_renameTimer->stop();
    m_renameArmed = false;
    if (event->button() != Qt::LeftButton)
        return;
    CVListViewItem *item = itemAt(viewportToContents(event->pos()).y());
    if (!item)
        return;
    if ((item->isExpandable() || item->childCount() > 0) && m_doubleClickOpens)
        item->setOpen(!item->isOpen());
    else if (item->isEnabled())
        emit doubleClicked(item);
}

void CVListView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (!m_currentItem || !m_currentItem->isDragEnabled())
        return;
    const QPoint pos = viewportToContents(event->pos());
    if ((pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    if (!itemAt(m_pressPos.y()))
        return;
    QMimeData *data = m_currentItem->mimeData();
    if (!data)
        return;

    QDrag *drag = new QDrag(this);
    drag->setMimeData(data);
    const int indent = branchIndent(m_currentItem) + 1;
    const int width = m_header->sectionSize(0) - indent;
    if (width > 0) {
        QPixmap pixmap(width, m_rowHeight);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setFont(font());
        QStyleOption option;
        option.initFrom(this);
        const QRect rect(0, 0, width, m_rowHeight);
        m_currentItem->paintBackground(&painter, option, rect, 0, 0);
        m_currentItem->paintCell(&painter, option, rect, 0);
        painter.end();
        drag->setPixmap(pixmap);
    }
    const QRect itemRect = m_currentItem->itemRect();
    drag->setHotSpot(QPoint(m_pressPos.x() - itemRect.left() - indent,
                            m_pressPos.y() - itemRect.top()));

    // The drop may delete the dragged item; then nobody is left to tell how the drag ended.
    m_dragSourceItem = m_currentItem;
    const Qt::DropAction result = drag->exec(Qt::TargetMoveAction);
    CVListViewItem *dragged = m_dragSourceItem;
    m_dragSourceItem = nullptr;
    if (dragged)
        dragged->dragFinished(result);
}

void CVListView::keyPressEvent(QKeyEvent *event)
{
    CVListViewItem *current = m_currentItem;
    switch (event->key()) {
    case Qt::Key_Space:
        if (current)
            current->toggleCheckAt(0, QPoint(0, 0));
        return;
    case Qt::Key_Plus:
    case Qt::Key_Right:
        if (current && (current->isExpandable() || current->childCount() > 0)) {
            if (!current->isOpen())
                current->setOpen(true);
            else if (CVListViewItem *child = current->firstChild(false))
                setCurrentItem(child);
        }
        return;
    case Qt::Key_Minus:
    case Qt::Key_Left:
        if (!current)
            return;
        if (current->isOpen() && (current->isExpandable() || current->childCount() > 0))
            current->setOpen(false);
        else if (CVListViewItem *parentItem = current->parent())
            setCurrentItem(parentItem);
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (current)
            emit deletePressed(current);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current && !current->isExpandable() && current->childCount() == 0
            && current->isEnabled()) {
            emit returnPressed(current);
        }
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        CVListViewItem *next = m_rootItem->firstChild(true);
        if (current)
            next = event->key() == Qt::Key_Up ? current->itemAbove() : current->itemBelow();
        if (next)
            setCurrentItem(next);
        return;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        CVListViewItem *target = m_rootItem->firstChild(true);
        if (current) {
            target = current;
            const int steps = viewport()->height() / m_rowHeight;
            for (int i = 0; i < steps; ++i) {
                CVListViewItem *next = event->key() == Qt::Key_PageUp ? target->itemAbove()
                                                                      : target->itemBelow();
                if (!next)
                    break;
                target = next;
            }
        }
        setCurrentItem(target);
        return;
    }
    case Qt::Key_F2:
        if (current)
            current->startRename(0);
        return;
    default:
        break;
    }

    // Type-ahead: a printable character starts or extends a search.
    const QString text = event->text();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool plain = modifiers == Qt::NoModifier
                       || (modifiers & (Qt::ShiftModifier | Qt::KeypadModifier));
    if (text.isEmpty() || !text.at(0).isPrint() || !plain) {
        event->ignore();
        return;
    }
    if (!m_searchBar || m_searchBar->isHidden()) {
        showSearchBar();
        m_searchBar->setText(text);
    } else {
        m_searchBar->insertText(text);
        m_searchBar->setFocus(Qt::OtherFocusReason);
    }
}

void CVListView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&CVListView::contextMenuRequested))) {
        event->ignore();
        return;
    }
    if (event->reason() == QContextMenuEvent::Keyboard) {
        if (!m_currentItem)
            return;
        ensureItemVisible(m_currentItem);
        const QRect rect = m_currentItem->itemRect();
        const int x = qBound(0, width() / 2, viewport()->width());
        const int y = contentsToViewport(rect.topLeft()).y() + rect.height() / 2;
        m_contextColumn = -1;
        emit contextMenuRequested(m_currentItem, viewport()->mapToGlobal(QPoint(x, y)), -1);
        return;
    }
    const QPoint pos = viewportToContents(event->pos());
    CVListViewItem *item = itemAt(pos.y());
    if (!item) {
        m_contextColumn = -1;
        emit contextMenuRequested(nullptr, event->globalPos(), -1);
    } else if (item == m_currentItem) {
        m_contextColumn = m_header->sectionAt(pos.x());
        emit contextMenuRequested(item, event->globalPos(), m_contextColumn);
    } else {
        event->ignore();
    }
}

bool CVListView::eventFilter(QObject *watched, QEvent *event)
{
    if (m_currentItem && m_currentItem->m_renameEditor
        && watched == m_currentItem->m_renameEditor) {
        if (event->type() == QEvent::KeyPress) {
            QKeyEvent *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape) {
                key->accept();
                m_currentItem->cancelRename();
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                key->accept();
                m_currentItem->okRename();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut
                   && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
            m_currentItem->okRename();
            return true;
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool CVListView::offersDropFormat(const QMimeData *data) const
{
    if (!data)
        return false;
    for (const QString &format : m_dropFormats) {
        if (data->hasFormat(format))
            return true;
    }
    return false;
}

void CVListView::clearDropTarget()
{
    CVListViewItem *target = m_dropTargetItem;
    if (!target)
        return;
    m_dragOpenTimer->stop();
    m_dropTargetItem = nullptr;
    if (target != m_currentItem)
        target->setSelected(false);
    target->repaint();
}

void CVListView::clearDropInsertItem()
{
    CVListViewItem *insert = m_dropInsertItem;
    m_dropInsertItem = nullptr;
    if (insert)
        insert->repaint();
}

void CVListView::dragEnterEvent(QDragEnterEvent *event)
{
    event->accept();
}

void CVListView::dragMoveEvent(QDragMoveEvent *event)
{
    for (const QPointer<QWidget> &refused : qAsConst(m_refusedDragSources)) {
        if (refused && event->source() == refused) {
            event->ignore();
            return;
        }
    }

    const int viewportY = event->pos().y();
    if (viewportY <= autoScrollZone) {
        m_autoScrollTimer->disconnect();
        connect(m_autoScrollTimer, SIGNAL(timeout()), this, SLOT(scrollUp()));
        m_autoScrollTimer->start(autoScrollIntervalMs);
    } else if (viewportY >= viewport()->height() - autoScrollZone) {
        m_autoScrollTimer->disconnect();
        connect(m_autoScrollTimer, SIGNAL(timeout()), this, SLOT(scrollDown()));
        m_autoScrollTimer->start(autoScrollIntervalMs);
    } else {
        m_autoScrollTimer->stop();
    }

    const QPoint pos = viewportToContents(event->pos());
    CVListViewItem *item = itemAt(pos.y());

    bool inInsertZone = false;
    if (m_dropBetweenItems && item) {
        const int offset = pos.y() % m_rowHeight;
        inInsertZone = offset <= insertZoneTop || offset >= m_rowHeight - insertZoneBottom;
        if (inInsertZone) {
            if (!offersDropFormat(event->mimeData())) {
                event->ignore();
                return;
            }
            CVListViewItem *old = m_dropInsertItem;
            m_dropInsertItem = offset < m_rowHeight - insertZoneBottom ? item : item->itemBelow();
            if (m_dropInsertItem) {
                clearDropTarget();
                if (old != m_dropInsertItem) {
                    if (old)
                        old->repaint();
                    m_dropInsertItem->repaint();
                }
                event->setDropAction(Qt::MoveAction);
                event->accept();
                return;
            }
            // Below the last row: the pointer is over that item itself.
            if (old)
                old->repaint();
        }
    }
    if (!inInsertZone)
        clearDropInsertItem();

    if (item != m_dropTargetItem) {
        clearDropTarget();
        if (item) {
            if (!item->acceptDrop(event->mimeData())) {
                event->ignore();
                return;
            }
            m_dropTargetItem = item;
            item->setSelected(true);
            item->repaint();
            if ((item->isExpandable() || item->childCount() > 0) && !item->isOpen()) {
                m_dragOpenTimer->setSingleShot(true);
                m_dragOpenTimer->start(dragOpenDelayMs);
            }
        } else if (!offersDropFormat(event->mimeData())) {
            event->ignore();
            return;
        }
    } else if (!item && !offersDropFormat(event->mimeData())) {
        event->ignore();
        return;
    }

    if (event->source())
        event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CVListView::onDragTimer()
{
    if (m_dropTargetItem)
        m_dropTargetItem->setOpen(true);
}

void CVListView::scrollUp()
{
    QScrollBar *scrollBar = verticalScrollBar();
    if (scrollBar->value() <= 0)
        m_autoScrollTimer->stop();
    else
        scrollBar->setValue(scrollBar->value() - 1);
}

void CVListView::scrollDown()
{
    QScrollBar *scrollBar = verticalScrollBar();
    if (scrollBar->value() >= scrollBar->maximum())
        m_autoScrollTimer->stop();
    else
        scrollBar->setValue(scrollBar->value() + 1);
}

void CVListView::dragLeaveEvent(QDragLeaveEvent *)
{
    m_autoScrollTimer->stop();
    m_dragOpenTimer->stop();
    clearDropTarget();
    clearDropInsertItem();
}

void CVListView::dropEvent(QDropEvent *event)
{
    if (event->source())
        event->setDropAction(Qt::MoveAction);
    if (m_dropTargetItem)
        m_dropTargetItem->dropped(event);
    else
        emit dropped(event, m_dropInsertItem);
    m_dragOpenTimer->stop();
    m_autoScrollTimer->stop();
    clearDropTarget();
    clearDropInsertItem();
}

void CVListView::showSearchBar()
{
    if (!m_searchBar) {
        m_searchBar = new CVSearchBar(this);
        const int barHeight = m_searchBar->sizeHint().height();
        m_searchBar->setGeometry(frameWidth(), height() - barHeight - frameWidth(),
                                 viewport()->width(), barHeight);
        connect(m_searchBar, SIGNAL(startSearch(QString)), this, SLOT(search(QString)));
        connect(m_searchBar, SIGNAL(nextSearchResult()), this, SLOT(nextSearchResult()));
        connect(m_searchBar, SIGNAL(previousSearchResult()), this, SLOT(previousSearchResult()));
        connect(m_searchBar, SIGNAL(hidden()), this, SLOT(triggerUpdate()));
        connect(m_searchBar, SIGNAL(hidden()), this, SLOT(setFocus()));
        connect(m_searchBar, SIGNAL(returnPressed()), this, SLOT(onReturnPressed()));
    }
    m_searchBar->show();
    m_searchBar->setFocus(Qt::OtherFocusReason);
    triggerUpdate();
}

void CVListView::setSearchDirection(CVListView::SearchDirection direction)
{
    m_searchDirection = direction;
}

void CVListView::nextSearchResult()
{
    if (m_searchText.isEmpty())
        return;
    m_searchDirection = SearchForward;
    search(m_searchText);
}

void CVListView::previousSearchResult()
{
    if (m_searchText.isEmpty())
        return;
    m_searchDirection = SearchBackward;
    search(m_searchText);
}

void CVListView::onReturnPressed()
{
    emit returnPressed(m_currentItem);
}

bool CVListView::isSearchMatch(CVListViewItem *item) const
{
    for (int column = 0; column < m_header->count(); ++column) {
        if (item->text(column).indexOf(m_searchText, 0, Qt::CaseInsensitive) != -1)
            return true;
    }
    return false;
}

void CVListView::search(const QString &text)
{
    if (text != m_searchText) {
        m_searchText = text;
        m_lastSearchHit = nullptr;
        m_searchDirection = SearchForward;
    }
    const bool forward = m_searchDirection == SearchForward;

    CVListViewItemIterator it(this, 1);
    CVListViewItem *first = it.current();
    // The final item of a forward walk: the last child of the last child ... of the last
    // top-level item, in stored order.
    CVListViewItem *last = first;
    while (last && last->nextSibling())
        last = last->nextSibling();
    while (last && last->firstChildUnsorted()) {
        last = last->firstChildUnsorted();
        while (last->nextSibling())
            last = last->nextSibling();
    }

    CVListViewItem *lastHit = m_lastSearchHit;
    if (lastHit) {
        it.setCurrent(lastHit);
        if (forward)
            ++it;
        else
            --it;
        if (!it.current())
            it.setCurrent(forward ? first : last);
    } else {
        it.setCurrent(forward ? first : last);
    }

    // Without an earlier hit the walk runs to the end once; after one it wraps round and ends
    // with the earlier hit itself, so that an only match is found again.
    CVListViewItem *hit = nullptr;
    bool wrapped = false;
    while (CVListViewItem *item = it.current()) {
        if (isSearchMatch(item)) {
            hit = item;
            break;
        }
        if (item == lastHit)
            break;
        if (forward)
            ++it;
        else
            --it;
        if (!it.current() && lastHit && !wrapped) {
            wrapped = true;
            it.setCurrent(forward ? first : last);
        }
    }

    if (hit) {
        m_lastSearchHit = hit;
        setCurrentItem(hit);
        // A receiver of the selection signals may have deleted it.
        if (m_lastSearchHit == hit)
            ensureItemVisible(hit);
        if (m_searchBar)
            m_searchBar->setNotFound(false);
    } else if (m_searchBar) {
        m_searchBar->setNotFound(true);
    }
}
