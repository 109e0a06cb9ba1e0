// The item cache of the 14.0 revision, which the 13.x revisions keep: unaligned blocks of one
// item more than asked for, its messages under General, and the bare fatal lines of its checks
// (followed by the stack trace in the 14.0 revision, CVTEST_FATAL_TRACE).
#include "cvtest_cache.h"

#include "cv_cache.h"
#include "cv_init.h"
#include "cv_malloc.h"

#include <QtTest>

#include <stdio.h>

namespace {

// The cache is set up with cv_cache_init, which takes an item count, an item size and a name for
// the allocator usage its block is counted under. Thread fronts attach with cv_cache_thread_init
// and are detached with cv_cache_thread_exit before cv_cache_destroy. CvLogCapture collects the
// log lines written during a test. pointerText formats pointers with %p, the same way as the
// cache's own log lines, so expected lines can embed the real addresses. The check that aborts
// runs in a child process, so the test reads its exit signal and error output.
QString pointerText(const void *p)
{
    char text[32];
    snprintf(text, sizeof text, "%p", p);
    return QString::fromLatin1(text);
}

} // namespace

class tst_cv_cache13 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void blockHoldsOneItemMore();
    void setUpLineFollowsTheFreeList();
    void emptyCacheSaysSoAtOnce();
    void smallItemsAreRefused();
    void growableCacheAddsBlocksUnderItsUsage();
    void foreignItemIsFatal();
};

void tst_cv_cache13::initTestCase()
{
    QVERIFY(cv_init(0));
}

void tst_cv_cache13::cleanupTestCase()
{
    cv_exit();
}

void tst_cv_cache13::blockHoldsOneItemMore()
{
    cv_cache_t cache = {};
    // 100 items of 16 bytes each.
    QVERIFY(cv_cache_init(&cache, "tst-block", 100, 16, "tst-block"));
    u64 current = 0, bytes = 0;
    QVERIFY(cv_malloc_usage_of("tst-block", &current, &bytes));
    QCOMPARE(current, u64(1));
    // 1616 is 101 × 16, one item more than the 100 asked for, plus the allocator's fixed per-block
    // overhead.
    QCOMPARE(bytes, u64(1616 + CV_MALLOC_OVERHEAD));
    QCOMPARE(cache.begin, static_cast<char *>(cache.raw));
    // begin is the raw block itself, with no alignment offset, and end is 100 × 16 = 1600 bytes
    // on, so the extra item lies past end.
    QCOMPARE(cache.end, cache.begin + 1600);
    QCOMPARE(cache.available, 100u);
    cv_cache_destroy(&cache);
}

void tst_cv_cache13::setUpLineFollowsTheFreeList()
{
    CvLogCapture log;
    cv_cache_t cache = {};
    QVERIFY(cv_cache_init(&cache, "tst-line", 100, 16, "tst-line"));
    cv_cache_thread_t front = {};
    // The front's watermarks, 10, 5 and 1, appear as given in the second log line below.
    cv_cache_thread_init(&cache, &front, 10, 5, 1);
    // The pointers are read after init because the expected init line embeds them. The data and
    // begin fields print the same pointer.
    const QString block = pointerText(cache.raw);
    const QString end = pointerText(cache.end);
    QCOMPARE(log.lines,
             QStringList({QStringLiteral("[General:Info] Cache tst-line init, data: %1, begin: %1, "
                                         "end: %2, size: 100, item_size: 16")
                              .arg(block, end),
                          QStringLiteral("[General:Info] Cache tst-line thread init: highwater: 10, "
                                         "midwater: 5, lowwater: 1, pool-avail: 100")}));
    cv_cache_thread_exit(&cache, &front);
    cv_cache_destroy(&cache);
}

void tst_cv_cache13::emptyCacheSaysSoAtOnce()
{
    CvLogCapture log;
    cv_cache_t cache = {};
    // With zero items no block is made, so all three pointers print as (nil) and no usage entry
    // exists for cv_malloc_usage_of to find.
    QVERIFY(cv_cache_init(&cache, "tst-empty", 0, 16, "tst-empty"));
    QCOMPARE(log.lines, QStringList{"[General:Info] Cache tst-empty init, data: (nil), begin: "
                                    "(nil), end: (nil), size: 0, item_size: 16"});
    u64 current = 0;
    QVERIFY(!cv_malloc_usage_of("tst-empty", &current, nullptr));
}

void tst_cv_cache13::smallItemsAreRefused()
{
    CvLogCapture log;
    cv_cache_t cache = {};
    // Three-byte items are refused: init returns false and logs a single line.
    QVERIFY(!cv_cache_init(&cache, "tst-small", 10, 3, "tst-small"));
    QCOMPARE(log.lines, QStringList{"[General:Info] Cache tst-small, itemsize is too small"});
}

void tst_cv_cache13::growableCacheAddsBlocksUnderItsUsage()
{
    // Static: a growable cache keeps its blocks for the life of the process.
    static cv_cache_t cache = {};
    // The cache starts with zero items, and the usage name differs from the cache name so the
    // growth can be read under its own entry.
    QVERIFY(cv_cache_init(&cache, "tst-grow", 0, 32, "tst-grow-usage"));
    cv_cache_thread_t front = {};
    cv_cache_thread_init(&cache, &front, 20, 8, 2);
    void *item = cv_cache_get(&front);
    QVERIFY(item);
    u64 current = 0, bytes = 0;
    QVERIFY(cv_malloc_usage_of("tst-grow-usage", &current, &bytes));
    QCOMPARE(current, u64(1));
    // The first get adds one block of 9 × 32 = 288 bytes plus overhead.
    QCOMPARE(bytes, u64(9 * 32 + CV_MALLOC_OVERHEAD));
    cv_cache_put(&front, item);
    cv_cache_thread_exit(&cache, &front);
}

void tst_cv_cache13::foreignItemIsFatal()
{
    // The corrupt put aborts the process, so it runs in a child with warnings enabled, and the
    // parent checks that a signal ended the child.
    const CvChildResult r = cvPutForeignItemInChild(CV_LOG_WARNING);
    QVERIFY(r.abortedBySignal());
    const QStringList lines = r.errLines();
#if CVTEST_FATAL_TRACE
    // In builds with the stack trace, the trace lines follow the two fixed lines, so only a lower
    // bound on the line count is checked.
    QVERIFY2(lines.size() > 2, r.err.constData());
#else
    QCOMPARE(lines.size(), 2);
#endif
    QVERIFY2(QRegularExpression("^\\[General:Warning\\] tst-corrupt: cache corruption, "
                                CVTEST_FOREIGN_ITEM_POINTERS)
                 .match(lines.value(0))
                 .hasMatch(),
             r.err.constData());
    QCOMPARE(lines.value(1),
             QStringLiteral("[General:Critical] CV-BUG at cache:13/cv_cache_check(): "));
}

QTEST_APPLESS_MAIN(tst_cv_cache13)
#include "tst_cv_cache13.moc"
