/*
 * Shows one page at a time on the canvas and keeps the row below it in step: first, previous, next
 * and last buttons, a page-number edit bounded by a validator, and an "of N" label. Every page
 * change goes through changePage, which sets the canvas page and emits pageChanged. updateControls
 * then derives the button states, the edit text and the validator range from where the canvas page
 * sits in the list. clearPages empties the list and disables every control before the pages go
 * away.
 */
#include "reportwidget.h"

#include "cachedicon.h"
#include "canvas.h"
#include "canvasview.h"
#include "page.h"
#include "zoomcontrol.h"

#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace CVReportView {

ReportWidget::ReportWidget(QWidget *parent) : QWidget(parent), canvas(new Canvas(this))
{
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A column span of -1 lets the canvas run across every column of the first row.
    layout->addWidget(canvas, 0, 0, 1, -1);
    connect(canvas, SIGNAL(itemActivated(QSourceLocation)), this,
            SIGNAL(itemActivated(QSourceLocation)));
    connect(canvas, SIGNAL(itemExport(QGraphicsItem*)), this, SIGNAL(itemExport(QGraphicsItem*)));

    zoomControl = new ZoomControl(canvas, this);
    layout->addWidget(zoomControl, 1, 0);
    layout->addWidget(new QLabel(tr("Page"), this), 1, 4);
    pageEdit = new QLineEdit(this);
    pageValidator = new QIntValidator(pageEdit);
    pageEdit->setValidator(pageValidator);
    connect(pageEdit, SIGNAL(editingFinished()), this, SLOT(onPageEditFinished()));
    layout->addWidget(pageEdit, 1, 5);
    pageCountLabel = new QLabel(this);
    layout->addWidget(pageCountLabel, 1, 6);
    firstPageButton = navigationButton(QStringLiteral("navigate_beginning.png"),
                                       tr("First page"), SLOT(firstPage()));
    previousPageButton = navigationButton(QStringLiteral("navigate_left.png"),
                                          tr("Previous page"), SLOT(previousPage()));
    nextPageButton = navigationButton(QStringLiteral("navigate_right.png"), tr("Next page"),
                                      SLOT(nextPage()));
    lastPageButton = navigationButton(QStringLiteral("navigate_end.png"), tr("Last page"),
                                      SLOT(lastPage()));
    int column = 7;
    for (QToolButton *button :
         { firstPageButton, previousPageButton, nextPageButton, lastPageButton })
        layout->addWidget(button, 1, column++);
    // Columns 0 and 3 share the spare width, so the zoom control keeps the left side. The label,
    // edit, count and four buttons in columns 4 to 10 stay together on the right.
    layout->setColumnStretch(0, 10);
    layout->setColumnStretch(3, 10);
    updateControls();
}

QToolButton *ReportWidget::navigationButton(const QString &icon, const QString &toolTip,
                                            const char *slot)
{
    auto *button = new QToolButton(this);
    button->setIcon(cachedIcon(icon));
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    connect(button, SIGNAL(clicked()), this, slot);
    return button;
}

void ReportWidget::setPages(const QList<Page *> &newPages)
{
    pages = newPages;
    // With an empty list this asks for page 0, which clears the canvas and emits -1.
    changePage(0);
    updateControls();
}

void ReportWidget::clearPages()
{
    pages.clear();
    canvas->view()->setScene(nullptr);
    for (QToolButton *button :
         { firstPageButton, previousPageButton, nextPageButton, lastPageButton })
        button->setEnabled(false);
    const bool blocked = pageEdit->blockSignals(true);
    pageEdit->clear();
    pageEdit->blockSignals(blocked);
    pageEdit->setEnabled(false);
    pageCountLabel->clear();
}

void ReportWidget::updateControls()
{
    // When the canvas shows no page from the list, the controls keep their state. After setPages
    // with no pages, they therefore stay as clearPages left them.
    const int position = pages.indexOf(canvas->page());
    if (position < 0)
        return;
    const int count = pages.size();
    firstPageButton->setEnabled(position > 0);
    previousPageButton->setEnabled(position > 0);
    nextPageButton->setEnabled(position < count - 1);
    lastPageButton->setEnabled(position < count - 1);
    pageEdit->setEnabled(count > 0);
    // Signals are blocked so that setting the number is not seen as the user's edit.
    const bool blocked = pageEdit->blockSignals(true);
    pageEdit->setText(QString::number(position + 1));
    pageEdit->blockSignals(blocked);
    // With 12 pages, the validator accepts 1 to 12 and the label reads "of 12".
    pageValidator->setRange(1, count);
    pageCountLabel->setText(tr("of %1").arg(count));
}

void ReportWidget::changePage(int page)
{
    if (page >= 0 && page < pages.size()) {
        canvas->setPage(pages.at(page));
        updateControls();
        emit pageChanged(page);
        return;
    }
    // Any index outside 0 to size - 1 clears the canvas and reports -1, and the controls are left
    // as they were.
    canvas->setPage(nullptr);
    emit pageChanged(-1);
}

void ReportWidget::firstPage()
{
    changePage(0);
}

void ReportWidget::lastPage()
{
    // With no pages this asks for -1, which clears the canvas.
    changePage(pages.size() - 1);
}

void ReportWidget::previousPage()
{
    if (pages.isEmpty())
        return;
    const int position = pages.indexOf(canvas->page());
    if (position > 0)
        changePage(position - 1);
    updateControls();
}

void ReportWidget::nextPage()
{
    if (pages.isEmpty())
        return;
    // indexOf gives -1 when the canvas page is not in the list, making next 0; the next > 0 check
    // then skips the change.
    const int next = pages.indexOf(canvas->page()) + 1;
    if (next > 0 && next < pages.size())
        changePage(next);
    updateControls();
}

void ReportWidget::onPageEditFinished()
{
    QString text = pageEdit->text();
    int position = 0;
    // Text the validator does not rate Acceptable, such as a number outside 1 to the page count,
    // is ignored.
    if (pageValidator->validate(text, position) != QValidator::Acceptable)
        return;
    bool isNumber = false;
    const int page = text.toInt(&isNumber);
    if (!isNumber || page <= 0)
        return;
    // The edit counts from 1 and the list from 0, so entering 3 shows index 2.
    changePage(page - 1);
    updateControls();
}

} // namespace CVReportView
