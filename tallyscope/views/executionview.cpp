/*
 * Builds the Execution view: the main widget is made at construction from the task model and the
 * host's editor parts, while the side bar is made on first request.
 */
#include "executionview.h"

#include "cachedicon.h"
#include "executionsidebar.h"
#include "executionwidget.h"
#include "viewhost.h"

namespace CVReportView {

ExecutionView::ExecutionView(TaskTreeModel *tasks, ViewHost *host)
    : View(host->mainWindowWidget(), tr("Execution"), cachedIcon(QStringLiteral("media_play.png")))
    , window(host->mainWindowWidget())
    , executionWidget(new ExecutionWidget(tasks, host->editorParts(), window))
{
}

SideBar *ExecutionView::sideBar()
{
    return executionSideBar();
}

QWidget *ExecutionView::widget()
{
    return executionWidget;
}

ExecutionSideBar *ExecutionView::executionSideBar()
{
    // Later calls return the same side bar, parented to the main window.
    if (!m_sideBar)
        m_sideBar = new ExecutionSideBar(this, window);
    return m_sideBar;
}

} // namespace CVReportView
