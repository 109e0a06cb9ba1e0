#include "fetchermain.h"

#include "fetcherapp.h"
#include "fetcherprofile.h"

#include "cv_init.h"
#include "verndal_random.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <errno.h>
#include <fcntl.h>
#include <memory>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

namespace CVDataFetcher {

namespace {

// SIGTERM, SIGINT and SIGHUP reach the event loop through a pipe: the handler only writes the
// signal's number, and the loop ends the run as after a critical error, so the stream is closed
// and flushed and the database closed.
int signalPipe[2] = { -1, -1 };

void onTerminationSignal(int signalNumber)
{
    const int saved = errno;
    const char byte = char(signalNumber);
    if (write(signalPipe[1], &byte, 1) < 0) {
        // Nothing can be done in a handler; the pipe is full of earlier signals anyway.
    }
    errno = saved;
}

// Null when the pipe cannot be made: the signals then keep their default action.
std::unique_ptr<QSocketNotifier> watchTerminationSignals(FetcherApp *fetcher)
{
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, fetcher, [fetcher]() {
        char byte = 0;
        while (read(signalPipe[0], &byte, 1) == 1)
            fetcher->onTerminationSignal(byte);
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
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
    const std::unique_ptr<QSocketNotifier> signalWatch = watchTerminationSignals(fetcher.get());
    fetcher->connectToServer();
    const int loopCode = application.exec();
    // A failure may come after the loop was told to end with 0, before it did.
    const int exitCode = qMax(loopCode, fetcher->exitCode());
    fetcher.reset();
    return exitCode;
}

} // namespace CVDataFetcher
