#include "buttonselectorbutton.h"

#include <QFontMetrics>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace CVReportView {

ButtonSelectorButton::ButtonSelectorButton(const QIcon &icon, const QString &text)
    : QPushButton(icon, text)
{
    setCheckable(true);
}

void ButtonSelectorButton::initButtonOption(QStyleOptionButton *option) const
{
    option->initFrom(this);
    option->state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    if (isChecked())
        option->state |= QStyle::State_On;
    if (hasFocus())
        option->state |= QStyle::State_HasFocus;
    option->features = QStyleOptionButton::None;
    option->icon = icon();
    const int side = style()->pixelMetric(QStyle::PM_ButtonIconSize, option, this);
    option->iconSize = QSize(side, side);
    option->text = text();
}

QRect ButtonSelectorButton::labelRect() const
{
    QStyleOptionButton option;
    initButtonOption(&option);
    QRect rect = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    rect.setRight(rect.left() + option.iconSize.width() + textWidth + 3);
    return rect;
}

void ButtonSelectorButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initButtonOption(&option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    QStyleOptionButton label = option;
    label.rect = labelRect();
    painter.drawControl(QStyle::CE_PushButtonLabel, label);

    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.state |= QStyle::State_HasFocus;
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace CVReportView
