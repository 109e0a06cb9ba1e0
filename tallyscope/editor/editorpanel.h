#ifndef CVREPORTVIEW_EDITORPANEL_H
#define CVREPORTVIEW_EDITORPANEL_H

#include "ui_editorpanel.h"

#include <QWidget>

class QPlainTextEdit;

namespace CVReportView {

class FindReplaceWidget;

// The panel under the editor tabs: the find and replace bar and a button that hides the panel.
class EditorPanel : public QWidget, private Ui::EditorPanel
{
    Q_OBJECT

public:
    explicit EditorPanel(QWidget *parent = nullptr);

    FindReplaceWidget *findReplaceWidget() const { return m_findreplace; }
    // The editor that find and replace work on.
    void setEditor(QPlainTextEdit *editor);

public slots:
    void setFocus();
    void setFocus(Qt::FocusReason reason);

signals:
    // Declared for listeners of the panel; nothing emits it.
    void close();
};

} // namespace CVReportView

#endif
