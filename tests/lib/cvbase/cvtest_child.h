// Test helpers for the cv_ library: run code in a child process and see how it ended and what
// it wrote on standard error; collect the lines the library hands to the system log.
#ifndef CVTEST_CHILD_H
#define CVTEST_CHILD_H

#include "cv_log.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

struct CvChildResult
{
    bool signaled = false;
    int signal = 0;
    int exitCode = -1;
    QByteArray err;

    QStringList errLines() const
    {
        return QString::fromLocal8Bit(err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool abortedBySignal() const { return signaled && signal == SIGABRT; }
};

// Runs fn in a forked child whose standard error is captured; the child ends with _exit(0)
// when fn returns.
template <typename F>
CvChildResult cvRunInChild(F fn)
{
    CvChildResult result;
    fflush(stdout);
    fflush(stderr);
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 2);
        close(fds[1]);
        fn();
        fflush(stderr);
        _exit(0);
    }
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        result.err.append(buf, (int)n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.signaled = WIFSIGNALED(status);
    result.signal = result.signaled ? WTERMSIG(status) : 0;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Collects the lines handed to the system log while it lives.
class CvLogCapture
{
public:
    CvLogCapture() { cv_log_set_test_sink(&CvLogCapture::sink, this); }
    ~CvLogCapture() { cv_log_set_test_sink(nullptr, nullptr); }
    CvLogCapture(const CvLogCapture &) = delete;
    CvLogCapture &operator=(const CvLogCapture &) = delete;

    QStringList lines;
    QList<int> priorities;

private:
    static void sink(int priority, const char *line, void *user)
    {
        CvLogCapture *self = static_cast<CvLogCapture *>(user);
        self->lines << QString::fromLocal8Bit(line);
        self->priorities << priority;
    }
};

#endif
