// The Template's side of the fetcher processes: starting them one after another, passing their
// messages on, going on when all have ended, and retiring those of an old run.
#include "template.h"

#include "cvsingleton.h"
#include "fetchermodule.h"
#include "tempfilefetchershell.h"

namespace CVReportView {

namespace {

// Canceled, aborted and finished count as ended, while not started and started do not, so a
// fetcher that never launched keeps both checkIfAllFetchersFinished and releaseRunDatabase
// waiting.
bool isTerminal(FetchStatus status)
{
    return status == FetchStatusCanceled || status == FetchStatusAborted
           || status == FetchStatusFinished;
}

// Goes straight to the shared Log at Debug level with no source location, instead of through
// sendMessage.
void debugLine(const QString &text)
{
    CVSingleton<Log>::instance()->addMsg(text, Log::Debug, QSourceLocation());
}

} // namespace

// Gives the translated name used in the status-change and retirement messages; a value outside the
// five known ones yields "unknown status".
QString Template::fetchStatusName(FetchStatus value)
{
    switch (value) {
    case FetchStatusNotStarted:
        return tr("not started");
    case FetchStatusStarted:
        return tr("started");
    case FetchStatusCanceled:
        return tr("canceled");
    case FetchStatusAborted:
        return tr("aborted");
    case FetchStatusFinished:
        return tr("finished");
    default:
        return tr("unknown status");
    }
}

// In sequential mode this keeps at most one fetcher of runFetchers running: the first loop returns
// while any shell still runs, and the second launches only the earliest one, in list order, that
// has not started. A QPointer whose module is gone is skipped. For example, with A finished, B
// running and C not started, nothing happens; once B has ended, the next call launches C.
void Template::startNextFetcher()
{
    // A cancelled run starts nothing more; a run that waits for an earlier one starts its
    // first fetcher when that has ended.
    if (!running || waitingForPrevious)
        return;
    for (const QPointer<FetcherModule> &module : qAsConst(runFetchers)) {
        if (module && module->shell()->isRunning())
            return;
    }
    for (const QPointer<FetcherModule> &module : qAsConst(runFetchers)) {
        if (module && module->shell()->status() == FetchStatusNotStarted) {
            module->shell()->launch();
            return;
        }
    }
}

// A fetcher that is in fetchers but not in runFetchers belongs to an earlier run, as does every
// retired one. Only shells that are still running block the new run; ended or never-started ones
// do not.
bool Template::previousFetchersRunning() const
{
    for (FetcherModule *module : fetchers) {
        if (!runFetchers.contains(module) && module->shell()->isRunning())
            return true;
    }
    for (FetcherModule *module : retiredFetchers) {
        if (module->shell()->isRunning())
            return true;
    }
    return false;
}

// Called again by checkIfAllFetchersFinished and onRetiredFetcherFinished for as long as
// waitingForPrevious is set, so each earlier fetcher that ends gives the new run another chance to
// start.
void Template::launchRunFetchers()
{
    // A run that has stopped drops its wait, so later calls from ending fetchers return here and
    // launch nothing.
    if (!running) {
        waitingForPrevious = false;
        return;
    }
    // Two fetchers writing the same tables would mix their rows.
    if (previousFetchersRunning()) {
        // The message is sent only when the wait begins, not on every repeated call during it.
        if (!waitingForPrevious) {
            waitingForPrevious = true;
            sendMessage(tr("Waiting for the fetchers of the previous run to end."), Log::Info,
                        QSourceLocation());
        }
        return;
    }
    waitingForPrevious = false;
    if (runSequential) {
        startNextFetcher();
        return;
    }
    // In parallel mode every fetcher that has not started is launched at once.
    for (const QPointer<FetcherModule> &module : qAsConst(runFetchers)) {
        if (module && module->shell()->status() == FetchStatusNotStarted
            && !module->shell()->isRunning()) {
            module->shell()->launch();
        }
    }
}

void Template::checkIfAllFetchersFinished()
{
    // The fetcher that just ended may have been the last one of the previous run, so a waiting run
    // is retried before the count below.
    if (waitingForPrevious)
        launchRunFetchers();
    // A fetcher in fetchers that has not ended yet, whether it belongs to this run or to an
    // unretired earlier one, defers everything below.
    for (FetcherModule *module : qAsConst(fetchers)) {
        if (!isTerminal(module->shell()->status()))
            return;
    }
    // The last fetcher of a run that was given up has ended.
    releaseRunDatabase();
    // A fetcher that crashes reports its end up to three times; the run goes on once.
    if (!awaitingFetchers)
        return;
    // Cleared before the sources are loaded, so a repeated end report from the same fetcher
    // returns at the check above.
    awaitingFetchers = false;
    // Every message of an ended fetcher has arrived by now.
    if (running)
        noteFailedSources();
    else
        markCanceledSources();
    // Runs both when the run is still going and when it was cancelled, after the sources have been
    // marked accordingly.
    loadDynamicSources(sourcesElement);
}

Log::LogLevel Template::fetcherErrorLevel(const QObject *sender) const
{
    // When the sender is not a FetcherModule, no stop request is checked and the level depends
    // only on running.
    const auto *module = qobject_cast<const FetcherModule *>(sender);
    // Errors from a fetcher that was asked to stop are expected, so they are only verbose.
    if (module && module->shell()->stopRequested())
        return Log::Verbose;
    return running ? Log::CriticalError : Log::Error;
}

void Template::releaseRunDatabase()
{
    // The lock is kept while keepRunDatabaseLocked is set or the template status is still
    // StatusStarted, and below while any fetcher, the inline one included, has not ended.
    if (keepRunDatabaseLocked || status == StatusStarted)
        return;
    for (FetcherModule *module : qAsConst(fetchers)) {
        if (!isTerminal(module->shell()->status()))
            return;
    }
    if (inlineFetcher && !isTerminal(inlineFetcher->shell()->status()))
        return;
    runDatabaseLock.unlock();
}

void Template::onError(const QString &text, int)
{
    sendMessage(text, fetcherErrorLevel(sender()), QSourceLocation());
    auto *module = qobject_cast<FetcherModule *>(sender());
    // The inline fetcher is not one of the run's fetchers, so its errors are only logged and do
    // not advance the run.
    if (module && module == inlineFetcher)
        return;
    checkIfAllFetchersFinished();
    // A fetcher that could not be started never emits finished, which starts the next one.
    if (module && runSequential && module->shell()->pid() == 0
        && isTerminal(module->shell()->status())) {
        startNextFetcher();
    }
}

// Only logs the error: unlike onError, it does not check whether the run can go on.
void Template::onFetcherError(const QString &text, int)
{
    sendMessage(text, fetcherErrorLevel(sender()), QSourceLocation());
}

void Template::onWarning(const QString &text, int)
{
    // Fetcher warnings are shown at Error level.
    sendMessage(text, Log::Error, QSourceLocation());
}

void Template::onVerbose(const QString &text, int)
{
    sendMessage(text, Log::Verbose, QSourceLocation());
}

void Template::onDebug(const QString &text)
{
    sendMessage(text, Log::Debug, QSourceLocation());
}

void Template::onFetcherStatusChanged(FetchStatus fetchStatus)
{
    const auto *module = qobject_cast<const FetcherModule *>(sender());
    // The pid is 0 when the sender is not a FetcherModule.
    const qint64 pid = module ? module->shell()->pid() : 0;
    sendMessage(tr("Fetcher %1: Changed status to %2").arg(pid).arg(fetchStatusName(fetchStatus)),
                Log::Verbose, QSourceLocation());
}

// Empties fetchers. Ended modules are deleted later. Running ones are moved to retiredFetchers
// with their connections cut and only finished reconnected, so they are still counted by
// previousFetchersRunning and are deleted when they end.
void Template::retireFetchers()
{
    debugLine(QStringLiteral("Checking %1 fetchers for retirement or cleanup.")
                  .arg(fetchers.size()));
    while (!fetchers.isEmpty()) {
        FetcherModule *module = fetchers.takeFirst();
        const qint64 pid = module->shell()->pid();
        if (isTerminal(module->shell()->status())) {
            debugLine(QStringLiteral("Fetcher %1 is done, cleaning up immediately.").arg(pid));
            module->deleteLater();
            continue;
        }
        debugLine(QStringLiteral("Fetcher %1 is still running, moving to retirement list.")
                      .arg(pid));
        // The rows it reported to belong to a run that is over.
        module->stopTaskReports();
        // The argument-less disconnect cuts every connection from the module's signals, including
        // its messages to this template.
        if (!module->disconnect()) {
            debugLine(QStringLiteral("Failed to disconnect data fetcher signal links during "
                                     "retirement. Spurious error messages may appear."));
        }
        // Only finished is wired back, so a retired fetcher's end is the one thing the template
        // still hears from it.
        if (!connect(module, &FetcherModule::finished, this,
                     &Template::onRetiredFetcherFinished)) {
            debugLine(QStringLiteral("Failed to reconnect data fetcher signal links during "
                                     "retirement. Memory leaking may occur."));
        }
        retiredFetchers.append(module);
    }
    debugLine(QStringLiteral("%1 fetchers are now in the retired list awaiting termination.")
                  .arg(retiredFetchers.size()));
}

// The sender cast fails for anything that is not a FetcherModule, and such a call is ignored.
void Template::onRetiredFetcherFinished(FetchStatus fetchStatus)
{
    auto *module = qobject_cast<FetcherModule *>(sender());
    if (!module)
        return;
    const qint64 pid = module->shell()->pid();
    debugLine(QStringLiteral("Retired fetcher %1 has finished with status %2, now destructing.")
                  .arg(pid)
                  .arg(fetchStatusName(fetchStatus)));
    if (retiredFetchers.removeAll(module) == 0) {
        debugLine(QStringLiteral("Internal error, unable to locate retired fetcher %1 for "
                                 "destruction.")
                      .arg(pid));
    }
    module->deleteLater();
    // A run that was waiting for this earlier fetcher may now be able to start.
    if (waitingForPrevious)
        launchRunFetchers();
}

} // namespace CVReportView
