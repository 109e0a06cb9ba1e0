#ifndef CVREPORTVIEW_EXECUTIONVIEW_H
#define CVREPORTVIEW_EXECUTIONVIEW_H

#include "view.h"

namespace CVReportView {

class ExecutionSideBar;
class ExecutionWidget;
class TaskTreeModel;
class ViewHost;

// The workspace view "Execution": the task tree and messages of the current run, and the
// templates open in the editor as side bar.
class ExecutionView : public View
{
    Q_OBJECT

public:
    // The task model is not owned.
    ExecutionView(TaskTreeModel *tasks, ViewHost *host);

    SideBar *sideBar() override;
    QWidget *widget() override;
    QString currentDocument() const override { return QString(); }
    bool isModified() const override { return false; }
    using View::loadSettings;

    ExecutionSideBar *executionSideBar();

signals:
    void exportPDF();

public slots:
    bool confirmClose() override { return true; }
    void loadSettings(bool) override {}

private:
    QWidget *const window;
    ExecutionWidget *const executionWidget;
    ExecutionSideBar *m_sideBar = nullptr;
};

} // namespace CVReportView

#endif
