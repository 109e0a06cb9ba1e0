// Memory pools of the fetcher's library revision.
#include "cvtest_child.h"

#include "cv_init.h"
#include "cv_malloc.h"
#include "cv_mempool.h"

#include <QtTest>

#include <syslog.h>

class tst_cv_mempool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(cv_init(0));
        // This library revision writes to the system log (and the test's sink) only once opened.
        cv_log_open("tst_cv_mempool", LOG_USER);
    }
    void fixedPoolRunsOut();
    void growablePool();
    void reset();
    void lockedPool();
    void deinitWithItemOut();
    void fatalChecks_data();
    void fatalChecks();
};

void tst_cv_mempool::fixedPoolRunsOut()
{
    cv_mempool_t pool;
    cv_mempool_init(&pool, "tst-fixed", 2, 0, 24);
    u64 current = 0;
    QVERIFY(cv_malloc_usage_of("MEMPOOL: tst-fixed", &current, nullptr));
    QCOMPARE(current, u64(1));
    void *a = cv_mempool_get(&pool);
    void *b = cv_mempool_get0(&pool);
    QVERIFY(a && b && a != b);
    QCOMPARE((uintptr_t)a % 64, uintptr_t(0));
    QCOMPARE(QByteArray(static_cast<char *>(b), 24), QByteArray(24, '\0'));
    QCOMPARE(cv_mempool_used(&pool), 2u);
    CvLogCapture log;
    QCOMPARE(cv_mempool_get(&pool), nullptr);
    QVERIFY(log.lines.isEmpty());
    cv_log_set_level(CV_LOG_MEMORY, CV_LOG_DEBUG);
    QCOMPARE(cv_mempool_get(&pool), nullptr);
    cv_log_set_level(CV_LOG_MEMORY, CV_LOG_INFO);
    QCOMPARE(log.lines, QStringList{"[Memory:Debug] MEMPOOL 'tst-fixed': WARNING: Out of items in non-growable mempool!"});
    cv_mempool_put(&pool, a);
    cv_mempool_put(&pool, b);
    QCOMPARE(cv_mempool_used(&pool), 0u);
    cv_mempool_deinit(&pool);
    QCOMPARE(pool.lifo, reinterpret_cast<void *>(0xDEAD));
    QVERIFY(cv_malloc_usage_of("MEMPOOL: tst-fixed", &current, nullptr));
    QCOMPARE(current, u64(0));
}

void tst_cv_mempool::growablePool()
{
    cv_mempool_t pool;
    cv_mempool_init(&pool, "tst-grow", 0, 3, 16);
    QList<void *> items;
    for (int i = 0; i < 7; ++i) {
        void *item = cv_mempool_get(&pool);
        QVERIFY(item);
        items << item;
    }
    QCOMPARE(pool.numitems, 9u);
    QCOMPARE(cv_mempool_used(&pool), 7u);
    for (void *item : items)
        cv_mempool_put(&pool, item);
    cv_mempool_deinit(&pool);
    u64 current = 1;
    QVERIFY(cv_malloc_usage_of("MEMPOOL: tst-grow", &current, nullptr));
    QCOMPARE(current, u64(0));
}

void tst_cv_mempool::reset()
{
    cv_mempool_t pool;
    cv_mempool_init(&pool, "tst-reset", 3, 0, 8);
    cv_mempool_get(&pool);
    cv_mempool_get(&pool);
    cv_mempool_reset(&pool);
    QCOMPARE(cv_mempool_used(&pool), 0u);
    for (int i = 0; i < 3; ++i)
        QVERIFY(cv_mempool_get(&pool));
    cv_mempool_reset(&pool);
    cv_mempool_deinit(&pool);
}

void tst_cv_mempool::lockedPool()
{
    cv_mempool_locked_t pool = {};
    cv_mempool_locked_init(&pool, "tst-locked", 1, 1, 32);
    void *a = cv_mempool_locked_get(&pool);
    void *b = cv_mempool_locked_get0(&pool);
    QCOMPARE(cv_mempool_locked_used(&pool), 2u);
    cv_mempool_locked_put(&pool, a);
    cv_mempool_locked_put(&pool, b);
    cv_mempool_locked_deinit(&pool);
}

void tst_cv_mempool::deinitWithItemOut()
{
    const CvChildResult r = cvRunInChild([] {
        cv_log_set_stderr_level(CV_LOG_CRITICAL);
        static cv_mempool_t pool;
        cv_mempool_init(&pool, "tst-out", 2, 0, 8);
        cv_mempool_get(&pool);
        cv_mempool_deinit(&pool);
    });
    QVERIFY(r.abortedBySignal());
    QVERIFY2(QRegularExpression("^\\[General:Critical\\] CV-BUG at cv_mempool\\.cpp:\\d+/cv_mempool_deinit\\(\\): "
                                "cv_mempool_used \\(mempool\\) != 0  Not all items returned before deinit\\(\\)\\. "
                                "Still in use=1$")
                 .match(r.errLines().value(0))
                 .hasMatch(),
             r.err.constData());
}

void tst_cv_mempool::fatalChecks_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("tail");
    QTest::newRow("no items at all") << 0 << "cv_mempool_init(): inititems == 0 && growitems == 0  ";
    QTest::newRow("item size 3") << 1 << "cv_mempool_init(): itemsize < sizeof (cv_pointer_t)  ";
    QTest::newRow("put null") << 2 << "cv_mempool_put(): item == ((void *)0)  ";
    QTest::newRow("reset growable") << 3 << "cv_mempool_reset(): mempool->growitems  Can't reset a growable mempool!";
    QTest::newRow("put foreign item") << 4 << "_cv_mempool_check(): item < mempool->begin  ";
}

void tst_cv_mempool::fatalChecks()
{
    QFETCH(int, which);
    QFETCH(QString, tail);
    const CvChildResult r = cvRunInChild([which] {
        cv_log_set_stderr_level(CV_LOG_CRITICAL);
        static cv_mempool_t pool;
        switch (which) {
        case 0: cv_mempool_init(&pool, "tst-f", 0, 0, 8); break;
        case 1: cv_mempool_init(&pool, "tst-f", 1, 0, 3); break;
        case 2: cv_mempool_init(&pool, "tst-f", 1, 0, 8); cv_mempool_put(&pool, nullptr); break;
        case 3: cv_mempool_init(&pool, "tst-f", 1, 1, 8); cv_mempool_reset(&pool); break;
        case 4: {
            static char foreign[8];
            cv_mempool_init(&pool, "tst-f", 1, 0, 8);
            // Heap blocks lie above static data on this platform.
            cv_mempool_put(&pool, foreign);
            break;
        }
        }
    });
    QVERIFY(r.abortedBySignal());
    const QString first = r.errLines().value(0);
    QVERIFY2(first.startsWith("[General:Critical] CV-BUG at cv_mempool.cpp:"), r.err.constData());
    QVERIFY2(first.contains("/" + tail), r.err.constData());
}

QTEST_APPLESS_MAIN(tst_cv_mempool)
#include "tst_cv_mempool.moc"
