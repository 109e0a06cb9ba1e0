#ifndef CVREPORTVIEW_DATASETSIDEBAR_H
#define CVREPORTVIEW_DATASETSIDEBAR_H

#include "sidebar.h"
#include "ui_datasetsidebar.h"

#include <QStringList>

class QStandardItemModel;

namespace CVReportView {

// The database view's side bar: the tables of the run database. A click shows a table; the
// context menu drops the selected ones.
class DataSetSideBar : public SideBar, private Ui::DataSetSideBar
{
    Q_OBJECT

public:
    DataSetSideBar(View *view, QWidget *parent);

    // Selecting the first row highlights it without making it current or announcing it. The
    // current table stays current when it is among the names.
    void setTables(const QStringList &names, bool selectFirst);
    // The current row's table; empty when there is none.
    QString currentTable() const;
    // Makes the first row of exactly that name current; no match changes nothing.
    void selectTable(const QString &name);

signals:
    void tableSelected(const QString &name);
    // The current row changed; empty when there is none.
    void currentTableChanged(const QString &name);
    void dropTables(const QStringList &names);

public slots:
    void onDatasetClear();
    void onTableSelected(const QModelIndex &index);
    void onCustomContextMenuRequested(const QPoint &pos);

private:
    QStandardItemModel *const model;
};

} // namespace CVReportView

#endif
