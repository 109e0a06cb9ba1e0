// Waiting for one signal while events are processed.
#include "cvsignalwaiter.h"

#include <QTimer>
#include <QtTest>

class tst_cvsignalwaiter : public QObject
{
    Q_OBJECT

private slots:
    void waitsForTheSignal();
    void returnsAtOnceWhenAlreadyReceived();
};

void tst_cvsignalwaiter::waitsForTheSignal()
{
    QObject owner;
    CVSignalWaiter *waiter = new CVSignalWaiter(&owner);
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, SIGNAL(timeout()), waiter, SLOT(signalReceived()));
    bool fired = false;
    connect(&timer, &QTimer::timeout, [&fired] { fired = true; });
    timer.start(0);
    waiter->wait(QEventLoop::ExcludeUserInputEvents);
    QVERIFY(fired);
}

void tst_cvsignalwaiter::returnsAtOnceWhenAlreadyReceived()
{
    CVSignalWaiter waiter;
    waiter.signalReceived();
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    waiter.wait(QEventLoop::AllEvents);
    QVERIFY(!ran);
}

QTEST_GUILESS_MAIN(tst_cvsignalwaiter)
#include "tst_cvsignalwaiter.moc"
