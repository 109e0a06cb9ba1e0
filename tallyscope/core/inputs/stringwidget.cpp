#include "stringwidget.h"

#include <QGridLayout>
#include <QLineEdit>

namespace CVReportView {

StringWidget::StringWidget(const QString &id, QWidget *parent)
    : InputWidget(id, parent), lineEdit(new QLineEdit(this))
{
    createGrid()->addWidget(lineEdit, 0, 0);
}

InputValue StringWidget::value() const
{
    const QString text = lineEdit->text();
    return InputValue(InputValue::Text, id, {InputValue::Entry(text, text)}, -1);
}

void StringWidget::setValue(const InputValue &value)
{
    if (!value.values.isEmpty())
        lineEdit->setText(value.values.first().first);
}

} // namespace CVReportView
