#pragma once

// Starting a program under fork/execv and taking its wall time, CPU time and peak resident
// size from wait4, as the benchmarks that time whole programs do.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

#include <vector>

namespace bench {

// The program and its arguments in the form execv takes; valid while this object lives, so
// it is built before fork and used in the child.
class ArgumentVector
{
public:
    ArgumentVector(const QString &program, const QStringList &arguments);

    char *const *argv() { return pointers.data(); }

private:
    std::vector<QByteArray> storage;
    std::vector<char *> pointers;
};

// How a started program ended and what it took.
struct ProcessEnd
{
    int status = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    long peakRssKiB = 0;

    bool succeeded() const;
};

// Waits for the child pid (through interrupting signals); the wall time runs from when timer
// was started, user plus system time and the peak resident size come from wait4.
ProcessEnd waitForProcess(pid_t pid, const QElapsedTimer &timer);

// A count with its thousands grouped by commas ("1,000,000"), rounded to a whole number.
QString grouped(double value);

// The folder a benchmark works in: keepDir, made if need be, or else the temporary folder.
// Empty, after saying why on standard error under the benchmark's name, where there is none.
QString workFolder(const QString &keepDir, const QTemporaryDir &temporary, const char *name);

} // namespace bench
