#include "cvheader.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QToolTip>

namespace {

const int minimumSectionWidth = 20;
const int handleReach = 2;

QList<int> intList(const QVariant &value)
{
    QList<int> result;
    for (const QVariant &entry : value.toList()) {
        bool ok = false;
        const int number = entry.toInt(&ok);
        result.append(ok ? number : -1);
    }
    return result;
}

} // namespace

CVHeader::CVHeader(QWidget *parent)
    : QWidget(parent)
{
    setPalette(QApplication::palette("QHeaderView"));
    setFont(QApplication::font("QHeaderView"));
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setMouseTracking(true);
}

CVHeader::~CVHeader()
{
    if (!m_settingsGroup.isEmpty())
        saveLayout();
}

int CVHeader::logicalIndex(int visual) const
{
    if (visual < 0 || visual >= m_visualOrder.size())
        return -1;
    return m_visualOrder.at(visual);
}

int CVHeader::visualIndex(int section) const
{
    return m_visualOrder.indexOf(section);
}

bool CVHeader::isSectionVisible(int section) const
{
    return isValidSection(section) && visualIndex(section) != -1;
}

int CVHeader::sectionSize(int section) const
{
    return isValidSection(section) ? m_sections.at(section).width : 0;
}

int CVHeader::sectionPos(int section) const
{
    if (!isValidSection(section))
        return 0;
    int pos = 0;
    for (int logical : m_visualOrder) {
        if (logical == section)
            break;
        pos += m_sections.at(logical).width;
    }
    return pos;
}

int CVHeader::sectionAt(int x) const
{
    int pos = 0;
    for (int logical : m_visualOrder) {
        const int width = m_sections.at(logical).width;
        if (x >= pos && x < pos + width)
            return logical;
        pos += width;
    }
    return -1;
}

int CVHeader::totalWidth() const
{
    int total = 0;
    for (int logical : m_visualOrder)
        total += m_sections.at(logical).width;
    return total;
}

QString CVHeader::sectionLabel(int section) const
{
    return isValidSection(section) ? m_sections.at(section).label : QString();
}

Qt::Alignment CVHeader::sectionAlignment(int section) const
{
    return isValidSection(section) ? m_sections.at(section).alignment : Qt::AlignLeft;
}

QString CVHeader::sectionToolTip(int section) const
{
    return isValidSection(section) ? m_sections.at(section).toolTip : QString();
}

int CVHeader::stretchSection() const
{
    switch (m_stretchMode) {
    case StretchLast:
        return logicalIndex(visibleCount() - 1);
    case StretchFirst:
        return logicalIndex(0);
    case StretchNone:
        break;
    }
    return -1;
}

QStyleOptionHeader CVHeader::sectionStyleOption(int visual) const
{
    QStyleOptionHeader option;
    option.initFrom(this);
    const int section = logicalIndex(visual);
    if (section < 0)
        return option;
    const Section &s = m_sections.at(section);
    const int pos = sectionPos(section);
    option.rect = QRect(pos, 0, s.width, height());
    option.section = visual;
    option.text = s.label;
    option.textAlignment = s.alignment;
    option.orientation = Qt::Horizontal;
    option.state = QStyle::State_Horizontal;
    if (isEnabled())
        option.state |= QStyle::State_Enabled;
    if (window()->isActiveWindow())
        option.state |= QStyle::State_Active;
    option.state |= section == m_pressedSection ? QStyle::State_Sunken : QStyle::State_Raised;
    if (section == m_hoverSection)
        option.state |= QStyle::State_MouseOver;

    const int last = visibleCount() - 1;
    if (visual == 0)
        option.position = QStyleOptionHeader::Beginning;
    else if (visual == last)
        option.position = QStyleOptionHeader::End;
    else
        option.position = QStyleOptionHeader::Middle;

    if (m_pressedSection != -1 && logicalIndex(visual - 1) == m_pressedSection)
        option.selectedPosition = QStyleOptionHeader::PreviousIsSelected;
    else if (m_pressedSection != -1 && logicalIndex(visual + 1) == m_pressedSection)
        option.selectedPosition = QStyleOptionHeader::NextIsSelected;
    else
        option.selectedPosition = QStyleOptionHeader::NotAdjacent;

    if (section == m_sortSection)
        option.sortIndicator = m_sortDescending ? QStyleOptionHeader::SortUp
                                                : QStyleOptionHeader::SortDown;
    else
        option.sortIndicator = QStyleOptionHeader::None;
    return option;
}

