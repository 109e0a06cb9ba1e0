// The 13.0 lock unit: counted locking, the try result 0 or EBUSY, a deadlock ending the program
// with exit code 1, and the names of the counters.
#include "cvtest_child.h"

#include "cv_init.h"
#include "cv_list.h"
#include "cv_lock130.h"
#include "cv_msg.h"

#include <QtTest>

#include <errno.h>
#include <pthread.h>

class tst_cv_lock130 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void uncheckedLockingCountsInTheLastSlot();
    void checkedLockingCountsUnderItsId();
    void libraryLocksCountUnderTheirIds_data();
    void libraryLocksCountUnderTheirIds();
    void trylock();
    void deadlock_data();
    void deadlock();
    void unnamedSlotsAreNamedOnDemand();
    void rwlockUnlockWithoutHoldingIsQuiet();
};

namespace {

// Runs on the second thread. It takes the lock and releases one step so the main thread knows the
// lock is held, then waits for two steps before unlocking. The lock is therefore held for the
// whole trylock.
void *holdUntilSignalled(void *arg)
{
    auto *shared = static_cast<QPair<cv_lock_t *, QSemaphore *> *>(arg);
    cv_lock_lock(shared->first);
    shared->second->release();
    shared->second->acquire(2);
    cv_lock_unlock(shared->first);
    return nullptr;
}

} // namespace

void tst_cv_lock130::initTestCase()
{
    QVERIFY(cv_init(0));
}

void tst_cv_lock130::cleanupTestCase()
{
    cv_exit();
}

void tst_cv_lock130::uncheckedLockingCountsInTheLastSlot()
{
    // Without cv_lock_set_check(true), locking counts in the CV_LOCK_USAGE_UNCHECKED slot and the
    // lock's own id 5 stays at 0.
    cv_lock_t lock = {};
    cv_lock_init(&lock, 5);
    const u64 before = cv_lock_usage()->count[CV_LOCK_USAGE_UNCHECKED];
    cv_lock_lock(&lock);
    cv_lock_unlock(&lock);
    QCOMPARE(cv_lock_usage()->count[CV_LOCK_USAGE_UNCHECKED], before + 1);
    QCOMPARE(cv_lock_usage()->count[5], u64(0));
    cv_lock_destroy(&lock);
}

void tst_cv_lock130::checkedLockingCountsUnderItsId()
{
    cv_lock_t lock = {};
    cv_lock_init(&lock, 6);
    cv_rwlock_t rw = {};
    cv_rwlock_init(&rw, 7);
    // Checking is switched off before the asserts so later tests count as unchecked again. The
    // exact count of 1 for ids 6 and 7 needs nothing else in this run to use those ids.
    cv_lock_set_check(true);
    cv_lock_lock(&lock);
    cv_lock_unlock(&lock);
    cv_rwlock_rdlock(&rw);
    cv_rwlock_unlock(&rw);
    cv_lock_set_check(false);
    QCOMPARE(cv_lock_usage()->count[6], u64(1));
    QCOMPARE(cv_lock_usage()->count[7], u64(1));
    cv_lock_destroy(&lock);
    cv_rwlock_destroy(&rw);
}

void tst_cv_lock130::libraryLocksCountUnderTheirIds_data()
{
    QTest::addColumn<int>("id");
    QTest::newRow("list lock") << 24;
    QTest::newRow("message-pool lock") << 23;
}

void tst_cv_lock130::libraryLocksCountUnderTheirIds()
{
    QFETCH(int, id);
    // In a child: the library starts again with a message pool, whose lock cv_init makes.
    const CvChildResult r = cvRunInChild([id] {
        cv_exit();
        cv_init(2);
        const u64 before = cv_lock_usage()->count[id];
        cv_lock_set_check(true);
        // Id 24 is reached through a list append and free, and id 23 through a message new and
        // destroy.
        if (id == 24)
            cv_list_free(cv_list_append(0, nullptr, nullptr));
        else
            cv_msg_destroy(cv_msg_new(1));
        cv_lock_set_check(false);
        _exit(int(cv_lock_usage()->count[id] - before));
    });
    // Taken once to get and once to give back.
    QCOMPARE(r.exitCode, 2);
}

