#ifndef CVREPORTVIEW_SQLEDITOR_H
#define CVREPORTVIEW_SQLEDITOR_H

#include <QPlainTextEdit>

namespace CVReportView {

// The database view's custom query editor. Its key bindings are actions of its own, looked at
// before the text edit sees a key, so that Return can run the statement instead of breaking
// the line.
class SqlEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    // Starts in execute mode.
    explicit SqlEditor(QWidget *parent = nullptr);

    // Execute mode: Return and keypad Enter run the statement, with Shift they break the line.
    // Newline mode: Shift+Return and Shift+Enter run it, the plain keys break the line.
    void setExecuteOnReturn(bool execute);

signals:
    void activate(const QString &text);

public slots:
    void onActivate();
    void onNewLine();

protected:
    bool event(QEvent *e) override;
};

} // namespace CVReportView

#endif
