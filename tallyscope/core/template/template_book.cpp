// The book of a template: paper, margins, page header and footer, and one page per visible
// page element, built by the page builder.
#include "template.h"

#include "cvsingleton.h"
#include "tasktreemodel.h"
#include "templatepage.h"

#include <QRegularExpression>
#include <QTextStream>

namespace CVReportView {

namespace {

// 28.3465058 points make 1 cm.
const double pointsPerCentimetre = 28.3465058;

// The element's XML as written, without added white space, its own plain start and end tags
// taken out.
QString elementContent(const QDomElement &element, const QString &tagName)
{
    // Indent -1 makes save write the XML with no added white space. Every plain start and end tag
    // of the name is removed in any case, nested ones too, while a start tag with attributes
    // stays: "<PageFooter>Page $page_number</PageFooter>" gives "Page $page_number".
    QString text;
    QTextStream stream(&text);
    element.save(stream, -1);
    stream.flush();
    text.remove(QStringLiteral("<%1>").arg(tagName), Qt::CaseInsensitive);
    text.remove(QStringLiteral("</%1>").arg(tagName), Qt::CaseInsensitive);
    return text;
}

} // namespace

// Sets the data status, brings the sources row to its end, then builds, skips or fails the book;
// the template's DOM is cleared and the end of the run reported whichever way it went.
void Template::sourcesFinished()
{
    // A run timer that was never started counts as 0 ms.
    const int elapsed = runTimer.isValid() ? int(runTimer.elapsed()) : 0;
    // Fetchers that were stopped or failed, and queries that were skipped, leave the data
    // incomplete: the next run of the template fetches them again.
    const bool failed = dataMissing();
    // Data count as available only for a run still going with no failed source and no fetcher
    // failure.
    setDataStatus(running && !failed);
    log(tr("Done parsing sources"), Log::Verbose, -1, -1);

    // Only the first Book child of the root is used, its tag matched in any case.
    QDomElement book;
    for (QDomElement child = document.documentElement().firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.tagName().toLower() == QLatin1String("book")) {
            book = child;
            break;
        }
    }
    // Cancelled wins over failed, failed over done; the progress is set to full (100 of 100) in
    // each case.
    if (sourcesTask.isValid()) {
        // Stopped fetchers and skipped queries mean a cancelled load; sources that could not
        // be fetched a failed one.
        const QString &text = !running ? tasks->canceledText
                              : failed ? tasks->failedText
                                       : tasks->doneText;
        setTaskField(sourcesTask, CV::TaskFieldStatus, text);
        setTaskField(sourcesTask, CV::TaskFieldTime, elapsed);
        setTaskField(sourcesTask, CV::TaskFieldProgress,
                     QVariant::fromValue(CV::ProgressStatus{ 0, 100, 100 }));
    }
    if (book.isNull()) {
        setTaskField(bookTask, CV::TaskFieldStatus, tasks->failedText);
        loadFailed(tr("No \"Book\" element could be found."), -1, -1);
    } else if (running && failed) {
        skipBook();
    } else {
        parseBook(book);
    }
    document.clear();
    reportRunEnd();
}

// The pages list is handed out as it stands; this method deletes none of it.
void Template::skipBook()
{
    log(tr("The book is not built: the data of the run are incomplete."), Log::Verbose, -1, -1);
    setTaskField(bookTask, CV::TaskFieldStatus, tasks->skippedText);
    setTaskField(bookTask, CV::TaskFieldProgress,
                 QVariant::fromValue(CV::ProgressStatus{ 0, 1, 1 }));
    // Cleared before releaseRunDatabase, which lets the database go only once the run has ended.
    running = false;
    setStatus(StatusAborted);
    emit finishedLoading(pages);
    releaseRunDatabase();
}

// The finished message always goes out; only an aborted run adds a second one, the cancel or the
// failure with its reason.
void Template::reportRunEnd()
{
    sendMessage(tr("Template processing finished for %1.").arg(url.toString()), Log::Info,
                QSourceLocation(url, -1, -1));
    if (status != StatusAborted)
        return;
    if (canceled) {
        reportCanceled();
        return;
    }
    // With failedSources "a" and "b" the reason reads "Data of the source(s) a, b could not be
    // fetched."
    const QString reason = dataMissingText();
    sendMessage(tr("The run of %1 failed.").arg(url.toString())
                    + (reason.isEmpty() ? QString() : QLatin1Char(' ') + reason),
                Log::CriticalError, QSourceLocation(url, -1, -1));
}

void Template::reportCanceled()
{
    sendMessage(tr("The run of %1 was canceled.").arg(url.toString()), Log::Info,
                QSourceLocation(url, -1, -1));
}

// value(0) gives an empty string when there is no fetcher failure, so the text is empty when no
// data are missing.
QString Template::dataMissingText() const
{
    if (!failedSources.isEmpty()) {
        return tr("Data of the source(s) %1 could not be fetched.")
            .arg(failedSources.join(QStringLiteral(", ")));
    }
    return fetchFailures.value(0);
}

