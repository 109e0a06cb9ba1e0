// Item caches: fixed and growing caches, fronts with water marks, the corruption check.
#include "cvtest_cache.h"

#include "cv_cache.h"
#include "cv_init.h"
#include "cv_malloc.h"

#include <QtTest>

class tst_cv_cache : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(cv_init(0)); }
    void itemSizeTooSmall();
    void fixedCacheRunsOut();
    void frontRefillsAtLowWater();
    void frontGivesBackAtHighWater();
    void foreignItemIsFatal();
};

void tst_cv_cache::itemSizeTooSmall()
{
    cv_cache_t cache = {};
    CvLogCapture log;
    QVERIFY(!cv_cache_init(&cache, "tst-tiny", 4, 3, "tst-tiny"));
    QCOMPARE(log.lines, QStringList{"[Memory:Error] CACHE 'tst-tiny': itemsize is too small"});
}

void tst_cv_cache::fixedCacheRunsOut()
{
    cv_cache_t cache = {};
    QVERIFY(cv_cache_init(&cache, "tst-fixed-cache-with-a-long-name-beyond-31", 3, 16, "tst-cache"));
    QCOMPARE(QByteArray(cache.name), QByteArray("tst-fixed-cache-with-a-long-nam"));
    QCOMPARE(cache.available, 3u);
    QCOMPARE((uintptr_t)cache.aligned % 64, uintptr_t(0));
    cv_cache_thread_t front = {};
    cv_cache_thread_init(&cache, &front, 10, 2, 1);
    QList<void *> items;
    while (void *item = cv_cache_get(&front))
        items << item;
    QCOMPARE(items.size(), 3);
    for (void *item : items)
        cv_cache_put(&front, item);
    QCOMPARE(front.count, 3u);
    cv_cache_thread_exit(&cache, &front);
    QCOMPARE(cache.available, 3u);
    cv_cache_destroy(&cache);
}

void tst_cv_cache::frontRefillsAtLowWater()
{
    static cv_cache_t cache;
    QVERIFY(cv_cache_init(&cache, "tst-refill", 0, 8, "tst-refill"));
    cv_cache_thread_t front = {};
    cv_cache_thread_init(&cache, &front, 100000, 50000, 100);
    void *first = cv_cache_get(&front);
    QCOMPARE(front.count, 49999u);
    // Bring the front to 101 items: the second of two gets refills (100 <= low).
    QList<void *> taken{first};
    while (front.count > 101)
        taken << cv_cache_get(&front);
    taken << cv_cache_get(&front);
    QCOMPARE(front.count, 100u);
    taken << cv_cache_get(&front);
    QCOMPARE(front.count, 50099u);
    for (void *item : taken)
        cv_cache_put(&front, item);
    cv_cache_thread_exit(&cache, &front);
}

void tst_cv_cache::frontGivesBackAtHighWater()
{
    static cv_cache_t cache;
    QVERIFY(cv_cache_init(&cache, "tst-giveback", 20, 8, "tst-giveback"));
    cv_cache_thread_t front = {};
    cv_cache_thread_init(&cache, &front, 6, 3, 0);
    QList<void *> taken;
    for (int i = 0; i < 9; ++i)
        taken << cv_cache_get(&front);
    for (void *item : taken)
        cv_cache_put(&front, item);
    QVERIFY(front.count < 6);
    QCOMPARE(front.count + cache.available, 20u);
    cv_cache_thread_exit(&cache, &front);
    cv_cache_destroy(&cache);
}

void tst_cv_cache::foreignItemIsFatal()
{
    const CvChildResult r = cvPutForeignItemInChild(CV_LOG_CRITICAL);
    QVERIFY(r.abortedBySignal());
    const QStringList lines = r.errLines();
    QVERIFY2(QRegularExpression("^\\[Memory:Critical\\] CACHE 'tst-corrupt': cache corruption, "
                                CVTEST_FOREIGN_ITEM_POINTERS)
                 .match(lines.value(0))
                 .hasMatch(),
             r.err.constData());
    QVERIFY2(QRegularExpression("^\\[General:Critical\\] CV-BUG at cv_cache\\.cpp:\\d+/cv_cache_check\\(\\): $")
                 .match(lines.value(1))
                 .hasMatch(),
             r.err.constData());
}

QTEST_APPLESS_MAIN(tst_cv_cache)
#include "tst_cv_cache.moc"
