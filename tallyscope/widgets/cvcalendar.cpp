#include "cvcalendar.h"

#include "cachedicon.h"

#include <QImage>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QToolButton>

namespace {

const int arrowWidth = 5;
const int arrowHeight = 9;
const int cellCount = 42;

// A solid triangle pointing left, 1 to 5 to 1 pixels wide, on a transparent ground.
QImage leftArrowImage()
{
    QImage image(arrowWidth, arrowHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < arrowHeight; ++y) {
        const int rowWidth = y < arrowHeight / 2 ? y + 1 : arrowHeight - y;
        for (int x = arrowWidth - rowWidth; x < arrowWidth; ++x)
            image.setPixel(x, y, qRgba(0, 0, 0, 255));
    }
    return image;
}

// The first day of the interval of the given mode that holds date.
QDate snapped(const QDate &date, CVCalendar::SelectionMode mode)
{
    switch (mode) {
    case CVCalendar::SelectWeek:
        return date.addDays(1 - date.dayOfWeek());
    case CVCalendar::SelectMonth:
        return date.addDays(1 - date.day());
    case CVCalendar::SelectQuarter:
        return QDate(date.year(), (date.month() - 1) / 3 * 3 + 1, 1);
    case CVCalendar::SelectHalfYear:
        return QDate(date.year(), (date.month() - 1) / 6 * 6 + 1, 1);
    case CVCalendar::SelectYear:
        return date.addDays(1 - date.dayOfYear());
    case CVCalendar::SelectDay:
        break;
    }
    return date;
}

QToolButton *arrowButton(QWidget *parent, const QPixmap &arrow, const char *name)
{
    QToolButton *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoRaise(true);
    button->setIcon(QIcon(arrow));
    button->setIconSize(arrow.size());
    button->setFixedSize(arrow.width() + 4, arrow.height() + 4);
    button->show();
    return button;
}

} // namespace

CVCalendar::CVCalendar(QWidget *parent)
    : QFrame(parent),
      m_selectedDate(QDate::currentDate()),
      m_cellRects(cellCount)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);

    const QImage left = leftArrowImage();
    m_leftArrow = QPixmap::fromImage(left);
    m_rightArrow = QPixmap::fromImage(left.mirrored(true, false));

    m_prevMonthButton = arrowButton(this, m_leftArrow, "prevMonthButton");
    m_nextMonthButton = arrowButton(this, m_rightArrow, "nextMonthButton");
    m_prevYearButton = arrowButton(this, m_leftArrow, "prevYearButton");
    m_nextYearButton = arrowButton(this, m_rightArrow, "nextYearButton");
    connect(m_prevMonthButton, SIGNAL(clicked()), this, SLOT(decMonth()));
    connect(m_nextMonthButton, SIGNAL(clicked()), this, SLOT(incMonth()));
    connect(m_prevYearButton, SIGNAL(clicked()), this, SLOT(decYear()));
    connect(m_nextYearButton, SIGNAL(clicked()), this, SLOT(incYear()));
}

void CVCalendar::setDate(const QDate &date)
{
    m_selectedDate = date;
    update();
    emit dateChanged(date);
}

void CVCalendar::setSelectionMode(SelectionMode mode)
{
    m_mode = mode;
    m_monthStep = 1;
    m_prevMonthButton->setEnabled(true);
    m_nextMonthButton->setEnabled(true);
    switch (mode) {
    case SelectDay:
        update();
        return;
    case SelectQuarter:
        m_monthStep = 3;
        break;
    case SelectHalfYear:
        m_monthStep = 6;
        break;
    case SelectYear:
        m_prevMonthButton->setEnabled(false);
        m_nextMonthButton->setEnabled(false);
        break;
    case SelectWeek:
    case SelectMonth:
        break;
    }
    setDate(snapped(m_selectedDate, mode));
}

void CVCalendar::setBoldDates(const QList<QDate> &dates)
{
    m_boldDates.clear();
    for (const QDate &date : dates)
        m_boldDates.insert(date, true);
    update();
}

void CVCalendar::stepMonths(int months)
{
    if (m_mode == SelectYear)
        return;
    QDate date = m_selectedDate.addMonths(months);
    if (m_mode == SelectWeek)
        date = snapped(date, SelectWeek);
    setDate(date);
}

void CVCalendar::stepYears(int years)
{
    QDate date = m_selectedDate.addYears(years);
    if (m_mode == SelectWeek)
        date = snapped(date, SelectWeek);
    setDate(date);
}

