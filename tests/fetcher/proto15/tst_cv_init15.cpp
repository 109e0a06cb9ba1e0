// The fetcher's library revision: start and end, log output, usage report, lock and cache-front
// set-up.
#include "cvtest_child.h"

#include "cv_cache.h"
#include "cv_ext15.h"
#include "cv_init.h"
#include "cv_lock.h"
#include "cv_log.h"
#include "cv_malloc.h"
#include "cv_malloc_p.h"
#include "cv_ptrarray.h"

#include <QtTest>

#include <string.h>
#include <syslog.h>

class tst_cv_init15 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(cv_init(0)); }
    void systemLogOnlyAfterOpen();
    void reportSortedWithTotal();
    void reportWithLockBusy();
    void exitReleasesEverything();
    void rwlockReinitIsFatal();
    void rwlockVariants();
    void cacheFrontIsCleared();
};

void tst_cv_init15::systemLogOnlyAfterOpen()
{
    const CvChildResult r = cvRunInChild([] {
        CvLogCapture log;
        cv_log(CV_LOG_GENERAL, CV_LOG_ALERT, "before");
        if (!log.lines.isEmpty())
            _exit(10);
        cv_log_open("tst_cv_init15", LOG_USER);
        cv_log(CV_LOG_GENERAL, CV_LOG_WARNING, "after");
        if (log.lines != QStringList{"[General:Info] LOGFILE STARTED", "[General:Warning] after"})
            _exit(11);
        _exit(0);
    });
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QByteArray("[General:Alert] before\n"));
}

void tst_cv_init15::reportSortedWithTotal()
{
    cv_log_open("tst_cv_init15", LOG_USER);
    void *big = cv_malloc("tst-report-big", 40000);
    void *small = cv_malloc("tst-report-small", 3000);
    CvLogCapture log;
    cv_malloc_report();
    QVERIFY(log.lines.size() >= 3);
    int bigAt = -1, smallAt = -1;
    for (int i = 0; i < log.lines.size(); ++i) {
        QVERIFY(log.lines[i].startsWith("[Memory:Warning] MALLOC: "));
        if (log.lines[i].endsWith(": tst-report-big"))
            bigAt = i;
        if (log.lines[i].endsWith(": tst-report-small"))
            smallAt = i;
    }
    QVERIFY(bigAt >= 0 && smallAt > bigAt);
    QCOMPARE(log.lines[bigAt], QStringLiteral("[Memory:Warning] MALLOC:      39 KiB     1 current entries,     1 allocations: tst-report-big"));
    QVERIFY(QRegularExpression("^\\[Memory:Warning\\] MALLOC: +\\d+ KiB +\\d+ current entries, +\\d+ allocations: TOTAL$")
                .match(log.lines.last())
                .hasMatch());
    cv_free(big);
    cv_free(small);
}

void tst_cv_init15::reportWithLockBusy()
{
    const CvChildResult r = cvRunInChild([] {
        CvLogCapture log;
        cv_lock_lock(&_cv_malloc_lock);
        cv_malloc_report();
        cv_lock_unlock(&_cv_malloc_lock);
        _exit(log.lines.value(0) == "[Memory:Error] MALLOC: Failed to get lock. Below dump may be incorrect"
                  && log.lines.last().endsWith(": TOTAL")
                  ? 0
                  : 1);
    });
    QCOMPARE(r.exitCode, 0);
}

void tst_cv_init15::exitReleasesEverything()
{
    const CvChildResult r = cvRunInChild([] {
        cv_exit();
        // Accounting has stopped and the names are gone; allocation still works.
        if (cv_malloc_usage_of("cv_list_t", nullptr, nullptr))
            _exit(10);
        cv_free(cv_malloc("tst-after-exit", 4));
        _exit(0);
    });
    QCOMPARE(r.exitCode, 0);
}

void tst_cv_init15::rwlockReinitIsFatal()
{
    const CvChildResult r = cvRunInChild([] {
        cv_log_set_stderr_level(CV_LOG_CRITICAL);
        static cv_rwlock_t rw;
        cv_rwlock_init(&rw, 4);
        cv_rwlock_init(&rw, 4);
    });
    QVERIFY(r.abortedBySignal());
    QVERIFY2(QRegularExpression("^\\[General:Critical\\] CV-BUG at cv_lock15\\.cpp:\\d+/cv_rwlock_init\\(\\): "
                                "lock->id != 0  Attempt to reinitialize inited rwlock 4$")
                 .match(r.errLines().value(0))
                 .hasMatch(),
             r.err.constData());
}

void tst_cv_init15::rwlockVariants()
{
    cv_rwlock_t a = {}, b = {};
    cv_rwlock_init_prefer_writer(&a, 3);
    cv_rwlock_init_unchecked(&b);
    cv_rwlock_init_unchecked(&b);
    QCOMPARE(b.id, int(CV_LOCK_ID_UNCHECKED));
    QCOMPARE(cv_rwlock_rdlock(&a), 0);
    cv_rwlock_unlock(&a);
    QCOMPARE(cv_rwlock_wrlock(&b), 0);
    cv_rwlock_unlock(&b);
    cv_rwlock_destroy(&a);
    cv_rwlock_destroy(&b);
    cv_lock_t l = {};
    CvLogCapture log;
    cv_lock_init_unchecked(&l);
    cv_lock_init_unchecked(&l);
    QVERIFY(log.lines.isEmpty());
    QCOMPARE(l.id, int(CV_LOCK_ID_UNCHECKED));
    cv_lock_destroy(&l);
}

void tst_cv_init15::cacheFrontIsCleared()
{
    static cv_cache_t cache;
    QVERIFY(cv_cache_init(&cache, "tst-front", 8, 16, "tst-front"));
    cv_cache_thread_t front;
    memset(&front, 0x5a, sizeof front);
    cv_cache_thread_init(&cache, &front, 6, 4, 1);
    QCOMPARE(front.free, nullptr);
    QCOMPARE(front.count, 0u);
    void *item = cv_cache_get(&front);
    QVERIFY(item);
    QCOMPARE(front.count, 3u);
    cv_cache_put(&front, item);
    cv_cache_thread_exit(&cache, &front);
    cv_cache_destroy(&cache);
}

QTEST_APPLESS_MAIN(tst_cv_init15)
#include "tst_cv_init15.moc"
