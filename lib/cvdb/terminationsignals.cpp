#include "terminationsignals.h"

#include <QSocketNotifier>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace CV {

namespace {

int signalPipe[2] = { -1, -1 };

void onSignal(int signalNumber)
{
    const int saved = errno;
    const char byte = char(signalNumber);
    if (write(signalPipe[1], &byte, 1) < 0) {
        // Nothing can be done in a handler; the pipe is full of earlier signals anyway.
    }
    errno = saved;
}

bool isIgnored(int signalNumber)
{
    struct sigaction current = {};
    return sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

} // namespace

TerminationSignals::TerminationSignals(const QList<int> &signalNumbers, QObject *parent)
    : QObject(parent)
{
    // A hang-up that was ignored when the program started (nohup) stays ignored, as shells
    // and daemons leave it: the user asked the run to outlive the terminal.
    for (int signalNumber : signalNumbers) {
        if (signalNumber != SIGHUP || !isIgnored(signalNumber))
            m_signalNumbers.append(signalNumber);
    }
    if (signalPipe[0] >= 0 || pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    setAction(onSignal);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    setAction(SIG_DFL);
    delete m_notifier;
    close(signalPipe[0]);
    close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void TerminationSignals::setAction(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : qAsConst(m_signalNumbers))
        sigaction(signalNumber, &action, nullptr);
}

void TerminationSignals::readPipe()
{
    char byte = 0;
    while (read(signalPipe[0], &byte, 1) == 1)
        emit received(byte);
}

} // namespace CV
