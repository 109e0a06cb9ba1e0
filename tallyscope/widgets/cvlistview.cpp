#include "cvlistview.h"

#include "cvheader.h"
#include "cvlistviewitem.h"
#include "cvlistviewitemiterator.h"
#include "cvsearchbar.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QStyleOptionButton>
#include <QTimer>
#include <QToolTip>

namespace {

const int updateDelayMs = 10;
const int indentStep = 20;
const int initialCellWidgetSlots = 100;

} // namespace

CVListView::CVListView(QWidget *parent)
    : QAbstractScrollArea(parent),
      m_cellWidgets(initialCellWidgetSlots, nullptr)
{
    setAttribute(Qt::WA_MacShowFocusRect);
    setPalette(QApplication::palette("QAbstractItemView"));

    // The root is built while m_rootItem is still null, so it inserts itself nowhere.
    m_rootItem = new CVListViewItem(this, false);
    m_rootItem->setOpen(true);

    m_rowHeight = fontMetrics().lineSpacing() + 4;
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(m_rowHeight);

    m_header = new CVHeader(this);
    m_header->setSortIndicator(m_sortColumn, m_sortDescending);
    connect(m_header, SIGNAL(layoutChanged()), this, SLOT(onLayoutChanged()));
    connect(m_header, SIGNAL(clicked(int)), this, SLOT(onHeaderClicked(int)));
    connect(m_header, SIGNAL(resizeHandleDoubleClicked(int)), this,
            SLOT(onResizeHandleDoubleClicked(int)));
    connect(m_header, SIGNAL(fitContentsOfColumns()), this, SLOT(onFitContentsOfColumns()));
    connect(horizontalScrollBar(), SIGNAL(sliderMoved(int)), m_header, SLOT(setOffset(int)));
    connect(horizontalScrollBar(), SIGNAL(valueChanged(int)), m_header, SLOT(setOffset(int)));

    m_updateTimer = new QTimer(this);
    m_updateTimer->setInterval(updateDelayMs);
    m_updateTimer->setSingleShot(true);
    connect(m_updateTimer, SIGNAL(timeout()), this, SLOT(onUpdate()));
    m_renameTimer = new QTimer(this);
    connect(m_renameTimer, SIGNAL(timeout()), this, SLOT(onRenameTimer()));
    m_dragOpenTimer = new QTimer(this);
    connect(m_dragOpenTimer, SIGNAL(timeout()), this, SLOT(onDragTimer()));
    m_autoScrollTimer = new QTimer(this);

    m_searchShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+f")), this);
    m_searchShortcut->setContext(Qt::WidgetShortcut);
    connect(m_searchShortcut, SIGNAL(activated()), this, SLOT(showSearchBar()));

    setFocusPolicy(Qt::StrongFocus);
}

CVListView::~CVListView()
{
    delete m_rootItem;
    m_rootItem = nullptr;
    for (CVListViewItemIterator *iterator : qAsConst(m_iterators))
        iterator->detach();
    m_iterators.clear();
}

int CVListView::branchIndent(const CVListViewItem *item) const
{
    return ((m_rootIsDecorated ? 1 : 0) + item->depth()) * indentStep;
}

void CVListView::addColumn(const QString &label, int width, Qt::Alignment alignment,
                           bool visible)
{
    m_header->addSection(label, width, alignment, visible);
    updateScrollBars();
    updateGeometry();
}

void CVListView::insertItem(CVListViewItem *item)
{
    if (m_rootItem)
        m_rootItem->insertItem(item);
}

CVListViewItem *CVListView::firstChild() const
{
    return m_rootItem->firstChild(true);
}

void CVListView::setRootIsDecorated(bool decorated)
{
    m_rootIsDecorated = decorated;
    triggerUpdate();
}

void CVListView::deleteItem(CVListViewItem *item)
{
    delete item;
}

void CVListView::setCurrentItem(CVListViewItem *item)
{
    if (m_selectionMode == 0 || item == m_currentItem)
        return;
    changeCurrentItem(item);
}

