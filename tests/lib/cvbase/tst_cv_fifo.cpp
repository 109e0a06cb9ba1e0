// FIFOs of pointers: capacity, wrap-around, traversal order.
#include "cv_fifo.h"
#include "cv_init.h"
#include "cv_malloc.h"

#include <QtTest>

namespace {

void *item(uintptr_t n)
{
    return reinterpret_cast<void *>(n);
}

void collect(void *i, void *user)
{
    static_cast<QList<uintptr_t> *>(user)->append((uintptr_t)i);
}

} // namespace

class tst_cv_fifo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(cv_init(0)); }
    void holdsExactlyN();
    void wrapAround();
    void nullFifo();
    void inCallerMemory();
};

void tst_cv_fifo::holdsExactlyN()
{
    cv_fifo_t *f = cv_fifo_new(3);
    QCOMPARE(cv_fifo_capacity(f), 3u);
    QCOMPARE(cv_fifo_peek(f), nullptr);
    QCOMPARE(cv_fifo_pop(f), nullptr);
    QVERIFY(cv_fifo_push(f, item(1)));
    QVERIFY(cv_fifo_push(f, item(2)));
    QVERIFY(cv_fifo_push(f, item(3)));
    QVERIFY(!cv_fifo_push(f, item(4)));
    QCOMPARE(cv_fifo_length(f), 3u);
    QCOMPARE(cv_fifo_free_slots(f), 0u);
    QCOMPARE(cv_fifo_peek(f), item(1));
    cv_fifo_destroy(f);
}

void tst_cv_fifo::wrapAround()
{
    cv_fifo_t *f = cv_fifo_new(3);
    for (uintptr_t i = 1; i <= 3; ++i)
        cv_fifo_push(f, item(i));
    QCOMPARE(cv_fifo_pop(f), item(1));
    QVERIFY(cv_fifo_push(f, item(4)));
    QVERIFY(!cv_fifo_push(f, item(5)));
    QList<uintptr_t> seen;
    cv_fifo_foreach(f, collect, &seen);
    QCOMPARE(seen, (QList<uintptr_t>{2, 3, 4}));
    QCOMPARE(cv_fifo_pop(f), item(2));
    QCOMPARE(cv_fifo_pop(f), item(3));
    QCOMPARE(cv_fifo_pop(f), item(4));
    QCOMPARE(cv_fifo_pop(f), nullptr);
    cv_fifo_push(f, item(6));
    cv_fifo_clear(f);
    QCOMPARE(cv_fifo_length(f), 0u);
    cv_fifo_destroy(f);
}

void tst_cv_fifo::nullFifo()
{
    QVERIFY(!cv_fifo_push(nullptr, item(1)));
    QCOMPARE(cv_fifo_pop(nullptr), nullptr);
    QCOMPARE(cv_fifo_length(nullptr), 0u);
    QCOMPARE(cv_fifo_free_slots(nullptr), 0u);
    cv_fifo_destroy(nullptr);
    cv_malloc_test_fail_nth(1);
    QCOMPARE(cv_fifo_new(4), nullptr);
    cv_malloc_test_fail_nth(0);
}

void tst_cv_fifo::inCallerMemory()
{
    QCOMPARE(cv_fifo_size(2), sizeof(u32) * 3 + 4 + 3 * sizeof(void *));
    alignas(8) char storage[64];
    cv_fifo_t *f = reinterpret_cast<cv_fifo_t *>(storage);
    cv_fifo_init(f, 2);
    QVERIFY(cv_fifo_push(f, item(1)));
    QVERIFY(cv_fifo_push(f, item(2)));
    QVERIFY(!cv_fifo_push(f, item(3)));
}

QTEST_APPLESS_MAIN(tst_cv_fifo)
#include "tst_cv_fifo.moc"
