/*
 * Joins the report widget, its side bar and the template into the viewer. statusChanged clears the
 * pages when a run starts and keeps both widgets disabled until the status changes again.
 * resetCanvas then gives the widget the run's Page objects and gives the thumbnail model all of
 * the pages. Once the side bar is built, it and the widget follow each other's page changes.
 * savePDF and onExportGraphics ask for a file name, and both log a failure to write.
 */
#include "reportview.h"

#include "cachedicon.h"
#include "canvas.h"
#include "cvchartgraphicsitem.h"
#include "page.h"
#include "pagemodel.h"
#include "reportsidebar.h"
#include "reportwidget.h"
#include "settingskeys.h"
#include "viewhost.h"
#include "views_p.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsWidget>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QSettings>
#include <QShortcut>

namespace CVReportView {

namespace {

// The page items that a layout places: graphics widgets (texts, tables) and charts.
QGraphicsLayoutItem *layoutItemOf(QGraphicsItem *item)
{
    // Graphics widgets are layout items themselves. Items that Page::isActivatable accepts are
    // treated as charts, and any other kind gives null, which stops the export.
    if (item->isWidget())
        return static_cast<QGraphicsWidget *>(item);
    if (Page::isActivatable(item))
        return static_cast<CVChartGraphicsItem *>(item);
    return nullptr;
}

} // namespace

ReportView::ReportView(ViewHost *host, Template *tpl)
    : View(host->mainWindowWidget(), tr("Viewer"),
           cachedIcon(QStringLiteral("document_chart.png")))
    , host(host)
    , m_reportWidget(new ReportWidget(host->mainWindowWidget()))
    , reportTemplate(tpl)
{
    // With a WidgetWithChildrenShortcut context, the keys fire only while the focus is in the
    // report widget or one of its children.
    const auto shortcut = [this](const QKeySequence &keys, QObject *receiver, const char *slot) {
        auto *key = new QShortcut(keys, m_reportWidget, nullptr, nullptr,
                                  Qt::WidgetWithChildrenShortcut);
        connect(key, SIGNAL(activated()), receiver, slot);
    };
    shortcut(QKeySequence(Qt::Key_PageDown), m_reportWidget, SLOT(nextPage()));
    shortcut(QKeySequence(Qt::Key_PageUp), m_reportWidget, SLOT(previousPage()));
    connect(m_reportWidget, SIGNAL(itemExport(QGraphicsItem*)), this,
            SLOT(onExportGraphics(QGraphicsItem*)));
    connect(m_reportWidget, SIGNAL(itemActivated(QSourceLocation)), this,
            SIGNAL(itemActivated(QSourceLocation)));
    shortcut(QKeySequence::ZoomIn, m_reportWidget->canvas, SLOT(zoomIn()));
    shortcut(QKeySequence::ZoomOut, m_reportWidget->canvas, SLOT(zoomOut()));
    // statusChanged calls sideBar(), so the side bar and its connections already exist once
    // construction ends.
    statusChanged(Template::StatusNotStarted);
}

SideBar *ReportView::sideBar()
{
    // Built once, so each direction of the page link is connected only a single time.
    if (!m_sideBar) {
        m_sideBar = new ReportSideBar(this, host->mainWindowWidget());
        connect(m_sideBar, SIGNAL(selectedPageChanged(int)), m_reportWidget,
                SLOT(changePage(int)));
        connect(m_reportWidget, SIGNAL(pageChanged(int)), m_sideBar,
                SLOT(changeSelectedPage(int)));
    }
    return m_sideBar;
}

QWidget *ReportView::widget()
{
    return m_reportWidget;
}

QString ReportView::currentDocument() const
{
    return reportTemplate ? reportTemplate->url.toString() : QString();
}

void ReportView::statusChanged(Template::Status status)
{
    // A run deletes the pages of the one before as it starts, also when it then ends without
    // pages of its own.
    if (status == Template::StatusStarted) {
        m_reportWidget->clearPages();
        // Called only so that m_sideBar exists before it is used directly.
        sideBar();
        m_sideBar->pageModel()->setPages({});
    }
    // Every status other than StatusStarted enables the widgets, whether the run ended with pages
    // or without.
    const bool usable = status != Template::StatusStarted;
    sideBar()->setEnabled(usable);
    m_reportWidget->setEnabled(usable);
}

void ReportView::resetCanvas(const QList<TemplatePage *> &pages)
{
    QList<Page *> reportPages;
    // qobject_cast drops template pages that are not Page objects. With three pages, one of them
    // not a Page, the canvas gets two pages while the thumbnail model gets three.
    for (TemplatePage *page : pages) {
        if (auto *reportPage = qobject_cast<Page *>(page))
            reportPages << reportPage;
    }
    m_reportWidget->setPages(reportPages);
    sideBar();
    m_sideBar->pageModel()->setPages(pages);
    // With a non-zero export mode, the host is told to finish its command-line export once the
    // pages are in place.
    if (host->exportMode() != 0)
        host->endCommandLineExport();
}

void ReportView::savePDF()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(reportsSettingsGroup));
    // The proposal is the remembered directory plus the template file's base name and ".pdf".
    // baseName cuts at the first dot, so "sales.q1.tpl" proposes "sales.pdf".
    const QString directory =
        settings.value(QLatin1String(fileDialogDirSettingsKey), QDir::homePath()).toString()
        + QDir::separator();
    const QString path = reportTemplate ? reportTemplate->url.path() : QString();
    const QString proposal = directory + QFileInfo(path).baseName() + QLatin1String(".pdf");
    const QString fileName =
        QFileDialog::getSaveFileName(host->mainWindowWidget(), tr("Save As PDF"), proposal);
    if (fileName.isEmpty())
        return;
    // The directory is stored as soon as a name is chosen, before the export is tried, so it is
    // kept even when writing fails.
    settings.setValue(QLatin1String(fileDialogDirSettingsKey),
                      QFileInfo(fileName).absolutePath());
    QString error;
    // Without a template nothing is exported and nothing is reported.
    if (!reportTemplate || reportTemplate->exportPDF(fileName, &error))
        return;
    // The user waits for the file: a folder or disk that refuses it must not pass in silence.
    viewsLog(QStringLiteral("Unable to write the PDF file %1: %2").arg(fileName, error),
             Log::CriticalError);
    QMessageBox::warning(host->mainWindowWidget(), tr("%1 - Export PDF").arg(viewsProductWord),
                         tr("The PDF file %1 could not be written: %2").arg(fileName, error));
}

