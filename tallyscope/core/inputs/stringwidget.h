#ifndef CVREPORTVIEW_STRINGWIDGET_H
#define CVREPORTVIEW_STRINGWIDGET_H

#include "inputwidget.h"

class QLineEdit;

namespace CVReportView {

// A free-text input: one line edit.
class StringWidget : public InputWidget
{
    Q_OBJECT
public:
    StringWidget(const QString &id, QWidget *parent);

    InputValue value() const override;
    void setValue(const InputValue &value) override;

private:
    QLineEdit *lineEdit;
};

} // namespace CVReportView

#endif // CVREPORTVIEW_STRINGWIDGET_H
