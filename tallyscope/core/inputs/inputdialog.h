#ifndef CVREPORTVIEW_INPUTDIALOG_H
#define CVREPORTVIEW_INPUTDIALOG_H

#include "inputvalue.h"

#include <QDialog>
#include <QHash>
#include <QList>

class QGridLayout;

namespace CVReportView {

class InputWidget;

// The modal dialog that asks for a template's inputs: one labelled row per input, OK and Cancel.
class InputDialog : public QDialog
{
    Q_OBJECT
public:
    explicit InputDialog(QWidget *parent = nullptr);

    // Appends a row with the editor for the value's type, showing the value.
    void addInput(const InputValue &value, const QString &label);
    // The current value of every row by id; of rows sharing an id, the lowest wins.
    QHash<QString, InputValue> values() const;

private:
    QGridLayout *inputLayout;
    QList<InputWidget *> inputWidgets;
};

} // namespace CVReportView

#endif // CVREPORTVIEW_INPUTDIALOG_H