void CVCalendar::incMonth()
{
    stepMonths(m_monthStep);
}

void CVCalendar::decMonth()
{
    stepMonths(-m_monthStep);
}

void CVCalendar::incYear()
{
    stepYears(1);
}

void CVCalendar::decYear()
{
    stepYears(-1);
}

QSize CVCalendar::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const QLocale locale;
    int dayWidth = 0;
    for (int day = 1; day <= 7; ++day)
        dayWidth = qMax(dayWidth, fm.horizontalAdvance(locale.dayName(day, QLocale::ShortFormat)));
    return QSize(7 * dayWidth + 2 * frameWidth() + 42, 8 * fm.height() + 21 + 2 * frameWidth());
}

QSize CVCalendar::minimumSizeHint() const
{
    return sizeHint();
}

void CVCalendar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || (m_mode != SelectDay && m_mode != SelectWeek)
        || !m_firstCellDate.isValid()) {
        return;
    }
    // The cells were recorded in the coordinates of the contents rectangle.
    const QPoint pos = event->pos() - contentsRect().topLeft();
    for (int i = 0; i < m_cellRects.size(); ++i) {
        if (!m_cellRects.at(i).contains(pos))
            continue;
        QDate date = m_firstCellDate.addDays(i);
        if (m_mode == SelectWeek)
            date = snapped(date, SelectWeek);
        setDate(date);
        emit dateSelected(date);
        return;
    }
}

void CVCalendar::keyPressEvent(QKeyEvent *event)
{
    const bool dayOrWeek = m_mode == SelectDay || m_mode == SelectWeek;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit dateSelected(m_selectedDate);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (m_mode != SelectDay) {
            event->ignore();
            return;
        }
        setDate(m_selectedDate.addDays(event->key() == Qt::Key_Left ? -1 : 1));
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!dayOrWeek) {
            event->ignore();
            return;
        }
        setDate(m_selectedDate.addDays(event->key() == Qt::Key_Up ? -7 : 7));
        break;
    case Qt::Key_PageUp:
        decMonth();
        break;
    case Qt::Key_PageDown:
        incMonth();
        break;
    default:
        break;
    }
    event->accept();
}

void CVCalendar::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *today = menu.addAction(cachedIcon(QStringLiteral("calendar.png")), tr("Go To Today"));
    if (menu.exec(event->globalPos()) == today)
        setDate(snapped(QDate::currentDate(), m_mode));
}

void CVCalendar::layoutHeader(QRect *monthRect, QRect *yearRect)
{
    const QFontMetrics fm = fontMetrics();
    const int fh = fm.height();
    const int cw = contentsRect().width();
    const int pw = m_leftArrow.width();
    const QLocale locale;
    int monthWidth = 0;
    for (int month = 1; month <= 12; ++month)
        monthWidth = qMax(monthWidth, fm.horizontalAdvance(locale.monthName(month)));
    const int yearWidth = fm.horizontalAdvance(QStringLiteral("0000"));
    const int yearLeft = cw - 9 - (yearWidth + 10) - pw;
    *monthRect = QRect(QPoint(pw + 9, 0), QPoint(pw + 9 + monthWidth + 9, fh + 9));
    *yearRect = QRect(QPoint(yearLeft, 0), QPoint(yearLeft + 9 + yearWidth, fh + 9));

    // The buttons are children of the frame, placed in its own coordinates.
    const QPoint origin = contentsRect().topLeft();
    const int y = (fh + 10) / 2 + 1 - (m_leftArrow.height() + 4) / 2;
    m_prevMonthButton->move(origin + QPoint(5, y));
    m_nextMonthButton->move(origin + QPoint(monthRect->right(), y));
    m_prevYearButton->move(origin + QPoint(yearRect->left() - 4 - pw, y));
    m_nextYearButton->move(origin + QPoint(cw - 9 - pw, y));
}

