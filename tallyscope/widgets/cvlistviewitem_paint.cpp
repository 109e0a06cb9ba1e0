// Painting of list view items through the view's style.

#include "cvlistviewitem.h"

#include "cvlistview.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

namespace {

const char ellipsis[] = "...";

QStyle *styleOf(const CVListView *view)
{
    return view ? view->style() : QApplication::style();
}

// Shortens text to fit width, keeping its end (right-aligned), its start (left-aligned) or
// both ends (other alignments), and marks the cut with "...".
QString elidedText(const QString &text, int width, int flags, const QFontMetrics &fm)
{
    const QString dots = QLatin1String(ellipsis);
    const int dotsWidth = fm.horizontalAdvance(dots);
    const int length = text.length();
    QString s;
    if (flags & Qt::AlignRight) {
        for (int i = 1; i <= length; ++i) {
            const QString candidate = text.at(length - i) + s;
            if (width <= fm.horizontalAdvance(candidate) + dotsWidth)
                break;
            s = candidate;
        }
        if (s.isEmpty())
            s = text.right(1);
        return dots + s;
    }
    if (flags & Qt::AlignLeft) {
        for (int i = 0; i < length; ++i) {
            const QString candidate = s + text.at(i);
            if (width <= fm.horizontalAdvance(candidate) + dotsWidth)
                break;
            s = candidate;
        }
        if (s.isEmpty())
            s = text.left(1);
        return s + dots;
    }
    // Characters go from the middle, two at a time, until the rest and the dots fit; the dots
    // take the place of the last character removed.
    s = text;
    int gap = 0;
    while (!s.isEmpty()) {
        gap = s.length() / 2;
        s.remove(gap, 1);
        if (s.isEmpty() || fm.horizontalAdvance(s) + dotsWidth <= width)
            break;
        gap = s.length() / 2;
        s.remove(gap, 1);
    }
    if (s.isEmpty())
        s = text.left(1);
    s.insert(qMin(gap, s.length()), dots);
    return s;
}

} // namespace

int CVListViewItem::iconWidth() const
{
    if (!m_view || icon().isNull())
        return 0;
    return m_view->style()->pixelMetric(QStyle::PM_SmallIconSize);
}

void CVListViewItem::paintBackground(QPainter *painter, const QStyleOption &option,
                                     const QRect &rect, int column, int row)
{
    QStyleOption opt(option);
    if (!m_enabled)
        opt.state &= ~QStyle::State_Enabled;
    QBrush brush;
    if (m_selected) {
        brush = opt.palette.brush(QPalette::Highlight);
    } else {
        brush = opt.palette.brush(row % 2 ? QPalette::AlternateBase : QPalette::Base);
        if (m_view && column == m_view->sortColumn())
            brush = QBrush(brush.color().darker(108));
    }
    painter->fillRect(rect, brush);
}

void CVListViewItem::paintBranches(QPainter *painter, const QStyleOption &option,
                                   const QRect &rect, int, int)
{
    m_expanderRect = QRect();
    const int decorated = m_view && m_view->rootIsDecorated() ? 1 : 0;
    const int levels = m_depth + decorated;
    if ((m_depth == 0 && !decorated) || levels <= 0)
        return;
    QStyle *style = styleOf(m_view);
    const int unit = rect.width() / levels;
    if (unit <= 0)
        return;
    QRect cell(rect.left() + ((rect.width() - unit) / unit) * unit, rect.top(), unit,
               rect.height());

    QStyleOption base(option);
    if (!m_enabled)
        base.state &= ~QStyle::State_Enabled;
    QStyleOption own(base);
    own.rect = cell;
    if (m_selected)
        own.state |= QStyle::State_Selected;
    if (m_open)
        own.state |= QStyle::State_Open;
    if (m_expandable || m_childCount)
        own.state |= QStyle::State_Children;
    if (m_nextSibling)
        own.state |= QStyle::State_Sibling;
    own.state |= QStyle::State_Item;
    painter->setPen(own.palette.color(QPalette::Text));
    painter->setBrush(Qt::NoBrush);
    style->drawPrimitive(QStyle::PE_IndicatorBranch, &own, painter, nullptr);
    if (m_expandable || m_childCount)
        m_expanderRect = style->subElementRect(QStyle::SE_TreeViewDisclosureItem, &own, m_view);

    // The vertical lines of the ancestors that have siblings further down.
    const int lowestDepth = decorated ? 0 : 1;
    for (CVListViewItem *ancestor = m_parentItem; ancestor && ancestor->m_depth >= lowestDepth;
         ancestor = ancestor->m_parentItem) {
        cell.translate(-unit, 0);
        QStyleOption line(base);
        line.rect = cell;
        if (ancestor->m_nextSibling)
            line.state |= QStyle::State_Sibling;
        style->drawPrimitive(QStyle::PE_IndicatorBranch, &line, painter, nullptr);
    }
    painter->setBrushOrigin(0, 0);
}

