#include "datasetview.h"

#include "cachedicon.h"
#include "databaseaccess.h"
#include "datasetsidebar.h"
#include "datasetwidget.h"
#include "rundatabase_p.h"
#include "settingskeys.h"
#include "viewhost.h"
#include "views_p.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QSqlTableModel>

namespace CVReportView {

DataSetView::DataSetView(ViewHost *host, Template *tpl)
    : View(host->mainWindowWidget(), tr("Database"), cachedIcon(QStringLiteral("data.png")))
    , host(host)
    , tpl(tpl)
    , db(tpl->database)
    , datasetWidget(new DataSetWidget(tpl->database, host->mainWindowWidget()))
{
    connect(tpl, SIGNAL(finishedLoading(QList<CVReportView::TemplatePage*>)), this,
            SLOT(onFinishedLoading()));
    connect(tpl, SIGNAL(statusChanged(CVReportView::Template::Status)), this,
            SLOT(onTemplateStatusChanged(CVReportView::Template::Status)));
    connect(tpl, SIGNAL(dataStatusChanged(bool)), datasetWidget, SLOT(setDatasetAvailable(bool)));
    connect(datasetWidget, SIGNAL(execute(QString)), this, SLOT(customQuery(QString)));

    exportAction = new QAction(cachedIcon(QStringLiteral("text.png")), tr("Export CSV"), this);
    exportAction->setToolTip(tr("Exports selected table columns as a comma-separated list."));
    connect(exportAction, SIGNAL(triggered()), this, SLOT(onPerformCSVExport()));
    toolActions << exportAction;
    fileActions << exportAction;

    datasetWidget->setDatasetAvailable(false);
    updateExportAction();
}

SideBar *DataSetView::sideBar()
{
    return tableList();
}

DataSetSideBar *DataSetView::tableList()
{
    if (!datasetSideBar) {
        datasetSideBar = new DataSetSideBar(this, host->mainWindowWidget());
        connect(datasetSideBar, SIGNAL(tableSelected(QString)), this,
                SLOT(onTableSelected(QString)));
        connect(datasetSideBar, SIGNAL(dropTables(QStringList)), this,
                SLOT(dropTables(QStringList)));
        connect(datasetSideBar, &DataSetSideBar::currentTableChanged, this,
                [this] { updateExportAction(); });
    }
    return datasetSideBar;
}

QWidget *DataSetView::widget()
{
    return datasetWidget;
}

void DataSetView::loadSettings(bool) {}

void DataSetView::updateExportAction()
{
    QAbstractItemModel *model = datasetWidget->tableView()->model();
    // The export writes the side bar's current table: without one there is nothing to write.
    const bool tableChosen = datasetSideBar && !datasetSideBar->currentTable().isEmpty();
    exportAction->setEnabled(model && model->rowCount() != 0 && tableChosen);
}

void DataSetView::onTemplateStatusChanged(Template::Status status)
{
    switch (status) {
    case Template::StatusStarted:
        datasetWidget->setEnabled(false);
        tableList()->setEnabled(false);
        datasetWidget->setDatasetAvailable(false);
        tableList()->onDatasetClear();
        // The run closes and rewrites the database: what is shown would hold a statement,
        // and with it a lock, on the file that the fetchers write.
        datasetWidget->clearSelected();
        updateExportAction();
        break;
    case Template::StatusFinished:
        datasetWidget->setEnabled(true);
        tableList()->setEnabled(true);
        datasetWidget->setDatasetAvailable(true);
        break;
    case Template::StatusAborted:
        datasetWidget->setEnabled(true);
        tableList()->setEnabled(true);
        datasetWidget->setDatasetAvailable(false);
        break;
    default:
        break;
    }
}

void DataSetView::onFinishedLoading()
{
    tableList()->setTables(db->tables(), true);
    updateExportAction();
}

void DataSetView::onTableSelected(const QString &name)
{
    datasetWidget->tableSelected(name);
    updateExportAction();
}

void DataSetView::customQuery(const QString &statement)
{
    viewsLog(QStringLiteral("Custom query: %1").arg(statement), Log::Debug);
    if (statement.isEmpty())
        return;
    tableList()->selectTable(QString());
    auto *model = new QSqlQueryModel(datasetWidget->tableView());
    model->setQuery(statement, runDatabase(db));
    if (model->lastError().isValid()) {
        QMessageBox::critical(host->mainWindowWidget(), tr("Query Error"),
                              model->lastError().text(), QMessageBox::Ok);
        delete model;
    } else {
        datasetWidget->showModel(model);
        tableList()->setTables(db->tables(), false);
    }
    updateExportAction();
}

void DataSetView::dropTables(const QStringList &names)
{
    // A shown table keeps a statement open on it, which would refuse the drop.
    auto *shown = qobject_cast<QSqlTableModel *>(datasetWidget->tableView()->model());
    for (const QString &name : names) {
        if (shown && shown->tableName() == quotedIdentifier(name)) {
            datasetWidget->clearSelected();
            shown = nullptr;
        }
    }
    for (const QString &name : names)
        db->executeQuery(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quotedIdentifier(name)),
                         QSourceLocation());
    tableList()->setTables(db->tables(), false);
    updateExportAction();
}

void DataSetView::onPerformCSVExport()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(reportsSettingsGroup));
    const QString directory =
        settings.value(QLatin1String(fileDialogDirSettingsKey), QDir::homePath()).toString()
        + QDir::separator();
    const QString proposal =
        QFileInfo(tpl ? tpl->url.path() : QString()).baseName() + QLatin1String(".csv");
    const QString fileName = QFileDialog::getSaveFileName(
        host->mainWindowWidget(), tr("Save As CSV"), directory + proposal);
    if (fileName.isEmpty())
        return;
    settings.setValue(QLatin1String(fileDialogDirSettingsKey),
                      QFileInfo(fileName).absolutePath());
    const QString table = tableList()->currentTable();
    QString error;
    if (exportCSV(table, fileName, datasetWidget->selectedColumns(), QSourceLocation(), &error))
        return;
    viewsLog(QStringLiteral("Failed to export table %1 to: %2").arg(table, fileName),
             Log::Error);
    // A statement that failed is in the messages panel already; the box says the file is not
    // there.
    const QString text = error.isEmpty()
            ? tr("The table %1 could not be exported to %2.").arg(table, fileName)
            : tr("The table %1 could not be exported to %2: %3").arg(table, fileName, error);
    QMessageBox::warning(host->mainWindowWidget(), tr("%1 - Export CSV").arg(viewsProductWord),
                         text);
}

} // namespace CVReportView