QSize CVHeader::sizeHint() const
{
    QStyleOptionHeader option;
    option.initFrom(this);
    const QSize size = style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(-1, -1),
                                                 this);
    return QSize(totalWidth(), size.height());
}

void CVHeader::addSection(const QString &label, int width, Qt::Alignment alignment, bool visible)
{
    Section section;
    section.label = label;
    section.width = width;
    section.alignment = alignment;
    section.preferredWidth = width;
    m_sections.append(section);
    if (visible)
        m_visualOrder.append(m_sections.size() - 1);
    update();
}

void CVHeader::resizeSection(int section, int width)
{
    if (!isValidSection(section) || width < minimumSectionWidth)
        return;
    m_sections[section].width = width;
    m_sections[section].preferredWidth = width;
}

void CVHeader::setSectionWidth(int section, int width)
{
    if (!isValidSection(section) || width < minimumSectionWidth)
        return;
    m_sections[section].width = width;
}

void CVHeader::setSectionToolTip(int section, const QString &text)
{
    if (isValidSection(section))
        m_sections[section].toolTip = text;
}

void CVHeader::setSectionVisible(int section, bool visible)
{
    if (!isValidSection(section) || isSectionVisible(section) == visible)
        return;
    const int stretch = stretchSection();
    const int shown = visibleCount();
    if (visible) {
        m_visualOrder.insert(qMin(section, shown), section);
        if (stretch >= 0) {
            Section &s = m_sections[stretch];
            const int floor = qMax(s.preferredWidth, minimumSectionWidth);
            s.width = qMax(s.width - m_sections.at(section).width, floor);
        }
    } else {
        // The last visible section stays, or the header would have nothing to show.
        if (shown <= 1)
            return;
        m_visualOrder.removeAll(section);
        if (stretch >= 0)
            m_sections[stretch].width += m_sections.at(section).width;
    }
    update();
    emit layoutChanged();
}

void CVHeader::setSortIndicator(int section, bool descending)
{
    if (section != m_sortSection && isValidSection(section)) {
        const QStyleOptionHeader option = sectionStyleOption(visualIndex(section));
        const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, &option, this);
        const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, &option, this);
        const int mark = style()->pixelMetric(QStyle::PM_HeaderMarkSize, &option, this);
        const int needed = fontMetrics().horizontalAdvance(m_sections.at(section).label)
                           + 2 * (grip + margin) + mark;
        const int missing = needed - m_sections.at(section).width;
        if (missing > 0) {
            const int stretch = stretchSection();
            if (stretch >= 0) {
                Section &s = m_sections[stretch];
                s.width = qMax(minimumSectionWidth, s.width - missing);
            }
            setSectionWidth(section, needed);
        }
    }
    m_sortSection = section;
    m_sortDescending = descending;
    update();
}

void CVHeader::restoreLayout(const QString &group)
{
    m_settingsGroup = group;
    QSettings settings;
    settings.beginGroup(group);
    const QList<int> widths = intList(settings.value(QStringLiteral("widths")));
    const QList<int> positions = intList(settings.value(QStringLiteral("positions")));
    settings.endGroup();
    if (positions.isEmpty())
        return;

    const int m = qMin(positions.size(), count());
    QVector<int> order(m, -1);
    for (int i = 0; i < m; ++i) {
        // Settings written elsewhere may hold fewer widths, positions past the end, or a
        // position taken twice: such entries keep what the section has.
        if (i < widths.size() && widths.at(i) >= minimumSectionWidth) {
            m_sections[i].width = widths.at(i);
            m_sections[i].preferredWidth = widths.at(i);
        }
        const int p = positions.at(i);
        if (p >= 0 && p < m && order.at(p) == -1)
            order[p] = i;
    }
    order.removeAll(-1);
    m_visualOrder = order;
}

