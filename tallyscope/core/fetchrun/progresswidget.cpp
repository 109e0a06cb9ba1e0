#include "progresswidget.h"

#include "progressdelegate.h"
#include "progressstatus.h"
#include "tasktreemodel.h"
#include "ui_progresswidget.h"

#include <QHeaderView>
#include <QProgressBar>

namespace CVReportView {

ProgressWidget::ProgressWidget(TaskTreeModel *model, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::ProgressWidget>()), m_model(model)
{
    ui->setupUi(this);
    qRegisterMetaType<CV::ProgressStatus>("CV::ProgressStatus");

    ui->m_tasktreeview->setModel(m_model);
    ui->m_tasktreeview->setFocusPolicy(Qt::NoFocus);
    ui->m_tasktreeview->setSelectionMode(QAbstractItemView::NoSelection);
    m_delegate = std::make_unique<ProgressDelegate>();
    ui->m_tasktreeview->setItemDelegate(m_delegate.get());

    connect(m_model, &TaskTreeModel::progressMaximum, ui->m_totalprogressbar,
            &QProgressBar::setMaximum);
    connect(m_model, &TaskTreeModel::progressValue, ui->m_totalprogressbar,
            &QProgressBar::setValue);
    connect(m_model, &TaskTreeModel::progressMinimum, ui->m_totalprogressbar,
            &QProgressBar::setMinimum);
    ui->m_totalprogressbar->setValue(0);
    // A run that did not finish says so on the bar, which stays where the run stopped.
    connect(m_model, &TaskTreeModel::runOutcomeChanged, ui->m_totalprogressbar,
            [bar = ui->m_totalprogressbar](const QString &text) {
                bar->setFormat(text.isEmpty() ? QStringLiteral("%p%") : text);
            });

    ui->m_tasktreeview->header()->resizeSection(CV::TaskFieldTitle, 200);
    ui->m_tasktreeview->header()->resizeSection(CV::TaskFieldStatus, 100);
}

ProgressWidget::~ProgressWidget() = default;

} // namespace CVReportView
