#ifndef CVREPORTVIEW_PROGRESSWIDGET_H
#define CVREPORTVIEW_PROGRESSWIDGET_H

#include <QWidget>

#include <memory>

namespace Ui {
class ProgressWidget;
}

namespace CVReportView {

class ProgressDelegate;
class TaskTreeModel;

// The task tree of a run above the run's overall progress bar.
class ProgressWidget : public QWidget
{
    Q_OBJECT

public:
    // The model is not owned.
    explicit ProgressWidget(TaskTreeModel *model, QWidget *parent = nullptr);
    ~ProgressWidget() override;

private:
    std::unique_ptr<Ui::ProgressWidget> ui;
    TaskTreeModel *m_model;
    std::unique_ptr<ProgressDelegate> m_delegate;
};

} // namespace CVReportView

#endif