void CVListView::changeCurrentItem(CVListViewItem *item)
{
    if (item == m_currentItem)
        return;
    const bool updatesWereEnabled = updatesEnabled();
    setUpdatesEnabled(false);
    CVListViewItem *previous = m_currentItem;
    if (previous) {
        for (QWidget *&widget : m_cellWidgets) {
            if (widget)
                widget->deleteLater();
            widget = nullptr;
        }
        if (previous->m_renameEditor)
            previous->cancelRename();
        previous->setSelected(false);
    }
    m_currentItem = item;
    if (item) {
        item->setSelected(true);
        ensureItemVisible(item);
        if (m_cellWidgetsEnabled) {
            if (m_cellWidgets.size() < m_header->count())
                m_cellWidgets.resize(m_header->count());
            const QRect row = item->itemRect();
            for (int visual = 0; visual < m_header->visibleCount(); ++visual) {
                const int column = m_header->logicalIndex(visual);
                QWidget *widget = item->createCellWidget(column);
                m_cellWidgets[column] = widget;
                if (!widget)
                    continue;
                widget->setParent(viewport());
                int x = m_header->sectionPos(column);
                if (visual == 0)
                    x += branchIndent(item) + 1 + (item->isCheckable() ? 14 : 0)
                         + item->iconWidth();
                widget->move(contentsToViewport(QPoint(x, row.top())));
                widget->resize(m_header->sectionPos(column) + m_header->sectionSize(column) - x,
                               m_rowHeight);
                widget->show();
                if (!item->isEnabled())
                    widget->setEnabled(false);
            }
        }
    }
    setUpdatesEnabled(updatesWereEnabled);
    triggerUpdate();
    emit selectionChanged(item);
    emit selectionChanged(item, previous);
}

void CVListView::cancelCurrentRename()
{
    if (m_currentItem && m_currentItem->m_renameEditor)
        m_currentItem->cancelRename();
}

void CVListView::clear()
{
    const bool updatesWereEnabled = updatesEnabled();
    setUpdatesEnabled(false);
    CVListViewItem *item = m_rootItem->m_firstChildItem;
    while (item) {
        CVListViewItem *next = item->m_nextSibling;
        deleteItem(item);
        item = next;
    }
    m_currentItem = nullptr;
    setUpdatesEnabled(updatesWereEnabled);
    triggerUpdate();
}

void CVListView::ensureItemVisible(CVListViewItem *item)
{
    if (!item)
        return;
    for (CVListViewItem *ancestor = item->parent(); ancestor; ancestor = ancestor->parent()) {
        if (!ancestor->isOpen())
            ancestor->setOpen(true);
    }
    updateScrollBars();
    const QRect rect = item->itemRect();
    QScrollBar *scrollBar = verticalScrollBar();
    const int value = scrollBar->value();
    const int visibleHeight = viewport()->height();
    if (rect.top() < value)
        scrollBar->setValue(rect.top());
    else if (rect.bottom() > value + visibleHeight - 1)
        scrollBar->setValue(rect.bottom() - visibleHeight + 1);
}

CVListViewItem *CVListView::itemAt(int contentsY) const
{
    if (contentsY < 0)
        return nullptr;
    const int row = contentsY / m_rowHeight;
    CVListViewItem *item = m_rootItem->firstChild(true);
    for (int i = 0; i < row && item; ++i)
        item = item->itemBelow();
    return item;
}

