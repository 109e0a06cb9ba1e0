#include "editortabwidget.h"

#include "cachedicon.h"
#include "templateeditor.h"

#include <QMenu>
#include <QScopedPointer>
#include <QTabBar>

namespace CVReportView {

EditorTabWidget::EditorTabWidget(QWidget *parent) : QTabWidget(parent)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, SIGNAL(customContextMenuRequested(QPoint)), this,
            SLOT(onCustomContextMenu(QPoint)));
}

void EditorTabWidget::onCustomContextMenu(const QPoint &point)
{
    QScopedPointer<QMenu> menu(new QMenu(this));
    const int tab = tabBar()->tabAt(tabBar()->mapFrom(this, point));
    const TemplateEditor *editor = tab >= 0 ? qobject_cast<TemplateEditor *>(widget(tab)) : nullptr;

    QAction *select = menu->addAction(tr("Select template"));
    select->setEnabled(editor != nullptr);
    QAction *reload = menu->addAction(cachedIcon(QStringLiteral("refresh.png")), tr("Reload file"));
    reload->setEnabled(editor && !editor->templateUrl().isBuffer());

    const QAction *chosen = menu->exec(mapToGlobal(point));
    // The menu's run may have closed the tab.
    editor = tab >= 0 ? qobject_cast<TemplateEditor *>(widget(tab)) : nullptr;
    if (!chosen || !editor)
        return;
    if (chosen == select)
        emit selectTemplate(editor->templateUrl());
    else if (chosen == reload)
        emit reloadTemplate(editor->templateUrl());
}

} // namespace CVReportView
