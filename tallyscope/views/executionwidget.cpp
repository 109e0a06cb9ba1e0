#include "executionwidget.h"

#include "editorparts.h"
#include "progresswidget.h"

#include <QSplitter>
#include <QVBoxLayout>

namespace CVReportView {

ExecutionWidget::ExecutionWidget(TaskTreeModel *tasks, EditorParts *parts, QWidget *parent)
    : QWidget(parent)
{
    auto *progress = new ProgressWidget(tasks, this);
    QWidget *messages = parts->createMessagePanel(this);
    // First start: the task tree gets three quarters of the height, so that a run's sources
    // are all in sight.
    m_splitter = parts->createSplitter(QStringLiteral("Reports::ExecutionSplitter"),
                                       Qt::Vertical, { progress, messages }, this, { 300, 100 });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
}

} // namespace CVReportView
