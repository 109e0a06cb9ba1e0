// Numbered locks: deadlock report, recursion, order and owner checks, read-write locks.
#include "cvtest_child.h"

#include "cv_init.h"
#include "cv_lock.h"
#include "cv_log.h"

#include <QtTest>

#include <errno.h>
#include <string.h>
#include <thread>

namespace {

int lockLine;

void lockTwice()
{
    cv_log_set_stderr_level(CV_LOG_CRITICAL);
    static cv_lock_t lock;
    cv_lock_init(&lock, CV_LOCK_ID_UNCHECKED);
    cv_lock_lock(&lock);
    lockLine = __LINE__; cv_lock_lock(&lock);
}

QString assertionText(const char *expr)
{
    return QStringLiteral("Assertion `%1' failed.").arg(QLatin1String(expr));
}

} // namespace

class tst_cv_lock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(cv_init(0)); }
    void cleanup() { cv_lock_set_check(false); }
    void deadlockIsFatal();
    void inOrderLocking();
    void outOfOrderLocking();
    void recursiveLocking();
    void unlockByOtherThread();
    void trylockBusy();
    void reinitialisation();
    void condWait();
    void rwlockUninitialised();
    void rwlockTryBusy();
    void rwlockCheckedRecursion();
};

void tst_cv_lock::deadlockIsFatal()
{
    const CvChildResult r = cvRunInChild(lockTwice);
    QVERIFY(r.abortedBySignal());
    const QRegularExpression re(QStringLiteral(
        "^\\[General:Critical\\] CV-BUG at cv_lock\\.cpp:\\d+/_cv_lock_lock\\(\\): "
        "Locking mutex -1 at .*tst_cv_lock\\.cpp:(\\d+) resulted in a deadlock$"));
    const QRegularExpressionMatch m = re.match(r.errLines().value(0));
    QVERIFY2(m.hasMatch(), r.err.constData());
}

void tst_cv_lock::inOrderLocking()
{
    cv_lock_t a = {}, b = {};
    cv_lock_init(&a, 3);
    cv_lock_init(&b, 5);
    cv_lock_set_check(true);
    cv_lock_lock(&a);
    cv_lock_lock(&b);
    QCOMPARE(cv_lock_held_bitmap(), u32(40));
    QVERIFY(pthread_equal(b.locker, pthread_self()));
    QVERIFY(b.caller != nullptr);
    cv_lock_assert(&b);
    cv_lock_unlock(&b);
    cv_lock_unlock(&a);
    QCOMPARE(cv_lock_held_bitmap(), u32(0));
    QCOMPARE(a.caller, nullptr);
    cv_lock_destroy(&a);
    cv_lock_destroy(&b);
}

void tst_cv_lock::outOfOrderLocking()
{
    const CvChildResult r = cvRunInChild([] {
        cv_log_set_stderr_level(CV_LOG_WARNING);
        static cv_lock_t a, b;
        cv_lock_init(&a, 5);
        cv_lock_init(&b, 3);
        cv_lock_set_check(true);
        cv_lock_lock(&a);
        cv_lock_lock(&b);
    });
    QVERIFY(r.abortedBySignal());
    const QStringList lines = r.errLines();
    QVERIFY2(lines.size() >= 3, r.err.constData());
    QVERIFY2(QRegularExpression("^\\[Locks:Warning\\] Thread \\d+ tried to lock lock 3 out of order at "
                                ".*tst_cv_lock\\.cpp:\\d+, lock_bm: 32$")
                 .match(lines[0])
                 .hasMatch(),
             qPrintable(lines[0]));
    QCOMPARE(lines[1], QStringLiteral("[Locks:Warning] Previously held lock 5"));
    QVERIFY2(lines[2].endsWith(assertionText("bm <= (1 << lock->id)")), qPrintable(lines[2]));
}

void tst_cv_lock::recursiveLocking()
{
    const CvChildResult r = cvRunInChild([] {
        cv_log_set_stderr_level(CV_LOG_WARNING);
        static cv_lock_t a;
        cv_lock_init(&a, 4);
        cv_lock_set_check(true);
        cv_lock_lock(&a);
        cv_lock_lock(&a);
    });
    QVERIFY(r.abortedBySignal());
    const QStringList lines = r.errLines();
    QVERIFY2(lines.size() >= 3, r.err.constData());
    QVERIFY(QRegularExpression("^\\[Locks:Warning\\] Thread \\d+ tried to recursively lock lock 4 at .*:\\d+$")
                .match(lines[0])
                .hasMatch());
    QVERIFY(lines[1].startsWith("[Locks:Warning] Previously locked from address: 0x"));
    QVERIFY2(lines[2].endsWith(assertionText("!(bm & (1 << lock->id))")), qPrintable(lines[2]));
}

