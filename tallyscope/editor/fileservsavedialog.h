#ifndef CVREPORTVIEW_FILESERVSAVEDIALOG_H
#define CVREPORTVIEW_FILESERVSAVEDIALOG_H

#include "fileservdialog.h"

namespace CVReportView {

// Chooses where to save a template in a system's file store. Save is enabled only for a plain
// file name (1 to 255 of a-z, A-Z, 0-9, ".", "_", "-"); a name without one of the filters'
// extensions gets the first one; overwriting a listed file is confirmed first.
class FileServSaveDialog : public FileServDialog
{
    Q_OBJECT

public:
    FileServSaveDialog(const QHash<QString, CVDBServer *> &servers, QWidget *parent = nullptr);

public slots:
    void onFileListItemActivated(const QModelIndex &index);
    void onFilenameChanged(const QString &text);
};

} // namespace CVReportView

#endif
