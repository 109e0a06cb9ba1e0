/*
 * Puts a PageModel behind the generated form's page list. Activating a row emits
 * selectedPageChanged with that row, and changeSelectedPage moves the current row while the list's
 * signals are blocked.
 */
#include "reportsidebar.h"

#include "pagemodel.h"

namespace CVReportView {

ReportSideBar::ReportSideBar(View *view, QWidget *parent) : SideBar(view, parent)
{
    setupUi(this);
    m_pageModel = new PageModel(m_pagelistview);
    m_pagelistview->setModel(m_pageModel);
    connect(m_pagelistview, SIGNAL(activated(QModelIndex)), this, SLOT(changePage(QModelIndex)));
}

void ReportSideBar::changePage(const QModelIndex &index)
{
    emit selectedPageChanged(index.row());
}

void ReportSideBar::changeSelectedPage(int page)
{
    // The earlier blocked state is restored afterwards rather than simply switched off.
    const bool blocked = m_pagelistview->blockSignals(true);
    m_pagelistview->setCurrentIndex(m_pageModel->index(page, 0));
    m_pagelistview->blockSignals(blocked);
}

} // namespace CVReportView