void CVListViewItem::paintCell(QPainter *painter, const QStyleOption &option, const QRect &rect,
                               int column)
{
    QStyleOption opt(option);
    if (!m_enabled)
        opt.state &= ~QStyle::State_Enabled;
    const bool enabled = opt.state & QStyle::State_Enabled;
    QStyle *style = styleOf(m_view);
    const QFontMetrics fm = painter->fontMetrics();
    if (m_cellRects.size() < column + 1)
        m_cellRects.resize(column + 1);
    QRect r = rect;

    if (column == 0 && m_checkable) {
        QStyleOptionButton check;
        check.palette = opt.palette;
        check.fontMetrics = fm;
        check.rect = rect;
        check.state = QStyle::State_None;
        if (m_view && m_view->hasFocus() && m_selected)
            check.state |= QStyle::State_HasFocus;
        if (m_checkEnabled && enabled)
            check.state |= QStyle::State_Enabled;
        QRect indicator = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &check,
                                                m_view);
        indicator.translate(2, 0);
        check.rect = indicator;
        m_checkRect = indicator;
        if (isChecked())
            check.state |= QStyle::State_On;
        else if (m_checkedDescendants >= 1)
            check.state |= QStyle::State_NoChange;
        else
            check.state |= QStyle::State_Off;
        if (m_selected)
            check.state |= QStyle::State_Selected;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, m_view);
        r.setLeft(indicator.right() + 3);
    }

    const QIcon itemIcon = column == 0 ? icon() : QIcon();
    if (!itemIcon.isNull()) {
        const int size = iconWidth();
        const QPixmap pixmap = itemIcon.pixmap(size, size,
                                               enabled ? QIcon::Normal : QIcon::Disabled,
                                               QIcon::Off);
        painter->drawPixmap(r.left(), r.top() + r.height() / 2 - size / 2, pixmap);
        r.setLeft(r.left() + size + 2);
    }

    const QColor color = textColor();
    if (color.isValid()) {
        painter->setPen(m_selected ? opt.palette.color(QPalette::HighlightedText) : color);
    } else {
        const bool grey = !m_enabled || (m_checkable && !m_checkEnabled);
        painter->setPen(opt.palette.color(grey ? QPalette::Disabled : QPalette::Active,
                                          m_selected ? QPalette::HighlightedText
                                                     : QPalette::Text));
    }

    if (column == 0 && m_view && m_view->hasFocus() && m_selected)
        paintFocus(painter, option, r);

    r.setLeft(r.left() + 2);
    r.setRight(r.right() - 4);

    QString cellText = text(column);
    const int alignment = m_view ? int(m_view->columnAlignment(column)) : int(Qt::AlignLeft);
    const int flags = alignment | Qt::AlignVCenter | Qt::TextSingleLine;
    if (fm.horizontalAdvance(cellText) > r.width())
        cellText = elidedText(cellText, r.width(), flags, fm);

    painter->save();
    if (m_bold) {
        QFont boldFont = painter->font();
        boldFont.setWeight(QFont::Bold);
        painter->setFont(boldFont);
    }
    QRect bounding;
    painter->drawText(r, flags, cellText, &bounding);
    m_cellRects[column] = bounding;
    painter->restore();
}

void CVListViewItem::paintFocus(QPainter *painter, const QStyleOption &option, const QRect &rect)
{
    QStyleOptionFocusRect focus;
    focus.palette = option.palette;
    focus.state = option.state | QStyle::State_KeyboardFocusChange;
    if (!m_enabled)
        focus.state &= ~QStyle::State_Enabled;
    focus.rect = rect;
    focus.backgroundColor = option.palette.color(m_selected ? QPalette::Highlight
                                                            : QPalette::Base);
    styleOf(m_view)->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, nullptr);
}
