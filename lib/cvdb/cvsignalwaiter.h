#ifndef CVSIGNALWAITER_H
#define CVSIGNALWAITER_H

#include <QEventLoop>
#include <QObject>

// Turns one signal into a wait: connect the awaited signal to signalReceived, start the
// operation, then wait(). The wait processes events until the signal has come; it has no
// time limit. One waiter serves one wait.
class CVSignalWaiter : public QObject
{
    Q_OBJECT

public:
    explicit CVSignalWaiter(QObject *parent = nullptr);

    void wait(QEventLoop::ProcessEventsFlags flags);

public slots:
    void signalReceived();

private:
    bool received;
};

#endif
