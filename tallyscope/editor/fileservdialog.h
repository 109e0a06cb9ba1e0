#ifndef CVREPORTVIEW_FILESERVDIALOG_H
#define CVREPORTVIEW_FILESERVDIALOG_H

#include "cvdb_api_msg.h"
#include "cvdbserverfile.h"
#include "templateurl.h"
#include "ui_fileservdialog.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QRegExp>
#include <QStringList>

namespace CVReportView {

class CVDBServer;
class FileModel;
class FileServFileNameValidator;

// Picks a template location in the file store of a connected system: the system, one of the
// offered directories, a file name and a file type. The result is an "fserv" URL naming system,
// directory and file. FileServSaveDialog and FileServOpenDialog add their buttons and rules.
//
// Set up in this order: window title, setDirectories, setFilters, setSelectedFilter, prepare,
// exec; after Accepted read selectedUrl. The servers are not owned; a server deleted while the
// dialog is open is dropped from it.
//
// A listing reaches the dialog through its server's fileListReceived: the listing of the
// directory last requested from the shown system is taken, any other is passed over.
class FileServDialog : public QDialog, protected Ui::FileServDialog
{
    Q_OBJECT

public:
    FileServDialog(const QHash<QString, CVDBServer *> &servers, QWidget *parent = nullptr);
    ~FileServDialog() override;

    void setDirectories(const QStringList &names);
    void setFilters(const QStringList &filters);
    // The filter text to preselect; the dialog keeps the pointer.
    void setSelectedFilter(QString *filter);
    void populateFilters();
    // Lists the shown system's directory, fills the filter box and shows the dialog.
    void prepare();
    TemplateUrl selectedUrl() const;

    static QUrl getSaveUrl(const QHash<QString, CVDBServer *> &servers, QWidget *parent,
                           const QString &caption, const QStringList &directories,
                           const QStringList &filters, QString *selectedFilter);
    static QUrl getOpenUrl(const QHash<QString, CVDBServer *> &servers, QWidget *parent,
                           const QString &caption, const QStringList &directories,
                           const QStringList &filters, QString *selectedFilter);

    // "Report Templates (*.rdx *.xml)" gives rdx and xml; "(*)" and "(*.*)" give ".*".
    static QStringList filterExtensions(const QStringList &filters);
    static QRegExp extensionRegExp(const QStringList &filters);

    bool confirmOverwrite(const QString &fileName);
    void requestListing(const QString &server, const QString &directory);

public slots:
    void onFileListClicked(const QModelIndex &index);
    void onFilterChanged(int index);
    void onSave();
    void onServerIndexChanged(const QString &server);
    void onDirectoryIndexChanged(int index);
    void onRefresh();
    void handleFileList(cvdb_api_msg_cid_t cid, QUrl &url, QList<CVDBServerFile> &files);

protected:
    QHash<QString, CVDBServer *> servers;
    FileModel *fileModel;
    FileServFileNameValidator *validator;
    QStringList filters;
    QString *selectedFilter = nullptr;
    QStringList directories;

    // The variants' buttons: the confirming one (disabled until a name is given) and Cancel;
    // confirming and a double click in the list run confirmSlot.
    void setButtons(QDialogButtonBox::StandardButton confirm, const char *confirmSlot);
    bool isAcceptableName(const QString &name) const;

private slots:
    void onFileListReceived(const QUrl &directoryUrl, const QList<CVDBServerFile> &files);
    void onServerDestroyed(QObject *server);

private:
    static QUrl runDialog(FileServDialog *dialog, const QString &caption,
                          const QStringList &directories, const QStringList &filters,
                          QString *selectedFilter);

    // The listing the dialog waits for: the system and the directory it asked for.
    QString pendingServer;
    QString pendingDirectory;
};

} // namespace CVReportView

#endif
