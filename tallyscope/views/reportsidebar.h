#ifndef CVREPORTVIEW_REPORTSIDEBAR_H
#define CVREPORTVIEW_REPORTSIDEBAR_H

#include "sidebar.h"
#include "ui_reportsidebar.h"

namespace CVReportView {

class PageModel;

// The report viewer's side bar: the pages of the report with thumbnails. Activating one
// shows it; the list follows the page shown.
class ReportSideBar : public SideBar, private Ui::ReportSideBar
{
    Q_OBJECT

public:
    ReportSideBar(View *view, QWidget *parent);

    PageModel *pageModel() const { return m_pageModel; }
    QListView *pageList() const { return m_pagelistview; }

signals:
    void selectedPageChanged(int page);

public slots:
    // Without announcing it; an unknown page leaves no row current.
    void changeSelectedPage(int page);
    void changePage(const QModelIndex &index);

private:
    PageModel *m_pageModel;
};

} // namespace CVReportView

#endif
