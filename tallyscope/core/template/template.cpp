#include "template.h"

#include "cvsingleton.h"
#include "databaseaccess.h"
#include "exportfile.h"
#include "fetchermodule.h"
#include "inputbinding.h"
#include "sourcelocationstack.h"
#include "tasktreemodel.h"
#include "templatepage.h"
#include "templatepaths.h"
#include "tempfilefetchershell.h"
#include "versioncomparison.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QScriptEngine>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QTimer>

namespace CVReportView {

namespace {

const char programVersion[] = "1.2v15";
// What a printer in high resolution gives a PDF: the pages render as they would printed.
const int pdfResolution = 1200;
const char productWord[] = "Corvane";

QStringList taskElementNames()
{
    return { QStringLiteral("source"),       QStringLiteral("query"),
             QStringLiteral("page"),         QStringLiteral("graph"),
             QStringLiteral("barchart"),     QStringLiteral("piechart"),
             QStringLiteral("percentbarchart"), QStringLiteral("bubblechart"),
             QStringLiteral("forecast"),     QStringLiteral("peakanalysis") };
}

} // namespace

Template::Template(TaskTreeModel *tasks, QObject *parent)
    : QObject(parent),
      elementNames(taskElementNames()),
      database(new CV::DatabaseAccess(this)),
      locationStack(new SourceLocationStack(this)),
      fetcherCheckTimer(new QTimer(this)),
      tasks(tasks)
{
    paperSizes.insert(QStringLiteral("a4"), QPrinter::A4);
    paperSizes.insert(QStringLiteral("a3"), QPrinter::A3);
    paperSizes.insert(QStringLiteral("a2"), QPrinter::A2);
    paperSizes.insert(QStringLiteral("letter"), QPrinter::Letter);
    paperSizes.insert(QStringLiteral("legal"), QPrinter::Legal);
    paperSizes.insert(QStringLiteral("tabloid"), QPrinter::Tabloid);

    connect(database, &CV::DatabaseAccess::queryError, this, &Template::logQueryError);
    fetcherCheckTimer->setSingleShot(true);
    fetcherCheckTimer->setInterval(0);
    connect(fetcherCheckTimer, &QTimer::timeout, this, &Template::checkIfAllFetchersFinished);
}

Template::~Template()
{
    qDeleteAll(pages);
    // A module's shell stops its fetcher when it goes.
    qDeleteAll(fetchers);
    deleteTemporaryDatabase();
}

void Template::log(const QString &text, Log::LogLevel level, int line, int column)
{
    emit message(text, level, QSourceLocation(url, line, column));
}

void Template::sendMessage(const QString &text, Log::LogLevel level,
                           const QSourceLocation &location)
{
    emit message(text, level, location);
}

void Template::setStatus(Status newStatus)
{
    if (newStatus == StatusAborted)
        tasks->setRunOutcome(canceled ? tasks->canceledText : tasks->failedText);
    else
        tasks->setRunOutcome(QString());
    if (status == newStatus)
        return;
    status = newStatus;
    emit statusChanged(status);
}

QString Template::statusName(Status value)
{
    switch (value) {
    case StatusNotStarted:
        return tr("not started");
    case StatusStarted:
        return tr("started");
    case StatusFinished:
        return tr("finished");
    default:
        return tr("aborted");
    }
}

void Template::setDataStatus(bool available)
{
    if (dataAvailable == available)
        return;
    dataAvailable = available;
    emit dataStatusChanged(available);
}

bool Template::load(const QString &text, const QUrl &runUrl, const Presets &presets,
                    bool usePresets)
{
    if (eventLoopDepth > 0) {
        cancel();
        sendMessage(tr("Loading template failed: %1")
                        .arg(tr("The previous run is still being processed, try again when it "
                                "has stopped.")),
                    Log::Error, QSourceLocation(runUrl, -1, -1));
        return false;
    }
    canceled = false;
    setStatus(StatusStarted);
    sendMessage(tr("Template processing starting for %1").arg(runUrl.toString()), Log::Info,
                QSourceLocation(runUrl, -1, -1));
    reset();
    // Located in the template being loaded, which is not the run's template before process.
    if (text.isEmpty()) {
        giveUp(QStringLiteral("No data in buffer"), QSourceLocation(runUrl, -1, -1));
        return false;
    }
    loadStyleSheet(runUrl);

    QString error;
    int line = -1;
    int column = -1;
    if (!document.setContent(text, false, &error, &line, &column)) {
        giveUp(error, QSourceLocation(runUrl, line, column));
        return false;
    }
    if (process(runUrl, presets, usePresets))
        return true;
    // Cancelled before its fetchers ran (in its inputs, while it waited for its run database
    // or imported its files): it never gets to reportRunEnd, and says here what it would.
    if (canceled)
        reportCanceled();
    return false;
}

bool Template::process(const QUrl &runUrl, const Presets &presets, bool usePresets)
{
    previousUrl = url;
    url = runUrl;
    tasks->clear();

    const QDomElement root = document.documentElement();
    if (root.tagName().toLower() != QLatin1String("corvanetemplate")) {
        loadFailed(tr("File is not a %1 template file.").arg(QLatin1String(productWord)),
                   root.lineNumber(), root.columnNumber());
        return false;
    }

    locationStack->locations.clear();
    locationStack->prefix = tr("In file included from ");
    locationStack->locations.append(QSourceLocation(url, -1, -1));
    sendMessage(tr("Preprocessing starting for template %1.").arg(url.toString()), Log::Verbose,
                QSourceLocation(url, -1, -1));
    expandIncludes(document, locationStack);
    emit preprocessed(TemplateUrl(url), document.toString(4));

    if (root.hasAttribute(QStringLiteral("minclientversion"))) {
        const QString required = root.attribute(QStringLiteral("minclientversion")).trimmed();
        const int check = compareVersions(required, QLatin1String(programVersion));
        if (check == VersionTooOld) {
            log(tr("Tallyscope version (%1) does not meet template requirements (%2).")
                    .arg(QLatin1String(programVersion), required),
                Log::Error, root.lineNumber(), root.columnNumber());
        } else if (check == VersionMalformed) {
            log(tr("Incorrect minimum client version attribute format: %1").arg(required),
                Log::Error, root.lineNumber(), root.columnNumber());
        }
    }

    asyncMode = root.attribute(QStringLiteral("dbmode"), QStringLiteral("async")).trimmed().toLower()
                == QLatin1String("async");
    nullStrings = root.attribute(QStringLiteral("dbnullstr"), QStringLiteral("true"))
                      .trimmed()
                      .toLower()
                  != QLatin1String("false");

    QDomElement files;
    QDomElement book;
    QDomElement loginsElement;
    QDomElement serversElement;
    QDomElement inputs;
    sourcesElement = QDomElement();
    for (QDomElement child = root.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName().toLower();
        if (tag == QLatin1String("files"))
            files = child;
        else if (tag == QLatin1String("sources"))
            sourcesElement = child;
        else if (tag == QLatin1String("book"))
            book = child;
        else if (tag == QLatin1String("logins"))
            loginsElement = child;
        else if (tag == QLatin1String("servers"))
            serversElement = child;
        else if (tag == QLatin1String("inputs"))
            inputs = child;
        else if (tag == QLatin1String("javascript"))
            evaluateScript(child);
    }

    // Only a command-line export gives presets: one that names no input would make the report
    // of another value than the one asked for pass for it.
    if (usePresets) {
        const QString unknown = unknownPresetsText(inputs, presets);
        if (!unknown.isEmpty()) {
            const QDomElement at = inputs.isNull() ? root : inputs;
            loadFailed(unknown, at.lineNumber(), at.columnNumber());
            return false;
        }
    }

    if (url != previousUrl) {
        sendMessage(tr("Template URL has changed, auto-purging cached data."), Log::Verbose,
                    QSourceLocation());
        cleanup();
    }

    if (dataAvailable) {
        // The book may write tables too (analyses, queries).
        if (!lockRunDatabase(root.lineNumber()))
            return false;
        running = true;
        addBookTask(book);
        if (book.isNull()) {
            setTaskField(bookTask, CV::TaskFieldStatus, tasks->skippedText);
            loadFailed(tr("No <Book> element could be found."), -1, -1);
            return false;
        }
        parseBook(book);
        document.clear();
        reportRunEnd();
        return true;
    }

    // The sources are fetched anew; an empty one is known as such once it has been.
    rowlessTables.clear();

    const QString type =
        root.attribute(QStringLiteral("databasetype"), QStringLiteral("sqlite")).toUpper();
    databaseType = type == QLatin1String("QODBC") || type == QLatin1String("ODBC")
                       ? CV::DatabaseAccess::ODBC
                       : CV::DatabaseAccess::SQLite;
    database->setDriver(databaseType);
    if (!chooseDatabaseName(root))
        return false;

    if (!inputs.isNull() && !parseInputs(inputs, presets, usePresets)) {
        cancel(tr("Canceled from input box."), inputs.lineNumber(), -1);
        return false;
    }
    // Taken once the inputs are answered, so that a run whose dialog is open holds up no
    // other run; opened only with the lock, as opening may already write the file.
    if (!lockRunDatabase(root.lineNumber()))
        return false;
    if (!openDatabase())
        return false;

    addFilesTask(files);
    addSourcesTask(sourcesElement);
    addBookTask(book);

    running = true;
    runTimer.start();

    if (!loginsElement.isNull())
        parseLogins(loginsElement);
    if (!serversElement.isNull())
        parseServers(serversElement);
    if (!files.isNull())
        parseFiles(files);
    if (!sourcesElement.isNull())
        parseSources(sourcesElement);

    // A step gave the run up: nothing follows, so it is not reported finished afterwards.
    if (!running)
        return false;
    awaitingFetchers = true;
    fetcherCheckTimer->start();
    return true;
}

void Template::processPendingEvents(QEventLoop::ProcessEventsFlags flags)
{
    ++eventLoopDepth;
    QCoreApplication::processEvents(flags);
    --eventLoopDepth;
}

void Template::evaluateScript(const QDomElement &script)
{
    const QScriptValue result =
        scriptEngine->evaluate(script.text(), url.toString(), script.lineNumber());
    if (result.isError()) {
        log(tr("Javascript error: %1").arg(result.toString()), Log::Error,
            result.property(QStringLiteral("lineNumber")).toInt32(), 0);
    }
}

void Template::reset()
{
    // The fetchers of an earlier run that still run no longer lead anywhere.
    awaitingFetchers = false;
    waitingForPrevious = false;
    runFetchers.clear();
    runSources.clear();
    fetchFailures.clear();
    failedSources.clear();
    associatedTasks.clear();
    qDeleteAll(pages);
    pages.clear();
    pageHeaderText.clear();
    pageFooterText.clear();
    copyDocument.clear();

    delete scriptEngine;
    scriptEngine = new QScriptEngine(this);
    QScriptValue global = scriptEngine->globalObject();
    QScriptValue console = scriptEngine->newObject();
    console.setProperty(QStringLiteral("log"),
                        scriptEngine->newFunction(&Template::javascriptLogToConsole, 0));
    global.setProperty(QStringLiteral("console"), console);
    global.setProperty(QStringLiteral("include"),
                       scriptEngine->newFunction(&Template::javascriptInclude, 0));

    inlineSourceTables.clear();

    const QStringList searchPaths = templateSearchPaths(TemplateUrl());
    QScriptValue paths = scriptEngine->newArray(uint(searchPaths.size()));
    for (int i = 0; i < searchPaths.size(); ++i)
        paths.setProperty(quint32(i), searchPaths.at(i));
    global.setProperty(QStringLiteral("paths"), paths);
}

void Template::cleanup()
{
    // A step of the run below on the stack still uses the database and its tables.
    if (eventLoopDepth > 0) {
        CVSingleton<Log>::instance()->addMsg(
            QStringLiteral("Not clearing the template database while a run is being processed."),
            Log::Debug, QSourceLocation());
        return;
    }
    log(tr("Clearing template database."), Log::Verbose, -1, -1);
    retireFetchers();
    // The tables of a run database that another run holds now are that run's.
    const bool held = runDatabaseLock.isLocked();
    const QString lockFile =
        temporaryDatabase ? QString() : RunDatabaseLock::lockFileName(databaseType, databaseName);
    if (!held && !lockFile.isEmpty() && !(inlineSourceTables.isEmpty() && sourceTables.isEmpty())
        && runDatabaseLock.tryLock(lockFile, RunDatabaseLock::access(databaseType))
               == RunDatabaseLock::Busy) {
        log(tr("The run database %1 is in use by another run: its tables are left to it.")
                .arg(CV::DatabaseAccess::maskSecrets(databaseName)),
            Log::Verbose, -1, -1);
    } else {
        dropTables(inlineSourceTables);
        dropTables(sourceTables);
    }
    if (!held)
        runDatabaseLock.unlock();
    inlineSourceTables.clear();
    sourceTables.clear();
    rowlessTables.clear();
    database->close();
    // Kept until here, not only until the next load: a cached run of the same template
    // still reads it.
    deleteTemporaryDatabase();
    setDataStatus(false);
}

void Template::dropTables(const QStringList &tables)
{
    for (const QString &table : tables) {
        // The fetchers refuse every other name, so no such table exists.
        if (!CV::DatabaseAccess::isValidIdentifier(table)) {
            CVSingleton<Log>::instance()->addMsg(
                QStringLiteral("Not dropping table with invalid name %1.").arg(table), Log::Debug);
            continue;
        }
        executeQuery(QStringLiteral("DROP TABLE IF EXISTS ") + table,
                     tr("Failed to drop the table for %1 with following error: ").arg(table),
                     QSourceLocation());
    }
}

void Template::abort(Status newStatus)
{
    running = false;
    if (!dataAvailable) {
        bool fetching = false;
        for (FetcherModule *module : qAsConst(fetchers)) {
            TempFileFetcherShell *shell = module->shell();
            if (shell->isRunning()) {
                shell->stop();
                // What it still writes is no news: the run has been given up.
                module->stopTaskReports();
                fetching = true;
            } else if (shell->status() == FetchStatusNotStarted) {
                // Never started, and now never will be: the run's end must not wait for it.
                shell->setStatus(FetchStatusCanceled);
            }
        }
        // Canceled once its fetchers have ended (sourcesFinished), not while they still write.
        if (sourcesTask.isValid() && !fetching)
            setTaskField(sourcesTask, CV::TaskFieldStatus, tasks->canceledText);
        // Without a fetcher left to end, nothing else would look again.
        if (awaitingFetchers && !fetching)
            fetcherCheckTimer->start();
    }
    if (inlineFetcher) {
        inlineFetcher->shell()->stop();
        inlineFetcher->stopTaskReports();
    }
    setStatus(newStatus);
    releaseRunDatabase();
}

void Template::loadFailed(const QString &error, int line, int column)
{
    giveUp(error, QSourceLocation(url, line, column));
}

void Template::giveUp(const QString &error, const QSourceLocation &location)
{
    sendMessage(tr("Loading template failed: %1").arg(error), Log::Error, location);
    abort(StatusAborted);
}

void Template::cancel(const QString &text, int line, int column)
{
    CVSingleton<Log>::instance()->addMsg(text, Log::Info, line, column);
    canceled = true;
    abort(StatusAborted);
}

void Template::cancel(const QString &text, int line)
{
    cancel(text, line, -1);
}

void Template::cancel(const QString &text)
{
    cancel(text, -1, -1);
}

void Template::cancel()
{
    cancel(tr("Report generation canceled"), -1, -1);
}

Template::AssociatedTask Template::getAssociatedTask(const QDomNode &node) const
{
    for (const AssociatedTask &task : associatedTasks) {
        if (task.first == node)
            return task;
    }
    CVSingleton<Log>::instance()->addMsg(
        QStringLiteral("getAssociatedTask: Unable to locate a task index for node %1 at line "
                       "%2, column %3")
            .arg(node.nodeName(), QString::number(node.lineNumber()),
                 QString::number(node.columnNumber())),
        Log::Debug, QSourceLocation());
    return AssociatedTask(QDomNode(), QPersistentModelIndex());
}

void Template::setTaskField(const QPersistentModelIndex &task, int field, const QVariant &value)
{
    if (!task.isValid())
        return;
    tasks->setData(task.sibling(task.row(), field), value, Qt::EditRole);
}

bool Template::exportPDF(const QString &fileName, QString *error)
{
    for (TemplatePage *page : qAsConst(pages))
        page->settle();
    // Made in memory, then written in one piece: the file keeps the reason of a failed write
    // only until the writer's next step.
    QByteArray document;
    {
        QBuffer buffer(&document);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(pdfResolution);
        writer.setPageSize(QPageSize(QPageSize::PageSizeId(paperSize)));
        writer.setPageOrientation(QPageLayout::Orientation(landscape));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        QPainter painter;
        if (!painter.begin(&writer)) {
            if (error)
                *error = tr("The PDF writer could not start.");
            return false;
        }
        for (int i = 0; i < pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            pages.at(i)->render(&painter);
        }
        painter.end();
    }
    // Written beside the file and put in place only when complete: a failed export leaves
    // no cut file, and an earlier one of that name as it was.
    QString failure;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        failure = file.errorString();
    } else if (!writeExportData(&file, document)) {
        failure = file.errorString();
        discardExportFile(file);
    } else {
        commitExportFile(file, &failure);
    }
    if (error)
        *error = failure;
    return failure.isEmpty();
}

} // namespace CVReportView
