#include "checkboxwidget.h"

#include <QCheckBox>
#include <QGridLayout>

namespace CVReportView {

CheckBoxWidget::CheckBoxWidget(const QString &id, QWidget *parent)
    : InputWidget(id, parent), checkBox(new QCheckBox(this))
{
    createGrid()->addWidget(checkBox, 0, 0);
}

InputValue CheckBoxWidget::value() const
{
    const QString text = checkBox->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
    return InputValue(InputValue::CheckBox, id, {InputValue::Entry(text, QString())}, -1);
}

void CheckBoxWidget::setValue(const InputValue &value)
{
    if (!value.values.isEmpty())
        checkBox->setChecked(value.values.first().first.toLower() == QLatin1String("true"));
}

} // namespace CVReportView
