#include "fetchermain.h"

#include "fetcherapp.h"
#include "fetcherprofile.h"

#include "cv_init.h"
#include "terminationsignals.h"
#include "verndal_random.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <memory>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CVDataFetcher {

namespace {

// Standard output as the writing end of a pipe: a read notifier on it wakes only when the
// reading end has been closed, which poll reports as an error. Null for anything else (a file
// is always "readable", which would wake the loop for ever).
std::unique_ptr<QSocketNotifier> watchStreamReader(FetcherApp *fetcher)
{
    struct stat info;
    if (fstat(STDOUT_FILENO, &info) != 0 || !S_ISFIFO(info.st_mode)
        || (fcntl(STDOUT_FILENO, F_GETFL) & O_ACCMODE) != O_WRONLY)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(STDOUT_FILENO, QSocketNotifier::Read);
    QSocketNotifier *watch = notifier.get();
    QObject::connect(watch, &QSocketNotifier::activated, fetcher, [watch, fetcher]() {
        if (!FetcherApp::stdoutReaderGone())
            return;
        watch->setEnabled(false);
        fetcher->onStreamReaderGone();
    });
    return notifier;
}

} // namespace

int runFetcher(int argc, char **argv, const FetcherProfile &profile)
{
    // With standard output closed, the next descriptor opened (the event loop's, the random
    // source's) would become number 1 and receive the stream. A read-only placeholder keeps
    // the number taken, and the application object sees that standard output is not open.
    if (fcntl(STDOUT_FILENO, F_GETFD) < 0)
        open("/dev/null", O_RDONLY);

    QCoreApplication application(argc, argv);
    cv_init(0);
    if (!verndal_random_open()) {
        fputs("Corvane: Failed to generate crypto keys\n", stdout);
        fflush(stdout);
        return 1;
    }
    // A write to a closed pipe or socket then fails instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    auto fetcher = std::make_unique<FetcherApp>(profile);
    if (!fetcher->initialize(QCoreApplication::arguments()))
        return 1;
    // The loop ends the run as after a critical error, so the stream is closed and flushed and
    // the database closed.
    CV::TerminationSignals terminationSignals({ SIGTERM, SIGINT, SIGHUP });
    QObject::connect(&terminationSignals, &CV::TerminationSignals::received, fetcher.get(),
                     &FetcherApp::onTerminationSignal);
    const std::unique_ptr<QSocketNotifier> readerWatch = watchStreamReader(fetcher.get());
    fetcher->connectToServer();
    const int loopCode = application.exec();
    // A failure may come after the loop was told to end with 0, before it did, or with the
    // last of the stream.
    return qMax(loopCode, fetcher->finish());
}

} // namespace CVDataFetcher
