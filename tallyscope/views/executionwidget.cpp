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
    m_splitter = parts->createSplitter(QStringLiteral("Reports::ExecutionSplitter"),
                                       Qt::Vertical, { progress, messages }, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
}

} // namespace CVReportView
