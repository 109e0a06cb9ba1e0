// Pointer arrays of the fetcher's library revision.
#include "cvtest_child.h"

#include "cv_init.h"
#include "cv_malloc.h"
#include "cv_ptrarray.h"

#include <QtTest>

namespace {

void *item(uintptr_t n)
{
    return reinterpret_cast<void *>(n);
}

cv_ptrarray_t *filled(unsigned size, unsigned n)
{
    cv_ptrarray_t *a = _cv_ptrarray_alloc(size, 77);
    for (unsigned i = 0; i < n; ++i)
        a->items[a->used++] = item(i + 1);
    return a;
}

int byValue(const void *a, const void *b)
{
    const uintptr_t x = *static_cast<const uintptr_t *>(a);
    const uintptr_t y = *static_cast<const uintptr_t *>(b);
    return x < y ? -1 : x > y;
}

bool isEven(void *i, void *)
{
    return (uintptr_t)i % 2 == 0;
}

int sum(void *i, void *user)
{
    *static_cast<int *>(user) += (int)(uintptr_t)i;
    return (int)(uintptr_t)i;
}

} // namespace

class tst_cv_ptrarray : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(cv_init(0)); }
    void sizeClasses_data();
    void sizeClasses();
    void growMovesClass();
    void truncateAndDup();
    void appendCompactFilter();
    void sortForeachEqualHash();
    void growBelowUsedIsFatal();
};

void tst_cv_ptrarray::sizeClasses_data()
{
    QTest::addColumn<uint>("request");
    QTest::addColumn<uint>("slotCount");
    QTest::addColumn<int>("sizeClass");
    QTest::newRow("10") << 10u << 16u << 1;
    QTest::newRow("16") << 16u << 16u << 1;
    QTest::newRow("17") << 17u << 128u << 2;
    QTest::newRow("128") << 128u << 128u << 2;
    QTest::newRow("200") << 200u << 200u << 0;
}

void tst_cv_ptrarray::sizeClasses()
{
    QFETCH(uint, request);
    QFETCH(uint, slotCount);
    QFETCH(int, sizeClass);
    const unsigned before1 = cv_ptrarray_pool_used(1), before2 = cv_ptrarray_pool_used(2);
    u64 exactBefore = 0;
    cv_malloc_usage_of("cv_ptrarray_t", &exactBefore, nullptr);
    cv_ptrarray_t *a = _cv_ptrarray_alloc(request, 5);
    QCOMPARE(a->size, slotCount);
    QCOMPARE(a->tag, u32(5));
    QCOMPARE(a->used, 0u);
    QCOMPARE(cv_ptrarray_pool_used(1) - before1, sizeClass == 1 ? 1u : 0u);
    QCOMPARE(cv_ptrarray_pool_used(2) - before2, sizeClass == 2 ? 1u : 0u);
    u64 exact = 0;
    cv_malloc_usage_of("cv_ptrarray_t", &exact, nullptr);
    QCOMPARE(exact - exactBefore, sizeClass == 0 ? u64(1) : u64(0));
    _cv_ptrarray_release(a);
    QCOMPARE(cv_ptrarray_pool_used(1), before1);
    QCOMPARE(cv_ptrarray_pool_used(2), before2);
}

void tst_cv_ptrarray::growMovesClass()
{
    cv_ptrarray_t *a = filled(16, 16);
    const unsigned before1 = cv_ptrarray_pool_used(1);
    QCOMPARE(cv_ptrarray_grow(a, 16), a);
    cv_ptrarray_t *b = cv_ptrarray_grow(a, 17);
    QCOMPARE(b->size, 128u);
    QCOMPARE(b->used, 16u);
    QCOMPARE(b->tag, u32(77));
    QCOMPARE(b->items[15], item(16));
    QCOMPARE(cv_ptrarray_pool_used(1), before1 - 1);
    _cv_ptrarray_release(b);
}

void tst_cv_ptrarray::truncateAndDup()
{
    cv_ptrarray_t *a = filled(128, 40);
    cv_ptrarray_t *t = cv_ptrarray_truncate(a, 5);
    QCOMPARE(t->size, 16u);
    QCOMPARE(t->used, 5u);
    cv_ptrarray_t *d = cv_ptrarray_dup(t);
    QVERIFY(d != t);
    QVERIFY(cv_ptrarray_equal(d, t));
    _cv_ptrarray_release(t);
    _cv_ptrarray_release(d);
}

void tst_cv_ptrarray::appendCompactFilter()
{
    cv_ptrarray_t *a = filled(16, 10);
    cv_ptrarray_t *b = filled(16, 10);
    a = cv_ptrarray_append_array(a, b);
    QCOMPARE(a->used, 20u);
    QCOMPARE(a->size, 128u);
    QCOMPARE(a->items[10], item(1));
    a->items[0] = nullptr;
    a->items[5] = nullptr;
    QCOMPARE(cv_ptrarray_compact(a), 2u);
    QCOMPARE(a->used, 18u);
    QCOMPARE(a->items[0], item(2));
    QCOMPARE(a->items[4], item(7));
    QCOMPARE(cv_ptrarray_filter(a, isEven, nullptr), 9u);
    for (u32 i = 0; i < a->used; ++i)
        QVERIFY((uintptr_t)a->items[i] % 2 == 0);
    _cv_ptrarray_release(a);
    _cv_ptrarray_release(b);
}

void tst_cv_ptrarray::sortForeachEqualHash()
{
    cv_ptrarray_t *a = _cv_ptrarray_alloc(4, 1);
    for (uintptr_t v : {3, 1, 2})
        a->items[a->used++] = item(v);
    cv_ptrarray_t *copy = cv_ptrarray_dup(a);
    QCOMPARE(cv_ptrarray_hash(copy), cv_ptrarray_hash(a));
    cv_ptrarray_sort(a, byValue);
    QCOMPARE(a->items[0], item(1));
    QCOMPARE(a->items[2], item(3));
    QVERIFY(!cv_ptrarray_equal(a, copy));
    QVERIFY(cv_ptrarray_equal(a, a));
    QVERIFY(cv_ptrarray_hash(copy) != cv_ptrarray_hash(a));
    int total = 0;
    QCOMPARE(cv_ptrarray_foreach(a, sum, &total), 3);
    QCOMPARE(total, 6);
    _cv_ptrarray_release(a);
    _cv_ptrarray_release(copy);
}

void tst_cv_ptrarray::growBelowUsedIsFatal()
{
    const CvChildResult r = cvRunInChild([] {
        cv_log_set_stderr_level(CV_LOG_CRITICAL);
        cv_ptrarray_grow(filled(16, 8), 4);
    });
    QVERIFY(r.abortedBySignal());
    QVERIFY2(r.errLines().value(0).contains("/cv_ptrarray_grow(): ptrarray->used > size  "), r.err.constData());
}

QTEST_APPLESS_MAIN(tst_cv_ptrarray)
#include "tst_cv_ptrarray.moc"
