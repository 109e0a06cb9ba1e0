#ifndef CVREPORTVIEW_FILESERVOPENDIALOG_H
#define CVREPORTVIEW_FILESERVOPENDIALOG_H

#include "fileservdialog.h"

namespace CVReportView {

// Chooses a template to open from a system's file store; Open is enabled once a plain file name
// has been given.
class FileServOpenDialog : public FileServDialog
{
    Q_OBJECT

public:
    FileServOpenDialog(const QHash<QString, CVDBServer *> &servers, QWidget *parent = nullptr);

public slots:
    void onFilenameChanged(const QString &text);
};

} // namespace CVReportView

#endif
