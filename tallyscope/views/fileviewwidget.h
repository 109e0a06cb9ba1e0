#ifndef CVREPORTVIEW_FILEVIEWWIDGET_H
#define CVREPORTVIEW_FILEVIEWWIDGET_H

#include "cvdbserverfile.h"

#include <QList>
#include <QRegExp>
#include <QUrl>
#include <QWidget>

class QListWidget;

namespace CVReportView {

// The template browser's main widget: the template files of one location (the local templates
// folder or a directory of a system's file store). Activating a file runs or edits it, as the
// user chose once; the context menu runs, edits, deletes or describes a file, refreshes, and
// switches between template files and all files and between list and icons.
class FileViewWidget : public QWidget
{
    Q_OBJECT

public:
    explicit FileViewWidget(QWidget *parent = nullptr);

    // Files of a directory of a system's store. Read-only disables editing and deleting.
    void showServerFiles(const QUrl &directory, const QList<CVDBServerFile> &files,
                         bool readOnly);
    // The files of the local templates folder, which is made when missing.
    void showLocalTemplates();
    void clear();
    QListWidget *list() const { return m_list; }

signals:
    void refresh();
    void removeTemplate(const QUrl &url);
    void editTemplate(const QUrl &url);
    void runTemplate(const QUrl &url);

public slots:
    void onCustomContextMenuRequested(const QPoint &pos);
    void onItemActivated(const QModelIndex &index);

private:
    void addFile(const QString &name, const QUrl &url);

    QListWidget *m_list;
    bool m_readOnly = false;
    bool m_showAllFiles = false;
    // What activating a file does: 0 ask, 1 edit, 2 run.
    unsigned int m_defaultAction = 0;
    QRegExp m_filter;
};

} // namespace CVReportView

#endif
