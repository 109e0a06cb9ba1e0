#ifndef CVREPORTVIEW_REPORTWIDGET_H
#define CVREPORTVIEW_REPORTWIDGET_H

#include <QList>
#include <QSourceLocation>
#include <QWidget>

class QGraphicsItem;
class QIntValidator;
class QLabel;
class QLineEdit;
class QToolButton;

namespace CVReportView {

class Canvas;
class Page;
class ZoomControl;

// The report viewer's main widget: one page at a time on the canvas, with the zoom control and
// the page navigation below. The pages belong to the template engine.
class ReportWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ReportWidget(QWidget *parent = nullptr);

    // Shows the first page.
    void setPages(const QList<Page *> &pages);
    // Shows no page and offers no navigation: the pages are about to be deleted.
    void clearPages();
    QList<Page *> reportPages() const { return pages; }

    Canvas *const canvas;

signals:
    // The page shown, or -1 when the request named no page.
    void pageChanged(int page);
    void itemExport(QGraphicsItem *item);
    void itemActivated(const QSourceLocation &location);

public slots:
    void firstPage();
    void nextPage();
    void previousPage();
    void lastPage();
    void changePage(int page);
    void onPageEditFinished();

private:
    QToolButton *navigationButton(const QString &icon, const QString &toolTip, const char *slot);
    void updateControls();

    QLineEdit *pageEdit;
    QIntValidator *pageValidator;
    QLabel *pageCountLabel;
    QToolButton *firstPageButton;
    QToolButton *previousPageButton;
    QToolButton *nextPageButton;
    QToolButton *lastPageButton;
    QList<Page *> pages;
    ZoomControl *zoomControl;
};

} // namespace CVReportView

#endif
