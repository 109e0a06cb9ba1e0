#ifndef CVREPORTVIEW_REPORTVIEW_H
#define CVREPORTVIEW_REPORTVIEW_H

#include "template.h"
#include "view.h"

#include <QList>
#include <QPointer>
#include <QSourceLocation>

class QGraphicsItem;

namespace CVReportView {

class ReportSideBar;
class ReportWidget;
class TemplatePage;
class ViewHost;

// The workspace view "Viewer": the pages of the last run, one at a time with zoom and page
// navigation, a page list with thumbnails, the report as PDF and a chart or text as an image.
// It cannot be used while a run is in progress.
class ReportView : public View
{
    Q_OBJECT

public:
    ReportView(ViewHost *host, Template *tpl);

    SideBar *sideBar() override;
    QWidget *widget() override;
    QString currentDocument() const override;
    bool isModified() const override { return false; }
    using View::loadSettings;

    ReportWidget *reportWidget() const { return m_reportWidget; }

signals:
    // Where the double-clicked item of a page is defined in the template.
    void itemActivated(const QSourceLocation &location);

public slots:
    bool confirmClose() override { return true; }
    // The pages of a finished run; they stay the template engine's.
    void resetCanvas(const QList<CVReportView::TemplatePage *> &pages);
    void statusChanged(CVReportView::Template::Status status);
    void loadSettings(bool) override {}
    void savePDF();
    void onExportGraphics(QGraphicsItem *item);

private:
    ViewHost *const host;
    ReportWidget *const m_reportWidget;
    ReportSideBar *m_sideBar = nullptr;
    QPointer<Template> reportTemplate;
};

} // namespace CVReportView

#endif