void ReportView::onExportGraphics(QGraphicsItem *item)
{
    QGraphicsLayoutItem *layoutItem = item ? layoutItemOf(item) : nullptr;
    Page *page = m_reportWidget->canvas->page();
    if (!layoutItem || !page) {
        viewsLog(QStringLiteral("Unable to retrieve graphics object for export."), Log::Error);
        return;
    }
    const QRectF geometry = layoutItem->geometry();
    // The image takes the item's layout geometry, truncated to whole pixels, and starts
    // transparent so that only the item shows.
    QImage image(int(geometry.width()), int(geometry.height()), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The dialog opens at the remembered directory; this method does not store the user's choice
    // back.
    const QString directory =
        QSettings().value(QLatin1String(fileDialogDirSettingsKey), QDir::homePath()).toString()
        + QDir::separator();
    const QString fileName =
        QFileDialog::getSaveFileName(host->mainWindowWidget(), tr("Save image"), directory);
    if (fileName.isEmpty())
        return;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Selection is switched off while rendering so that no selection marks reach the image, then
    // set back to its earlier state.
    const bool selected = item->isSelected();
    item->setSelected(false);
    page->renderItem(&painter, item);
    item->setSelected(selected);
    painter.end();
    // The user chose the file: a format or folder that refuses it must not pass in silence.
    if (!image.save(fileName))
        viewsLog(QStringLiteral("Unable to save image %1.").arg(fileName), Log::Error);
}

} // namespace CVReportView
