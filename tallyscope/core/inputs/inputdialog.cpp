#include "inputdialog.h"

#include "cachedicon.h"
#include "checkboxwidget.h"
#include "inputwidget.h"
#include "selectwidget.h"
#include "stringwidget.h"
#include "timeintervalwidget.h"
#include "widthfortitle.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace CVReportView {

namespace {

InputWidget *newInputWidget(const InputValue &value, QWidget *parent)
{
    switch (value.type) {
    case InputValue::TimeInterval:
        return new TimeIntervalWidget(value.id, parent);
    case InputValue::CheckBox:
        return new CheckBoxWidget(value.id, parent);
    case InputValue::Select:
        return new SelectWidget(value.id, parent);
    case InputValue::None:
    case InputValue::Text:
        break;
    }
    return new StringWidget(value.id, parent);
}

// The parts of the widget that Tab reaches, in their order: they follow it in the focus chain.
QList<QWidget *> tabStops(QWidget *widget)
{
    QList<QWidget *> stops;
    if (widget->focusPolicy() & Qt::TabFocus)
        stops << widget;
    for (QWidget *part = widget->nextInFocusChain(); part != widget && widget->isAncestorOf(part);
         part = part->nextInFocusChain()) {
        if (part->focusPolicy() & Qt::TabFocus)
            stops << part;
    }
    return stops;
}

} // namespace

InputDialog::InputDialog(QWidget *parent)
    : QDialog(parent), inputLayout(new QGridLayout)
{
    setWindowTitle(tr("%1 - Template Variables").arg(QStringLiteral("Corvane")));
    // Few and short inputs would leave the title cut.
    setMinimumWidth(widthForTitle(this));

    QVBoxLayout *layout = new QVBoxLayout(this);
    layout->addLayout(inputLayout, 10);

    QFrame *separator = new QFrame(this);
    separator->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    layout->addWidget(separator);

    QDialogButtonBox *buttons = new QDialogButtonBox(this);
    QPushButton *okButton = new QPushButton(tr("&OK"), buttons);
    QPushButton *cancelButton = new QPushButton(tr("&Cancel"), buttons);
    okButton->setObjectName(QStringLiteral("okButton"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    okButton->setDefault(true);
    cancelButton->setShortcut(QKeySequence(Qt::Key_Escape));
    if (style()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons, nullptr, this)) {
        okButton->setIcon(cachedIcon(QStringLiteral("check.png")));
        cancelButton->setIcon(cachedIcon(QStringLiteral("delete2.png")));
    }
    buttons->addButton(okButton, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancelButton, QDialogButtonBox::RejectRole);
    connect(buttons, SIGNAL(accepted()), this, SLOT(accept()));
    connect(buttons, SIGNAL(rejected()), this, SLOT(reject()));
    layout->addWidget(buttons);
}

void InputDialog::addInput(const InputValue &value, const QString &label)
{
    const int row = inputWidgets.size();
    InputWidget *widget = newInputWidget(value, this);
    inputLayout->addWidget(new QLabel(tr("%1:").arg(label), this), row, 0);
    inputLayout->addWidget(widget, row, 1);
    inputWidgets.append(widget);
    widget->setValue(value);

    // The buttons were made before the rows: without this, the dialog would open with the
    // focus on OK and the keys the user types would be lost. The rows come first in the Tab
    // order, the first row has the focus, and Return still accepts through the default button.
    const QList<QWidget *> stops = tabStops(widget);
    if (stops.isEmpty())
        return;
    auto *ok = findChild<QPushButton *>(QStringLiteral("okButton"));
    auto *cancel = findChild<QPushButton *>(QStringLiteral("cancelButton"));
    QWidget::setTabOrder(stops.last(), ok);
    QWidget::setTabOrder(ok, cancel);
    if (row == 0)
        stops.first()->setFocus();
}

QHash<QString, InputValue> InputDialog::values() const
{
    QHash<QString, InputValue> result;
    for (const InputWidget *widget : inputWidgets) {
        const InputValue value = widget->value();
        result.insert(value.id, value);
    }
    return result;
}

} // namespace CVReportView
