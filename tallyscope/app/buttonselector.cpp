#include "buttonselector.h"

#include "buttonselectorbutton.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QIcon>

namespace CVReportView {

ButtonSelector::ButtonSelector(QWidget *parent)
    : QWidget(parent), m_layout(new QGridLayout(this)), m_group(new QButtonGroup(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_group->setExclusive(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    connect(m_group, SIGNAL(buttonClicked(QAbstractButton*)),
            this, SLOT(onButtonClicked(QAbstractButton*)));
}

ButtonSelector::~ButtonSelector() = default;

int ButtonSelector::addButton(const QIcon &icon, const QString &text)
{
    const int n = m_buttons.size();
    auto *button = new ButtonSelectorButton(icon, text);
    m_layout->addWidget(button, n / 2, n % 2);
    m_group->addButton(button);
    m_buttons.append(button);
    const int index = m_layout->indexOf(button);
    if (m_currentIndex == -1)
        onButtonClicked(button);
    return index;
}

void ButtonSelector::setCurrentIndex(int index)
{
    if (index < 0 || index >= m_buttons.size())
        return;
    m_buttons.at(index)->click();
}

QAbstractButton *ButtonSelector::button(int index) const
{
    return m_buttons.value(index);
}

void ButtonSelector::onButtonClicked(QAbstractButton *button)
{
    const int index = m_buttons.indexOf(static_cast<ButtonSelectorButton *>(button));
    if (index < 0)
        return;
    for (ButtonSelectorButton *other : qAsConst(m_buttons)) {
        if (other != button)
            other->setChecked(false);
    }
    button->setChecked(true);
    if (index != m_currentIndex) {
        m_currentIndex = index;
        emit currentIndexChanged(index);
    }
}

} // namespace CVReportView