void CVCalendar::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);

    const QRect contents = contentsRect();
    const QFontMetrics fm = fontMetrics();
    const int fh = fm.height();
    const int cw = contents.width();
    const QPalette pal = palette();
    const QPalette::ColorGroup normal = pal.currentColorGroup();
    const QPalette::ColorGroup grey = QPalette::Disabled;
    const bool dayOrWeek = m_mode == SelectDay || m_mode == SelectWeek;
    const QLocale locale;

    QRect monthRect;
    QRect yearRect;
    layoutHeader(&monthRect, &yearRect);

    QPainter painter(this);
    painter.setClipRect(contents);
    painter.translate(contents.topLeft());

    // Header: month name and year between their arrow buttons.
    painter.setPen(m_mode == SelectYear ? pal.color(grey, QPalette::Text)
                                        : pal.color(normal, QPalette::WindowText));
    painter.drawText(monthRect, Qt::AlignCenter, locale.monthName(m_selectedDate.month()));
    painter.setPen(pal.color(normal, QPalette::WindowText));
    painter.drawText(yearRect, Qt::AlignCenter, QString::number(m_selectedDate.year()));

    // Backgrounds and the bar of weekday names.
    painter.fillRect(QRect(QPoint(0, fh + 10), QPoint(cw - 1, 8 * fh + 37)),
                     pal.brush(grey, QPalette::Base));
    const QPalette::ColorGroup barGroup = dayOrWeek ? normal : grey;
    const QRect bar(QPoint(0, fh + 10), QPoint(cw - 1, 2 * fh + 15));
    painter.fillRect(bar, pal.brush(barGroup, QPalette::Highlight));
    painter.setPen(pal.color(barGroup, QPalette::HighlightedText));
    const int columnWidth = cw / 7;
    for (int day = 1; day <= 7; ++day) {
        const QRect column(bar.left() + (day - 1) * columnWidth, bar.top(), columnWidth,
                           bar.height());
        painter.drawText(column, Qt::AlignCenter, locale.dayName(day, QLocale::ShortFormat));
    }
    painter.fillRect(QRect(QPoint(0, 2 * fh + 15), QPoint(cw - 1, 8 * fh + 23)),
                     pal.brush(normal, QPalette::Base));

    // Grid of six weeks, starting on the Monday on or before the 1st of the shown month.
    const int cellWidth = width() / 7;
    const int rowHeight = fh + 1;
    const int gridTop = 2 * fh + 18;
    const QDate firstOfMonth(m_selectedDate.year(), m_selectedDate.month(), 1);
    m_firstCellDate = firstOfMonth.addDays(1 - firstOfMonth.dayOfWeek());
    const QDate weekStart = snapped(m_selectedDate, SelectWeek);
    const QDate weekEnd = weekStart.addDays(6);

    const int selectedIndex = m_firstCellDate.daysTo(m_selectedDate);
    if (dayOrWeek && selectedIndex >= 0 && selectedIndex < cellCount) {
        const int row = selectedIndex / 7;
        QRect selection(QPoint((selectedIndex % 7) * cellWidth, gridTop + row * rowHeight),
                        QSize(cellWidth, rowHeight));
        if (m_mode == SelectWeek)
            selection = QRect(0, selection.top(), 7 * cellWidth, rowHeight);
        painter.fillRect(selection, pal.brush(normal, QPalette::Highlight));
        if (hasFocus()) {
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.state = QStyle::State_KeyboardFocusChange;
            option.backgroundColor = pal.color(normal, QPalette::Highlight);
            option.rect = selection;
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, nullptr);
        }
    }

    const QFont plainFont = font();
    QFont boldFont = plainFont;
    boldFont.setWeight(QFont::Bold);
    for (int i = 0; i < cellCount; ++i) {
        const QDate date = m_firstCellDate.addDays(i);
        const QRect cell(QPoint((i % 7) * cellWidth, gridTop + (i / 7) * rowHeight),
                         QSize(cellWidth, rowHeight));
        const bool inWeek = m_mode == SelectWeek && date >= weekStart && date <= weekEnd;
        QColor color;
        if (date.month() == m_selectedDate.month()) {
            if (m_mode == SelectDay)
                color = pal.color(normal, date == m_selectedDate ? QPalette::HighlightedText
                                                                 : QPalette::Text);
            else if (m_mode == SelectWeek)
                color = pal.color(normal, inWeek ? QPalette::HighlightedText : QPalette::Text);
            else
                color = pal.color(grey, QPalette::Text);
        } else {
            color = inWeek ? pal.color(normal, QPalette::HighlightedText)
                           : pal.color(grey, QPalette::Text);
        }
        painter.setFont(m_boldDates.value(date, false) ? boldFont : plainFont);
        painter.setPen(color);
        painter.drawText(cell, Qt::AlignCenter, QString::number(date.day()));
        m_cellRects[i] = cell;
    }
}
