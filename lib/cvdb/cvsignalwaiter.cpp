#include "cvsignalwaiter.h"

#include <QCoreApplication>

CVSignalWaiter::CVSignalWaiter(QObject *parent)
    : QObject(parent)
    , received(false)
{
}

void CVSignalWaiter::signalReceived()
{
    received = true;
}

void CVSignalWaiter::wait(QEventLoop::ProcessEventsFlags flags)
{
    while (!received)
        QCoreApplication::processEvents(flags);
}
