#ifndef CVREPORTVIEW_DATASETVIEW_H
#define CVREPORTVIEW_DATASETVIEW_H

#include "template.h"
#include "view.h"

#include <QPointer>
#include <QSourceLocation>
#include <QStringList>

class QIODevice;

namespace CVReportView {

class DataSetSideBar;
class DataSetWidget;
class ViewHost;

// The workspace view "Database": the tables of the last run's database in the side bar, the
// rows of the chosen table or of a custom statement in the widget, dropping tables, and the
// export of a table to CSV. It is disabled while a run writes the database.
class DataSetView : public View
{
    Q_OBJECT

public:
    DataSetView(ViewHost *host, Template *tpl);

    SideBar *sideBar() override;
    QWidget *widget() override;
    QString currentDocument() const override { return QString(); }
    bool isModified() const override { return true; }
    using View::loadSettings;

    // Writes the table's rows (the given columns, or all; names as the database lists them)
    // into the file, one line per row, fields separated by commas and quoted where they hold
    // a comma, a quote or a line break.
    // False, leaving an existing file as it was, when the names are empty, the file cannot
    // be written or the rows cannot be read; the reason is logged, and a file that could not
    // be written also gives its error in error.
    bool exportCSV(const QString &table, const QString &fileName, const QStringList &columns,
                   const QSourceLocation &location, QString *error = nullptr);
    // The rows of the table into the device, then an empty line; false when the rows
    // cannot be read (the template's messages say why) or the device takes no more.
    bool writeCSV(QIODevice *out, const QString &table, const QStringList &columns,
                  const QSourceLocation &location);

signals:
    void execute(const QString &statement);

public slots:
    void onPerformCSVExport();
    void onTemplateStatusChanged(CVReportView::Template::Status status);
    void loadSettings(bool startup) override;
    bool confirmClose() override { return true; }
    void onFinishedLoading();
    void customQuery(const QString &statement);
    void onTableSelected(const QString &name);
    void dropTables(const QStringList &names);

private:
    void updateExportAction();
    DataSetSideBar *tableList();

    ViewHost *const host;
    QPointer<Template> tpl;
    CV::DatabaseAccess *const db;
    DataSetWidget *const datasetWidget;
    DataSetSideBar *datasetSideBar = nullptr;
    QAction *exportAction = nullptr;
};

} // namespace CVReportView

#endif
