#ifndef CVREPORTVIEW_EXECUTIONSIDEBAR_H
#define CVREPORTVIEW_EXECUTIONSIDEBAR_H

#include "sidebar.h"
#include "template.h"
#include "templateurl.h"
#include "ui_executionsidebar.h"

#include <QList>
#include <QUrl>

namespace CVReportView {

// The execution view's side bar: the templates open in the editor, each shown by as many
// trailing path parts as it takes to tell them apart. From it a template is run, edited or
// closed, and the main window learns which template its Run command applies to.
class ExecutionSideBar : public SideBar, private Ui::ExecutionSideBar
{
    Q_OBJECT

public:
    ExecutionSideBar(View *view, QWidget *parent);

    // The URL of the current entry; empty when there is none.
    QUrl selectedTemplate() const;

signals:
    void run(const QUrl &url);
    void edit(const QUrl &url);
    void close(const QUrl &url);
    void templateSelectionChanged(const QUrl &url);

public slots:
    void documentsChanged(const QList<QUrl> &urls);
    void statusChanged(CVReportView::Template::Status status);
    // Makes the entry of the same host and path current; the scheme does not count.
    void setSelectedTemplate(const TemplateUrl &url);
    void onRunClicked();
    void onEdit();
    void onClose();
    void onCustomContextMenu(const QPoint &pos);
    void onReportSelectionChanged();
};

} // namespace CVReportView

#endif
