#ifndef CVREPORTVIEW_DATASETWIDGET_H
#define CVREPORTVIEW_DATASETWIDGET_H

#include "ui_datasetwidget.h"

#include <QStringList>
#include <QWidget>

namespace CV {
class DatabaseAccess;
}

namespace CVReportView {

// The database view's main widget: the rows of a table or of a custom query above the query
// editor. Models come and go with what is shown; each is a child of the table view and runs
// on the run database's connection. Edits in the table are never written back.
class DataSetWidget : public QWidget, private Ui::DatasetWidget
{
    Q_OBJECT

public:
    // db is not owned.
    DataSetWidget(CV::DatabaseAccess *db, QWidget *parent);

    // The header texts of the fully selected columns, in the selection model's order.
    QStringList selectedColumns() const;
    QTableView *tableView() const { return m_tableview; }
    // Shows the model (null: none) and deletes the one shown before.
    void showModel(QAbstractItemModel *model);
    SqlEditor *queryEditor() const { return m_queryeditor; }

signals:
    void exportCSV(const QString &table, const QStringList &columns);
    void execute(const QString &statement);

public slots:
    void tableSelected(const QString &name);
    void clearSelected();
    void setDatasetAvailable(bool available);
    void updateCustomQueryButton();
    void onExecuteClicked();

private:
    CV::DatabaseAccess *const db;
};

} // namespace CVReportView

#endif
