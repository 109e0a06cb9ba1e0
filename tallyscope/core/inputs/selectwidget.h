#ifndef CVREPORTVIEW_SELECTWIDGET_H
#define CVREPORTVIEW_SELECTWIDGET_H

#include "inputwidget.h"

class QComboBox;

namespace CVReportView {

// A choice among listed entries: a combo box whose items show the entries' texts and carry
// their values.
class SelectWidget : public InputWidget
{
    Q_OBJECT
public:
    SelectWidget(const QString &id, QWidget *parent);

    InputValue value() const override;
    // Appends the value's entries to the box, so call it once.
    void setValue(const InputValue &value) override;

private:
    QComboBox *comboBox;
};

} // namespace CVReportView

#endif // CVREPORTVIEW_SELECTWIDGET_H