void tst_cv_lock::unlockByOtherThread()
{
    const CvChildResult r = cvRunInChild([] {
        cv_log_set_stderr_level(CV_LOG_WARNING);
        static cv_lock_t a;
        cv_lock_init(&a, 2);
        cv_lock_set_check(true);
        std::thread([] { cv_lock_lock(&a); }).join();
        cv_lock_unlock(&a);
    });
    QVERIFY(r.abortedBySignal());
    QVERIFY2(QRegularExpression("^\\[Locks:Warning\\] 0x[0-9a-f]+: Thread \\d+ tried to unlock lock 2 "
                                "without being owner at .*tst_cv_lock\\.cpp:\\d+, owner: \\d+$")
                 .match(r.errLines().value(0))
                 .hasMatch(),
             r.err.constData());
}

void tst_cv_lock::trylockBusy()
{
    cv_lock_t a = {};
    cv_lock_init(&a, CV_LOCK_ID_UNCHECKED);
    pthread_t holder;
    std::thread t([&] {
        cv_lock_lock(&a);
        holder = pthread_self();
    });
    t.join();
    // The mutex is held by a thread that has ended: the try fails and changes nothing.
    QVERIFY(!cv_lock_trylock(&a));
    QVERIFY(pthread_equal(a.locker, holder));
}

void tst_cv_lock::reinitialisation()
{
    cv_lock_t a = {};
    CvLogCapture log;
    cv_lock_init(&a, 7);
    QVERIFY(log.lines.isEmpty());
    cv_lock_init(&a, 7);
    QCOMPARE(log.lines, QStringList{"[Locks:Warning] Attempt to reinitialize inited lock 7"});
    cv_lock_lock(&a);
    cv_lock_unlock(&a);
    cv_rwlock_t rw = {};
    cv_rwlock_init(&rw, 6);
    cv_rwlock_init(&rw, 6);
    QCOMPARE(log.lines.size(), 2);
    cv_rwlock_destroy(&rw);
}

void tst_cv_lock::condWait()
{
    cv_lock_t a = {};
    cv_lock_init(&a, 1);
    cv_lock_set_check(true);
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    bool ready = false;
    cv_lock_lock(&a);
    std::thread t([&] {
        cv_lock_lock(&a);
        ready = true;
        pthread_cond_signal(&cond);
        cv_lock_unlock(&a);
    });
    while (!ready)
        cv_cond_wait(&cond, &a);
    QVERIFY(pthread_equal(a.locker, pthread_self()));
    cv_lock_unlock(&a);
    t.join();
}

void tst_cv_lock::rwlockUninitialised()
{
    const CvChildResult r = cvRunInChild([] {
        cv_log_set_stderr_level(CV_LOG_WARNING);
        static cv_rwlock_t rw;
        cv_rwlock_rdlock(&rw);
    });
    QVERIFY(r.abortedBySignal());
    QCOMPARE(r.errLines(), QStringList{"[Locks:Warning] Tried to lock uninitialized rwlock"});
}

void tst_cv_lock::rwlockTryBusy()
{
    cv_rwlock_t rw = {};
    cv_rwlock_init(&rw, CV_LOCK_ID_UNCHECKED);
    QCOMPARE(cv_rwlock_rdlock(&rw), 0);
    int tryResult = -1;
    std::thread([&] { tryResult = cv_rwlock_trywrlock(&rw); }).join();
    QCOMPARE(tryResult, EBUSY);
    cv_rwlock_unlock(&rw);
    QCOMPARE(cv_rwlock_trywrlock(&rw), 0);
    cv_rwlock_unlock(&rw);
    cv_rwlock_destroy(&rw);
}

void tst_cv_lock::rwlockCheckedRecursion()
{
    const CvChildResult r = cvRunInChild([] {
        static cv_rwlock_t rw;
        cv_rwlock_init(&rw, 9);
        cv_lock_set_check(true);
        cv_rwlock_rdlock(&rw);
        cv_rwlock_assert(&rw);
        cv_rwlock_rdlock(&rw);
    });
    QVERIFY(r.abortedBySignal());
    QVERIFY2(r.errLines().value(0).endsWith(assertionText("!(bm & (1 << lock->id))")), r.err.constData());
}

QTEST_APPLESS_MAIN(tst_cv_lock)
#include "tst_cv_lock.moc"