void Template::parseBook(const QDomElement &book)
{
    // A run given up before its book (cancelled while it fetched or queried) builds no page
    // and stays given up.
    const bool givenUp = !running;
    // The attribute is lowercased for the lookup; a missing or unknown paper size gives A4.
    paperSize = paperSizes.value(book.attribute(QStringLiteral("papersize")).toLower(),
                                 QPrinter::A4);
    {
        // Scoped so the printer goes once the paper size in device pixels at screen resolution is
        // read.
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::PageSizeId(paperSize)));
        pageSize = printer.paperRect(QPrinter::DevicePixel).size();
    }
    landscape = QPrinter::Portrait;
    // Landscape swaps width and height of the page.
    if (book.attribute(QStringLiteral("orientation")).toLower() == QLatin1String("landscape")) {
        landscape = QPrinter::Landscape;
        pageSize.transpose();
    }

    // Hidden pages are counted too, so page_count and "Page x of y" use the number of all Page
    // elements.
    int pageCount = 0;
    for (QDomElement child = book.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.tagName().toLower() == QLatin1String("page"))
            ++pageCount;
    }
    setTaskField(bookTask, CV::TaskFieldStatus, tr("%1 pages").arg(pageCount));
    QElapsedTimer timer;
    timer.start();

    // dpi / 72 * 28.3465058 is one centimetre in pixels: at 96 dpi about 37.8 pixels. The page
    // builder may replace these margins with the book's own.
    qreal left = dpiX / 72 * pointsPerCentimetre;
    qreal right = left;
    qreal top = dpiY / 72 * pointsPerCentimetre;
    qreal bottom = top;
    if (pageFactory)
        pageFactory->parseMargins(book, &left, &right, &top, &bottom);

    const QString pageCountText = QString::number(pageCount);
    // Set before any page is built so its texts can use it.
    addVariable(QStringLiteral("page_count"), pageCountText);

    QDomNode child = book.firstChild();
    int number = 1;
    // An inline source that could not be fetched ends the book too (see skipBook).
    for (; !child.isNull() && running && !dataMissing(); child = child.nextSibling()) {
        const QDomElement element = child.toElement();
        const QString tag = element.tagName().toLower();
        if (element.isNull()) {
            // Text and comments between the pages.
        } else if (tag == QLatin1String("page")) {
            // A page without its task row is still built, with an invalid task.
            const QPersistentModelIndex task = getAssociatedTask(element).second;
            if (!task.isValid()) {
                CVSingleton<Log>::instance()->addMsg(
                    QStringLiteral("Unable to find task for element %1.").arg(element.tagName()),
                    Log::Error, element.lineNumber(), element.columnNumber());
            }
            // Compared after substitution and with case: only exactly "false" hides through
            // visible and exactly "true" through hidden, so "False" still shows.
            const bool shown =
                substituteVariables(element.attribute(QStringLiteral("visible")))
                    != QLatin1String("false")
                && substituteVariables(element.attribute(QStringLiteral("hidden")))
                       != QLatin1String("true");
            if (shown) {
                setTaskField(bookTask, CV::TaskFieldStatus,
                             tr("Page %1 of %2").arg(number).arg(pageCountText));
                // Counts only shown pages: if the first page is hidden, the second is numbered 1.
                addVariable(QStringLiteral("page_number"), QString::number(number));
                if (pageFactory) {
                    TemplatePage *page = pageFactory->createPage(this);
                    // Size and margins are set before parsePage, which lays out the page within
                    // them.
                    page->setSceneRect(0, 0, pageSize.width(), pageSize.height());
                    page->setMargins(left, right, top, bottom);
                    page->parsePage(element, task);
                    pages.append(page);
                } else {
                    CVSingleton<Log>::instance()->addMsg(
                        QStringLiteral("No page builder to build page %1.").arg(number),
                        Log::Error, element.lineNumber(), element.columnNumber());
                }
                ++number;
            } else {
                setTaskField(task, CV::TaskFieldStatus, tasks->skippedText);
                setTaskField(task, CV::TaskFieldProgress,
                             QVariant::fromValue(CV::ProgressStatus{ 0, 1, 1 }));
            }
        } else if (tag == QLatin1String("pagefooter")) {
            // A later PageFooter or PageHeader replaces an earlier one.
            pageFooterText = elementContent(element, QStringLiteral("PageFooter"));
            pageFooterLine = element.lineNumber() - 1;
        } else if (tag == QLatin1String("pageheader")) {
            pageHeaderText = elementContent(element, QStringLiteral("PageHeader"));
            pageHeaderLine = element.lineNumber() - 1;
        } else {
            log(tr("Skipping unknown element %1 in <Book>.").arg(element.tagName()), Log::Error,
                element.lineNumber(), element.columnNumber());
        }
        // A zero time is not written into the row.
        if (timer.elapsed() > 0)
            setTaskField(bookTask, CV::TaskFieldTime, int(timer.elapsed()));
        // Lets the window and a cancel through between elements of the book.
        processPendingEvents();
    }

    const bool complete = !dataMissing();
    if (!complete) {
        // Its pages would show what the failed inline source's table held before.
        qDeleteAll(pages);
        pages.clear();
    }
    // A run given up before its book built none of it, which is no book done.
    setTaskField(bookTask, CV::TaskFieldStatus,
                 !complete                      ? tasks->failedText
                 : givenUp || !child.isNull()   ? tasks->canceledText
                                                : tasks->doneText);
    if (timer.elapsed() > 0)
        setTaskField(bookTask, CV::TaskFieldTime, int(timer.elapsed()));
    // running is cleared and the status set before the pages go out and the run database is let
    // go.
    running = false;
    setStatus(givenUp || !complete ? StatusAborted : StatusFinished);
    emit finishedLoading(pages);
    releaseRunDatabase();
}

} // namespace CVReportView
