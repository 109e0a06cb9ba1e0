#ifndef CVREPORTVIEW_CHECKBOXWIDGET_H
#define CVREPORTVIEW_CHECKBOXWIDGET_H

#include "inputwidget.h"

class QCheckBox;

namespace CVReportView {

// A yes/no input whose value is "true" or "false"; the dialog's label names it.
class CheckBoxWidget : public InputWidget
{
    Q_OBJECT
public:
    CheckBoxWidget(const QString &id, QWidget *parent);

    InputValue value() const override;
    void setValue(const InputValue &value) override;

private:
    QCheckBox *checkBox;
};

} // namespace CVReportView

#endif // CVREPORTVIEW_CHECKBOXWIDGET_H
