#include "selectwidget.h"

#include <QComboBox>
#include <QGridLayout>

namespace CVReportView {

SelectWidget::SelectWidget(const QString &id, QWidget *parent)
    : InputWidget(id, parent), comboBox(new QComboBox(this))
{
    comboBox->setEditable(false);
    createGrid()->addWidget(comboBox, 0, 0);
}

InputValue SelectWidget::value() const
{
    InputValue::Entries entries;
    entries.reserve(comboBox->count());
    for (int i = 0; i < comboBox->count(); ++i)
        entries << InputValue::Entry(comboBox->itemData(i, Qt::UserRole).toString(),
                                     comboBox->itemText(i));
    return InputValue(InputValue::Select, id, entries, comboBox->currentIndex());
}

void SelectWidget::setValue(const InputValue &value)
{
    for (const InputValue::Entry &entry : value.values)
        comboBox->addItem(entry.second, entry.first);
    comboBox->setCurrentIndex(value.selectedIndex);
}

} // namespace CVReportView
