#include "datasetwidget.h"

#include "rundatabase_p.h"
#include "views_p.h"

#include <QMessageBox>
#include <QSettings>
#include <QSqlError>
#include <QSqlRelationalDelegate>
#include <QSqlTableModel>

namespace CVReportView {

DataSetWidget::DataSetWidget(CV::DatabaseAccess *db, QWidget *parent) : QWidget(parent), db(db)
{
    setupUi(this);
    m_tableview->setItemDelegate(new QSqlRelationalDelegate(m_tableview));
    m_tableview->setSelectionBehavior(QAbstractItemView::SelectColumns);
    QFont font(QStringLiteral("Monospace"));
    font.setFixedPitch(true);
    m_queryeditor->setFont(font);
    connect(m_execute, SIGNAL(clicked()), this, SLOT(onExecuteClicked()));
    connect(m_queryeditor, SIGNAL(textChanged()), this, SLOT(updateCustomQueryButton()));
    connect(m_queryeditor, SIGNAL(activate(QString)), this, SLOT(onExecuteClicked()));
    if (QSettings().value(QStringLiteral("Reports/SqlEditorReturnAction")).toString()
        == QLatin1String("newline"))
        m_queryeditor->setExecuteOnReturn(false);
    updateCustomQueryButton();
}

QStringList DataSetWidget::selectedColumns() const
{
    QStringList columns;
    QAbstractItemModel *model = m_tableview->model();
    QItemSelectionModel *selection = m_tableview->selectionModel();
    if (!model || !selection)
        return columns;
    for (const QModelIndex &column : selection->selectedColumns(0))
        columns << model->headerData(column.column(), Qt::Horizontal, Qt::DisplayRole).toString();
    return columns;
}

void DataSetWidget::tableSelected(const QString &name)
{
    clearSelected();
    if (name.isEmpty())
        return;
    viewsLog(QStringLiteral("Selecting table: %1").arg(name), Log::Debug);
    auto *model = new QSqlTableModel(m_tableview, runDatabase(db));
    // The model puts the name into its statements as it stands; quoted, any name is one table.
    model->setTable(quotedIdentifier(name));
    model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    model->select();
    if (model->lastError().isValid()) {
        QMessageBox::critical(this, tr("Query Error"), model->lastError().text(), QMessageBox::Ok);
        delete model;
        return;
    }
    showModel(model);
    m_tableview->resizeColumnsToContents();
}

void DataSetWidget::showModel(QAbstractItemModel *model)
{
    QAbstractItemModel *previous = m_tableview->model();
    // The view makes a new selection model for every model and leaves the old one to us.
    QItemSelectionModel *selection = m_tableview->selectionModel();
    if (selection)
        selection->clearSelection();
    m_tableview->setModel(model);
    delete selection;
    // Deleted at once: a model of the run database keeps its statement, and with it a lock
    // on the file, open until it goes.
    if (previous != model)
        delete previous;
}

void DataSetWidget::clearSelected()
{
    showModel(nullptr);
}

void DataSetWidget::setDatasetAvailable(bool available)
{
    m_datasetstatus->setText(available ? tr("Available") : tr("Not available"));
}

void DataSetWidget::updateCustomQueryButton()
{
    m_execute->setEnabled(!m_queryeditor->document()->isEmpty());
}

void DataSetWidget::onExecuteClicked()
{
    const QString text = m_queryeditor->toPlainText();
    if (!text.isEmpty())
        emit execute(text);
}

} // namespace CVReportView
