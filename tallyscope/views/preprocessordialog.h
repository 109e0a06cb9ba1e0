#ifndef CVREPORTVIEW_PREPROCESSORDIALOG_H
#define CVREPORTVIEW_PREPROCESSORDIALOG_H

#include <QDialog>

class QGridLayout;
class QPlainTextEdit;

namespace CVReportView {

class EditorParts;

// The window that shows the preprocessed text of the template last run, read-only. It never
// closes itself; closing hides it.
class PreprocessorDialog : public QDialog
{
    Q_OBJECT

public:
    PreprocessorDialog(EditorParts *parts, QWidget *parent);

    // Replaces the whole text.
    void setPlainText(const QString &text);

private:
    QGridLayout *gridLayout;
    QPlainTextEdit *m_preprocessortext;
};

} // namespace CVReportView

#endif
