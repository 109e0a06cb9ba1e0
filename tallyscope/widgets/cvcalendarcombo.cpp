#include "cvcalendarcombo.h"

#include "cvcalendar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>

CVCalendarCombo::CVCalendarCombo(QWidget *parent)
    : QPushButton(parent)
{
    m_popupCalendar = new CVCalendar(this);
    m_popupCalendar->setWindowFlags(Qt::Popup);
    m_popupCalendar->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    connect(this, SIGNAL(pressed()), this, SLOT(popup()));
    connect(m_popupCalendar, SIGNAL(dateSelected(QDate)), this, SLOT(popdown()));
    connect(m_popupCalendar, SIGNAL(dateChanged(QDate)), this, SLOT(onDateChanged(QDate)));
    setText(m_popupCalendar->date().toString(Qt::ISODate));
    setAutoDefault(false);
}

QDate CVCalendarCombo::date() const
{
    return m_popupCalendar->date();
}

void CVCalendarCombo::setDate(const QDate &date)
{
    m_popupCalendar->setDate(date);
    setText(m_popupCalendar->date().toString(Qt::ISODate));
    update();
}

void CVCalendarCombo::onDateChanged(const QDate &date)
{
    setText(date.toString(Qt::ISODate));
    update();
}

void CVCalendarCombo::popup()
{
    // The press that closed the popup by landing on this button must not open it again.
    if (m_ignoreNextPress) {
        m_ignoreNextPress = false;
        return;
    }
    m_dateAtPopup = m_popupCalendar->date();
    m_popupCalendar->move(mapToGlobal(QPoint(0, height())));
    m_popupCalendar->installEventFilter(this);
    m_popupCalendar->show();
    m_popupCalendar->setFocus(Qt::OtherFocusReason);
}

void CVCalendarCombo::popdown()
{
    m_popupCalendar->hide();
    // The popup took the release of the press that opened it; end the button's pressed state.
    QMouseEvent release(QEvent::MouseButtonRelease, QPoint(0, 0), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(this, &release);
    if (m_popupCalendar->date() != m_dateAtPopup)
        emit dateChanged(m_popupCalendar->date());
}

bool CVCalendarCombo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_popupCalendar && m_popupCalendar->isVisible()) {
        if (event->type() == QEvent::MouseButtonPress) {
            QMouseEvent *mouse = static_cast<QMouseEvent *>(event);
            if (!m_popupCalendar->rect().contains(mouse->pos())) {
                if (QApplication::widgetAt(mouse->globalPos()) == this)
                    m_ignoreNextPress = true;
                popdown();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress
                   && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            popdown();
            return true;
        }
    }
    return QPushButton::eventFilter(watched, event);
}

void CVCalendarCombo::initComboOption(QStyleOptionComboBox *option) const
{
    option->initFrom(this);
    option->subControls = QStyle::SC_All;
    option->state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    option->currentText = m_popupCalendar->date().toString(Qt::ISODate);
}

QSize CVCalendarCombo::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const QSize contents(fm.horizontalAdvance(QStringLiteral("XXXX-XX-XX")) + 2,
                         fm.lineSpacing() + 2);
    QStyleOptionComboBox option;
    initComboOption(&option);
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, nullptr);
}

void CVCalendarCombo::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initComboOption(&option);
    if (hasFocus())
        option.state |= QStyle::State_Selected;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