QPoint CVListView::contentsToViewport(const QPoint &pos) const
{
    return pos - QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QPoint CVListView::viewportToContents(const QPoint &pos) const
{
    return pos + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void CVListView::triggerUpdate()
{
    if (isVisible())
        m_updateTimer->start();
}

void CVListView::onUpdate()
{
    viewport()->setUpdatesEnabled(false);
    updateScrollBars();
    viewport()->setUpdatesEnabled(true);
    viewport()->update();
}

void CVListView::updateScrollBars()
{
    if (!isVisible())
        return;
    const int frame = frameWidth();
    const int viewportWidth = viewport()->width();
    int top = 0;
    if (m_header->isHidden()) {
        // Resize first, then deliver the event, so that the stretch section follows the width.
        const QSize oldSize = m_header->size();
        m_header->resize(viewportWidth, m_header->height());
        QResizeEvent resize(m_header->size(), oldSize);
        QCoreApplication::sendEvent(m_header, &resize);
    } else {
        top = m_header->sizeHint().height();
        m_header->setGeometry(frame, frame, viewportWidth, top);
    }

    int bottom = 0;
    if (m_searchBar && !m_searchBar->isHidden()) {
        bottom = m_searchBar->sizeHint().height();
        int y = height() - bottom - frame;
        if (horizontalScrollBar()->isVisible())
            y -= horizontalScrollBar()->height();
        m_searchBar->setGeometry(frame, y, viewportWidth, bottom);
    }
    setViewportMargins(0, top, 0, bottom);

    const int total = m_header->totalWidth();
    if (m_header->offset() != 0 && total < m_header->width() + m_header->offset())
        horizontalScrollBar()->setValue(total - m_header->width());
    horizontalScrollBar()->setRange(0, qMax(0, total - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    const int contentHeight = m_rootItem->totalRows() * m_rowHeight;
    verticalScrollBar()->setRange(0, qMax(0, contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->raise();
}

void CVListView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    QStyleOption option;
    option.initFrom(this);
    if (!hasFocus())
        option.state &= ~QStyle::State_Active;
    if (!(option.state & QStyle::State_Enabled))
        option.palette.setCurrentColorGroup(QPalette::Disabled);
    else if (option.state & QStyle::State_Active)
        option.palette.setCurrentColorGroup(QPalette::Active);
    else
        option.palette.setCurrentColorGroup(QPalette::Inactive);

    const QRect exposed = event->rect();
    const int scrollX = horizontalScrollBar()->value();
    const int scrollY = verticalScrollBar()->value();
    const int x0 = exposed.left() + scrollX;
    const int y0 = exposed.top() + scrollY;
    const int w = exposed.width();
    const int h = exposed.height();
    painter.translate(-scrollX, -scrollY);
    painter.setClipping(false);

    const int firstRow = y0 / m_rowHeight;
    const int lastRow = (y0 + h) / m_rowHeight;
    CVListViewItem *item = m_rootItem->firstChild(true);
    for (int i = 0; i < firstRow && item; ++i)
        item = item->itemBelow();

    int row = firstRow;
    for (; row <= lastRow && item; ++row) {
        for (int visual = 0; visual < m_header->visibleCount(); ++visual) {
            const int column = m_header->logicalIndex(visual);
            QRect cell(m_header->sectionPos(column), row * m_rowHeight,
                       m_header->sectionSize(column), m_rowHeight);
            item->paintBackground(&painter, option, cell, column, row);
            if (column == 0) {
                const int indent = branchIndent(item);
                if (indent > 0)
                    item->paintBranches(&painter, option,
                                        QRect(cell.left(), cell.top(), indent + 1, m_rowHeight),
                                        0, row);
                cell.setLeft(cell.left() + indent + 1);
            }
            const bool coveredByWidget = item == m_currentItem && m_cellWidgetsEnabled
                                         && column < m_cellWidgets.size()
                                         && m_cellWidgets.at(column);
            if (!coveredByWidget)
                item->paintCell(&painter, option, cell, column);
        }
        if (item == m_dropInsertItem) {
            painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter.drawLine(0, row * m_rowHeight + 1, m_header->totalWidth(),
                             row * m_rowHeight + 1);
        }
        item = item->itemBelow();
    }

    const int total = m_header->totalWidth();
    const QBrush base = palette().brush(QPalette::Base);
    if (total < x0 + w)
        painter.fillRect(QRect(QPoint(total, y0), QPoint(x0 + w - 1, y0 + h - 1)), base);
    if (row * m_rowHeight < y0 + h)
        painter.fillRect(QRect(QPoint(x0, row * m_rowHeight), QPoint(x0 + w - 1, y0 + h - 1)),
                         base);

    if (m_cellWidgetsEnabled && m_currentItem) {
        const int top = m_currentItem->itemPos() * m_rowHeight;
        for (int visual = 0; visual < m_header->visibleCount(); ++visual) {
            const int column = m_header->logicalIndex(visual);
            QWidget *widget = column < m_cellWidgets.size() ? m_cellWidgets.at(column) : nullptr;
            if (!widget)
                continue;
            int x = m_header->sectionPos(column);
            if (column == 0)
                x += branchIndent(m_currentItem) + 1;
            widget->move(contentsToViewport(QPoint(x, top)));
            widget->resize(m_header->sectionPos(column) + m_header->sectionSize(column) - x,
                           m_rowHeight);
        }
    }
}

void CVListView::invalidateAllSorting()
{
    for (CVListViewItemIterator it(this); it.current(); ++it)
        it.current()->invalidateParentSort(true);
    triggerUpdate();
}

void CVListView::onHeaderClicked(int section)
{
    if (m_sortColumn < 0)
        return;
    if (section == m_sortColumn)
        m_sortDescending = !m_sortDescending;
    else
        m_sortDescending = m_header->sectionAlignment(section) & Qt::AlignRight;
    m_sortColumn = section;
    m_header->setSortIndicator(section, m_sortDescending);
    invalidateAllSorting();
}

void CVListView::setSortColumn(int column)
{
    m_sortColumn = column;
    m_header->setSortIndicator(column, m_sortDescending);
    invalidateAllSorting();
}

void CVListView::setSortOrder(bool descending)
{
    m_sortDescending = descending;
    m_header->setSortIndicator(m_sortColumn, descending);
    invalidateAllSorting();
}

int CVListView::fitColumnWidth(int column) const
{
    if (column < 0 || column >= m_header->count())
        return 0;
    const QFontMetrics fm = fontMetrics();

    QStyleOptionButton check;
    check.palette = palette();
    check.fontMetrics = fm;
    check.rect = QRect(QPoint(0, 0), QPoint(m_header->sectionSize(column) - 1, m_rowHeight - 1));
    check.state &= ~QStyle::State_HasFocus;
    const QRect indicator = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &check,
                                                    this);
    const int checkAllowance = indicator.right() + 5;

    const QStyleOptionHeader headerOption =
        m_header->sectionStyleOption(m_header->visualIndex(column));
    int width = fm.horizontalAdvance(m_header->sectionLabel(column))
                + 2 * style()->pixelMetric(QStyle::PM_HeaderGripMargin, &headerOption, this);
    if (column == m_sortColumn)
        width += style()->pixelMetric(QStyle::PM_HeaderMargin, &headerOption, this)
                 + style()->pixelMetric(QStyle::PM_HeaderMarkSize, &headerOption, this);

    for (CVListViewItemIterator it(const_cast<CVListView *>(this)); it.current(); ++it) {
        CVListViewItem *item = it.current();
        int itemWidth = fm.horizontalAdvance(item->text(column)) + 8;
        if (column == 0) {
            itemWidth += branchIndent(item) + 1;
            if (item->isCheckable())
                itemWidth += checkAllowance;
            if (item->iconWidth() != 0)
                itemWidth += item->iconWidth() + 2;
        }
        width = qMax(width, itemWidth);
    }
    return width;
}

void CVListView::onFitContentsOfColumns()
{
    for (int visual = 0; visual < m_header->visibleCount(); ++visual) {
        const int column = m_header->logicalIndex(visual);
        m_header->resizeSection(column, fitColumnWidth(column));
    }
    m_header->updateStretchSection();
    triggerUpdate();
}

void CVListView::onResizeHandleDoubleClicked(int section)
{
    m_header->resizeSection(section, fitColumnWidth(section));
    triggerUpdate();
}

void CVListView::onLayoutChanged()
{
    cancelCurrentRename();
    triggerUpdate();
}

void CVListView::setChecksEnabled(bool enabled)
{
    for (CVListViewItemIterator it(this); it.current(); ++it)
        it.current()->m_checkEnabled = enabled;
}

bool CVListView::findItem(const QString &text, int column) const
{
    for (CVListViewItemIterator it(const_cast<CVListView *>(this)); it.current(); ++it) {
        if (it.current()->text(column) == text)
            return true;
    }
    return false;
}

void CVListView::setStretchMode(int mode)
{
    m_header->setStretchMode(static_cast<CVHeader::StretchMode>(mode));
}

void CVListView::setSettingsGroup(const QString &group)
{
    m_header->restoreLayout(group);
}

void CVListView::setSearchShortcutEnabled(bool enabled)
{
    m_searchShortcut->setEnabled(enabled);
}

Qt::Alignment CVListView::columnAlignment(int column) const
{
    return m_header->sectionAlignment(column);
}

QSize CVListView::sizeHint() const
{
    const int width = m_header->totalWidth() + 2 * frameWidth() + 2;
    return QSize(width, width * 3 / 4);
}

void CVListView::scrollContentsBy(int dx, int dy)
{
    viewport()->scroll(dx, dy);
}

bool CVListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        QHelpEvent *help = static_cast<QHelpEvent *>(event);
        const QPoint pos = viewportToContents(help->pos());
        const int row = pos.y() / m_rowHeight;
        CVListViewItem *item = itemAt(pos.y());
        if (!item) {
            QToolTip::showText(QPoint(), QString());
        } else {
            const int column = m_header->sectionAt(pos.x());
            if (column >= 0) {
                QString tip = item->text(column).toHtmlEscaped();
                const QString extra = item->toolTip(column);
                bool show = true;
                if (!extra.isEmpty())
                    tip += QStringLiteral("<br>") + extra;
                else
                    show = column < item->m_cellRects.size()
                           && item->m_cellRects.at(column).width()
                                  < viewport()->fontMetrics().horizontalAdvance(tip);
                if (show) {
                    const QRect cell(contentsToViewport(QPoint(m_header->sectionPos(column),
                                                               row * m_rowHeight)),
                                     QSize(m_header->sectionSize(column), m_rowHeight));
                    QToolTip::showText(help->globalPos(),
                                       QStringLiteral("<html>") + tip + QStringLiteral("</html>"),
                                       viewport(), cell);
                } else {
                    QToolTip::hideText();
                }
            }
        }
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CVListView::registerIterator(CVListViewItemIterator *iterator)
{
    m_iterators.append(iterator);
}

void CVListView::unregisterIterator(CVListViewItemIterator *iterator)
{
    m_iterators.removeAll(iterator);
}

void CVListView::itemDestroyed(CVListViewItem *item)
{
    if (item == m_dragSourceItem)
        m_dragSourceItem = nullptr;
}

void CVListView::itemRemoved(CVListViewItem *item)
{
    if (item == m_dropTargetItem)
        m_dropTargetItem = nullptr;
    if (item == m_dropInsertItem)
        m_dropInsertItem = nullptr;
    if (item == m_currentItem)
        changeCurrentItem(nullptr);
    if (item == m_lastSearchHit)
        m_lastSearchHit = nullptr;
    // By index: a receiver of the selection signals may create or drop iterators.
    for (int i = 0; i < m_iterators.size(); ++i) {
        if (m_iterators.at(i)->current() == item)
            m_iterators.at(i)->itemRemoved();
    }
}

void CVListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    cancelCurrentRename();
    m_header->resize(width(), m_header->height());
    updateScrollBars();
}

void CVListView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    // Changes made while hidden were not laid out.
    updateScrollBars();
}

void CVListView::focusInEvent(QFocusEvent *event)
{
    triggerUpdate();
    QAbstractScrollArea::focusInEvent(event);
}

void CVListView::focusOutEvent(QFocusEvent *event)
{
    triggerUpdate();
    QAbstractScrollArea::focusOutEvent(event);
}