void tst_cv_lock130::trylock()
{
    cv_lock_t lock = {};
    cv_lock_init(&lock, CV_LOCK_ID_UNCHECKED);
    QCOMPARE(cv_lock_trylock(&lock), 0);
    cv_lock_unlock(&lock);
    // steps starts at 0. acquire blocks until the holder owns the lock, and release(2) lets it
    // unlock. The join comes before destroy so the lock outlives the thread's use of it.
    QSemaphore steps;
    QPair<cv_lock_t *, QSemaphore *> shared(&lock, &steps);
    pthread_t holder;
    QCOMPARE(pthread_create(&holder, nullptr, holdUntilSignalled, &shared), 0);
    steps.acquire();
    QCOMPARE(cv_lock_trylock(&lock), EBUSY);
    steps.release(2);
    pthread_join(holder, nullptr);
    cv_lock_destroy(&lock);
}

void tst_cv_lock130::deadlock_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("check");
    QTest::addColumn<QString>("pattern");
    // CV_LOCK_ID_UNCHECKED appears in the message as -1.
    QTest::newRow("unchecked lock")
        << int(CV_LOCK_ID_UNCHECKED) << false
        << "Locking mutex -1 at .*tst_cv_lock130\\.cpp:\\d+ resulted in a deadlock";
    QTest::newRow("lock 9, checking off")
        << 9 << false << "Locking mutex 9 at .*tst_cv_lock130\\.cpp:\\d+ resulted in a deadlock";
}

void tst_cv_lock130::deadlock()
{
    QFETCH(int, id);
    QFETCH(bool, check);
    QFETCH(QString, pattern);
    const CvChildResult r = cvRunInChild([id, check] {
        cv_log_set_stderr_level(CV_LOG_WARNING);
        // The lock is static so it needs no capture and outlives the lambda's frame. Locking it a
        // second time from the same thread is what the library reports as a deadlock.
        static cv_lock_t lock = {};
        cv_lock_init(&lock, id);
        cv_lock_set_check(check);
        cv_lock_lock(&lock);
        cv_lock_lock(&lock);
    });
    // The library ends with exit code 1 rather than being killed by a signal.
    QVERIFY(!r.signaled);
    QCOMPARE(r.exitCode, 1);
    // exit() lets the leak checker report what the test program itself still holds; the
    // library's own lines are those in brackets.
    const QStringList lines = r.errLines().filter(QRegularExpression("^\\["));
    QVERIFY2(lines.size() == 1, r.err.constData());
    const QRegularExpression expected("^\\[Locks:Warning\\] " + pattern + "$");
    QVERIFY2(expected.match(lines[0]).hasMatch(), r.err.constData());
}

void tst_cv_lock130::unnamedSlotsAreNamedOnDemand()
{
    // QCOMPARE on char pointers compares the text, so a name made on demand must read the same on
    // a later call.
    const cv_lock_usage_t *usage = cv_lock_usage();
    QCOMPARE(usage->name[2], "Unused lock 2");
    QCOMPARE(usage->name[31], "Unused lock 31");
    QCOMPARE(usage->name[23], "Message Pool");
    QCOMPARE(usage->name[24], "List");
    QCOMPARE(cv_lock_usage()->name[2], usage->name[2]);
}

void tst_cv_lock130::rwlockUnlockWithoutHoldingIsQuiet()
{
    // With checking on and debug logging, a second unlock of a rwlock no longer held must still
    // exit 0 and write nothing to stderr.
    const CvChildResult r = cvRunInChild([] {
        cv_log_set_stderr_level(CV_LOG_DEBUG);
        static cv_rwlock_t rw = {};
        cv_rwlock_init(&rw, 3);
        cv_lock_set_check(true);
        cv_rwlock_wrlock(&rw);
        cv_rwlock_unlock(&rw);
        cv_rwlock_unlock(&rw);
    });
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.errLines(), QStringList());
}

QTEST_APPLESS_MAIN(tst_cv_lock130)
#include "tst_cv_lock130.moc"
