#include "datasetsidebar.h"

#include <QItemSelectionModel>
#include <QMenu>
#include <QStandardItemModel>

namespace CVReportView {

DataSetSideBar::DataSetSideBar(View *view, QWidget *parent)
    : SideBar(view, parent), model(new QStandardItemModel(this))
{
    setupUi(this);
    m_tablelist->setModel(model);
    connect(m_tablelist, SIGNAL(clicked(QModelIndex)), this, SLOT(onTableSelected(QModelIndex)));
    connect(m_tablelist->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { emit currentTableChanged(currentTable()); });
    m_tablelist->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tablelist, SIGNAL(customContextMenuRequested(QPoint)), this,
            SLOT(onCustomContextMenuRequested(QPoint)));
}

void DataSetSideBar::setTables(const QStringList &names, bool selectFirst)
{
    // A refresh keeps the table the user chose, as long as it is still there: it is the one
    // that "Export CSV" writes.
    const QString current = currentTable();
    model->clear();
    for (const QString &name : names)
        model->appendRow(new QStandardItem(name));
    if (selectFirst && !names.isEmpty())
        m_tablelist->selectionModel()->select(model->index(0, 0),
                                              QItemSelectionModel::ClearAndSelect);
    if (current.isEmpty())
        return;
    selectTable(current);
    // Emptying the list drops the current row without a word.
    if (currentTable().isEmpty())
        emit currentTableChanged(QString());
}

QString DataSetSideBar::currentTable() const
{
    const QModelIndex current = m_tablelist->currentIndex();
    return current.isValid() ? current.data().toString() : QString();
}

void DataSetSideBar::selectTable(const QString &name)
{
    const QList<QStandardItem *> found = model->findItems(name, Qt::MatchExactly, 0);
    if (!found.isEmpty())
        m_tablelist->setCurrentIndex(found.first()->index());
}

void DataSetSideBar::onDatasetClear()
{
    setTables(QStringList(), false);
}

void DataSetSideBar::onTableSelected(const QModelIndex &)
{
    // The selection, not the clicked row: a Ctrl-click that deselects shows what stays.
    for (const QModelIndex &index : m_tablelist->selectionModel()->selectedIndexes()) {
        if (index.isValid()) {
            emit tableSelected(index.data().toString());
            return;
        }
    }
    emit tableSelected(QString());
}

void DataSetSideBar::onCustomContextMenuRequested(const QPoint &pos)
{
    QStringList names;
    for (const QModelIndex &index : m_tablelist->selectionModel()->selectedIndexes())
        names << index.data().toString();
    if (names.isEmpty())
        return;
    QMenu menu(this);
    QAction *drop = menu.addAction(names.size() == 1 ? tr("Drop table %1").arg(names.first())
                                                     : tr("Drop %1 tables").arg(names.size()));
    drop->setToolTip(tr("Drop table %1").arg(names.first()));
    if (menu.exec(m_tablelist->viewport()->mapToGlobal(pos)) == drop)
        emit dropTables(names);
}

} // namespace CVReportView
