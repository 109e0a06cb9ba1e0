#ifndef CVREPORTVIEW_EDITORTABWIDGET_H
#define CVREPORTVIEW_EDITORTABWIDGET_H

#include "templateurl.h"

#include <QTabWidget>

class QMenu;

namespace CVReportView {

// The tabs of the open templates, one TemplateEditor per page. The context menu of a tab offers
// "Select template" and "Reload file" (not for an unsaved buffer) and reports the choice as a
// signal with that editor's URL.
class EditorTabWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit EditorTabWidget(QWidget *parent = nullptr);

signals:
    void selectTemplate(const TemplateUrl &url);
    void reloadTemplate(const TemplateUrl &url);

private slots:
    void onCustomContextMenu(const QPoint &point);
};

} // namespace CVReportView

#endif