void CVHeader::saveLayout() const
{
    QVariantList widths;
    QVariantList positions;
    for (int i = 0; i < count(); ++i) {
        widths.append(m_sections.at(i).width);
        positions.append(visualIndex(i));
    }
    QSettings settings;
    settings.beginGroup(m_settingsGroup);
    settings.setValue(QStringLiteral("widths"), widths);
    settings.setValue(QStringLiteral("positions"), positions);
    settings.endGroup();
}

void CVHeader::setOffset(int offset)
{
    m_offset = offset;
    update();
}

void CVHeader::updateStretchSection()
{
    const int stretch = stretchSection();
    if (stretch < 0)
        return;
    Section &s = m_sections[stretch];
    const int free = width() + s.width - totalWidth();
    const int newWidth = qMax(qMax(free, s.preferredWidth), minimumSectionWidth);
    if (newWidth == s.width)
        return;
    s.width = newWidth;
    emit layoutChanged();
    update();
}

void CVHeader::onColumnChecked(bool checked)
{
    QAction *action = qobject_cast<QAction *>(sender());
    if (action)
        setSectionVisible(action->data().toInt(), checked);
}

int CVHeader::handleAt(int x) const
{
    int edge = 0;
    for (int visual = 0; visual < m_visualOrder.size(); ++visual) {
        edge += m_sections.at(m_visualOrder.at(visual)).width;
        if (qAbs(x - edge) <= handleReach)
            return visual;
    }
    return -1;
}

int CVHeader::boundaryNearest(int x) const
{
    int best = 0;
    int bestDistance = qAbs(x);
    int boundary = 0;
    for (int visual = 0; visual < m_visualOrder.size(); ++visual) {
        boundary += m_sections.at(m_visualOrder.at(visual)).width;
        const int distance = qAbs(x - boundary);
        if (distance < bestDistance) {
            best = visual + 1;
            bestDistance = distance;
        }
    }
    return best;
}

void CVHeader::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_sections.isEmpty())
        return;
    const int x = event->pos().x() + m_offset;
    m_hoverSection = -1;
    const int handle = handleAt(x);
    if (handle != -1) {
        m_handleIndex = handle + 1;
        m_resizing = true;
        m_lastX = x;
        setCursor(Qt::SizeHorCursor);
        return;
    }
    const int section = sectionAt(x);
    if (section != -1) {
        m_pressedSection = section;
        m_lastX = x;
        update();
    }
}

void CVHeader::mouseMoveEvent(QMouseEvent *event)
{
    if (m_sections.isEmpty())
        return;
    const int x = event->pos().x() + m_offset;

    if (m_resizing) {
        const int section = logicalIndex(m_handleIndex - 1);
        if (section < 0)
            return;
        Section &s = m_sections[section];
        int delta = x - m_lastX;
        m_lastX = x;
        if (s.width + delta < minimumSectionWidth) {
            const int limited = minimumSectionWidth - s.width;
            // Keep the handle under the point where the section reached its minimum.
            m_lastX += limited - delta;
            delta = limited;
        }
        s.width += delta;
        s.preferredWidth = s.width;
        emit layoutChanged();
        update();
        return;
    }

    if (m_moving) {
        m_lastX = x;
        m_moveTarget = boundaryNearest(x);
        update();
        return;
    }

    if (m_pressedSection != -1 && (event->buttons() & Qt::LeftButton)
        && qAbs(m_lastX - x) >= QApplication::startDragDistance() && visibleCount() > 1) {
        const int section = sectionAt(x);
        if (section == -1)
            return;
        m_moving = true;
        m_handleIndex = visualIndex(section);
        // No drop position until the pointer moves on: a release now leaves the order alone.
        m_moveTarget = -1;
        m_lastX = x;
        m_grabOffset = x - sectionPos(section);
        setCursor(Qt::SizeHorCursor);
        m_dragPixmap = renderDragPixmap(section);
        update();
        return;
    }

    if (handleAt(x) != -1) {
        setCursor(Qt::SizeHorCursor);
        return;
    }
    setCursor(Qt::ArrowCursor);
    const int section = sectionAt(x);
    if (section != m_hoverSection) {
        m_hoverSection = section;
        update();
    }
}

