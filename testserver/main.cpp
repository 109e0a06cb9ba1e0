// cvdb-testserver: the project's own CVDB server for tests, the demo and the benchmarks.

#include "server/serverconfig.h"
#include "server/testserver.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = { -1, -1 };

void onTerminationSignal(int)
{
    const char byte = 1;
    const ssize_t written = ::write(signalPipe[1], &byte, 1);
    (void)written;
}

// SIGTERM and SIGINT end the event loop, so that the server is torn down in order.
bool installTerminationHandler(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0
            && ::sigaction(SIGINT, &action, nullptr) == 0;
}

void printLine(FILE *stream, const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    using CVTestServer::ServerConfig;

    ServerConfig config;
    QString error;
    if (!config.parse(app.arguments().mid(1), &error)) {
        printLine(stderr, QStringLiteral("cvdb-testserver: %1").arg(error));
        return 2;
    }
    if (config.help) {
        std::fputs(ServerConfig::usage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    std::signal(SIGPIPE, SIG_IGN);
    if (!installTerminationHandler(app)) {
        printLine(stderr, QStringLiteral("cvdb-testserver: cannot handle SIGTERM"));
        return 1;
    }

    CVTestServer::TestServer server(config);
    if (config.printFingerprint) {
        printLine(stdout, QString::fromLatin1(server.key().fingerprint()));
        if (config.address.isNull())
            return 0;
    }
    if (!server.prepare(&error) || !server.listen(&error)) {
        printLine(stderr, QStringLiteral("cvdb-testserver: %1").arg(error));
        return 1;
    }
    printLine(stdout, QStringLiteral("listening on %1").arg(config.address.toString()));
    return app.exec();
}
