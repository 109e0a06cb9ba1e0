#include "benchprocess.h"

#include <QDir>
#include <QFile>

#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>

namespace bench {

ArgumentVector::ArgumentVector(const QString &program, const QStringList &arguments)
{
    storage.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    for (QByteArray &argument : storage)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
}

bool ProcessEnd::succeeded() const
{
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ProcessEnd waitForProcess(pid_t pid, const QElapsedTimer &timer)
{
    ProcessEnd end;
    rusage usage {};
    while (wait4(pid, &end.status, 0, &usage) < 0 && errno == EINTR) {
    }
    end.seconds = timer.nsecsElapsed() / 1e9;
    end.peakRssKiB = usage.ru_maxrss;
    end.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6
                     + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    return end;
}

QString workFolder(const QString &keepDir, const QTemporaryDir &temporary, const char *name)
{
    if (keepDir.isEmpty()) {
        if (!temporary.isValid()) {
            std::fprintf(stderr, "%s: no temporary folder\n", name);
            return QString();
        }
        return temporary.path();
    }
    if (!QDir().mkpath(keepDir)) {
        std::fprintf(stderr, "%s: cannot make %s\n", name, qPrintable(keepDir));
        return QString();
    }
    return keepDir;
}

QString grouped(double value)
{
    QString digits = QString::number(qint64(value + 0.5));
    for (int at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

} // namespace bench