void CVHeader::mouseReleaseEvent(QMouseEvent *)
{
    if (m_moving) {
        m_dragPixmap = QPixmap();
        const int n = visibleCount();
        if (m_moveTarget >= 0 && m_moveTarget <= n && m_moveTarget != m_handleIndex
            && m_handleIndex >= 0 && m_handleIndex < n) {
            const int section = m_visualOrder.takeAt(m_handleIndex);
            int target = m_moveTarget;
            if (target > m_handleIndex)
                --target;
            m_visualOrder.insert(target, section);
            emit layoutChanged();
        }
    } else if (!m_resizing && m_pressedSection != -1) {
        emit clicked(m_pressedSection);
    }
    m_pressedSection = -1;
    m_resizing = false;
    m_moving = false;
    update();
}

void CVHeader::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_sections.isEmpty())
        return;
    const int handle = handleAt(event->pos().x() + m_offset);
    if (handle == -1)
        return;
    event->accept();
    emit resizeHandleDoubleClicked(logicalIndex(handle));
}

void CVHeader::leaveEvent(QEvent *)
{
    m_hoverSection = -1;
    update();
}

void CVHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateStretchSection();
}

QPixmap CVHeader::renderDragPixmap(int section) const
{
    const Section &s = m_sections.at(section);
    QPixmap pixmap(qMax(1, s.width), qMax(1, height()));
    pixmap.fill(Qt::transparent);
    QStyleOptionHeader option;
    option.initFrom(this);
    option.state = QStyle::State_Raised;
    option.rect = pixmap.rect();
    option.text = s.label;
    option.textAlignment = s.alignment;
    option.orientation = Qt::Horizontal;
    option.section = section;
    QPainter painter(&pixmap);
    style()->drawControl(QStyle::CE_Header, &option, &painter, this);
    return pixmap;
}

void CVHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.translate(-m_offset, 0);
    for (int visual = 0; visual < visibleCount(); ++visual) {
        const QStyleOptionHeader option = sectionStyleOption(visual);
        style()->drawControl(QStyle::CE_Header, &option, &painter, this);
    }
    if (!m_moving)
        return;
    painter.drawPixmap(m_lastX - m_grabOffset, 0, m_dragPixmap);
    const int n = visibleCount();
    if (m_moveTarget < 0 || m_moveTarget > n)
        return;
    const int x = m_moveTarget == n ? totalWidth() : sectionPos(logicalIndex(m_moveTarget));
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(x, 0, x, height());
}

void CVHeader::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *fit = menu.addAction(tr("Fit Contents Of All Columns"));
    connect(fit, SIGNAL(triggered()), this, SIGNAL(fitContentsOfColumns()));
    menu.addSeparator();
    for (int section = 0; section < count(); ++section) {
        QAction *action = menu.addAction(m_sections.at(section).label);
        action->setCheckable(true);
        action->setChecked(isSectionVisible(section));
        action->setData(section);
        connect(action, SIGNAL(triggered(bool)), this, SLOT(onColumnChecked(bool)));
    }
    menu.exec(event->globalPos());
}

bool CVHeader::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    QHelpEvent *help = static_cast<QHelpEvent *>(event);
    event->accept();
    const int x = help->pos().x() + m_offset;
    for (int visual = 0; visual < visibleCount(); ++visual) {
        const int section = logicalIndex(visual);
        const Section &s = m_sections.at(section);
        const int pos = sectionPos(section);
        if (!(pos < x && x < pos + s.width))
            continue;
        if (!s.toolTip.isEmpty()) {
            QToolTip::showText(help->globalPos(), s.toolTip, this);
            return true;
        }
        const QStyleOptionHeader option = sectionStyleOption(visual);
        int available = s.width - style()->pixelMetric(QStyle::PM_HeaderGripMargin, &option, this);
        if (section == m_sortSection)
            available -= style()->pixelMetric(QStyle::PM_HeaderMarkSize, &option, this)
                         + style()->pixelMetric(QStyle::PM_HeaderMargin, &option, this);
        if (fontMetrics().horizontalAdvance(s.label) > available)
            QToolTip::showText(help->globalPos(), s.label, this);
        else
            QToolTip::hideText();
        return true;
    }
    return true;
}
