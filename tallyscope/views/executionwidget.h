#ifndef CVREPORTVIEW_EXECUTIONWIDGET_H
#define CVREPORTVIEW_EXECUTIONWIDGET_H

#include <QWidget>

class QSplitter;

namespace CVReportView {

class EditorParts;
class TaskTreeModel;

// The execution view's main widget: the run's task tree with its progress bar above the
// program's messages, in a splitter that keeps its place in the settings.
class ExecutionWidget : public QWidget
{
    Q_OBJECT

public:
    // The task model is not owned; the messages panel comes from the editor's parts.
    ExecutionWidget(TaskTreeModel *tasks, EditorParts *parts, QWidget *parent);

    QSplitter *splitter() const { return m_splitter; }

private:
    QSplitter *m_splitter;
};

} // namespace CVReportView

#endif
