#ifndef CVREPORTVIEW_INPUTWIDGET_H
#define CVREPORTVIEW_INPUTWIDGET_H

#include "inputvalue.h"

#include <QString>
#include <QWidget>

class QGridLayout;

namespace CVReportView {

// One row's editor in the input dialog: shows an InputValue and gives the edited value back
// under the same id.
class InputWidget : public QWidget
{
    Q_OBJECT
public:
    InputWidget(const QString &id, QWidget *parent);

    virtual InputValue value() const = 0;
    virtual void setValue(const InputValue &value) = 0;

protected:
    // The widget's own grid layout, without margins, for its controls.
    QGridLayout *createGrid();

    QString id;
};

} // namespace CVReportView

#endif // CVREPORTVIEW_INPUTWIDGET_H
