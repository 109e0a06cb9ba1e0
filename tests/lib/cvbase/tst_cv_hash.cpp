// Hash tables: default hashes, capacity, growth, removal and iteration order.
#include "cvtest_child.h"

#include "cv_hash.h"
#include "cv_init.h"

#include <QtTest>

#include <string.h>

namespace {

void *key(uintptr_t k)
{
    return reinterpret_cast<void *>(k);
}

void collect(void *k, void *v, void *user)
{
    static_cast<QList<QPair<uintptr_t, uintptr_t>> *>(user)->append({(uintptr_t)k, (uintptr_t)v});
}

bool isOdd(void *k, void *, void *)
{
    return (uintptr_t)k % 2 == 1;
}

} // namespace

class tst_cv_hash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(cv_init(0)); }
    void intHash_data();
    void intHash();
    void strHash_data();
    void strHash();
    void bucketCount_data();
    void bucketCount();
    void fullTable();
    void growFullTable();
    void identityKeys();
    void removeReusesEntry();
    void iterationOrder();
    void removeIf();
    void emptyIterator();
    void nullIteratorIsFatal();
};

void tst_cv_hash::intHash_data()
{
    QTest::addColumn<uint>("key");
    QTest::addColumn<uint>("hash");
    QTest::newRow("0") << 0u << 0xa7a5ef68u;
    QTest::newRow("1") << 1u << 0x15e09aeeu;
}

void tst_cv_hash::intHash()
{
    QFETCH(uint, key);
    QFETCH(uint, hash);
    QCOMPARE(cv_hash_int(key), hash);
}

void tst_cv_hash::strHash_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<uint>("hash");
    QTest::newRow("empty") << QByteArray("") << 0u;
    QTest::newRow("abc") << QByteArray("abc") << 96354u;
    QTest::newRow("a") << QByteArray("a") << 97u;
    // Characters above 127 count as negative bytes.
    QTest::newRow("a\\xe9") << QByteArray("a\xe9") << (97u * 31u + (uint)(int)(signed char)0xe9);
}

void tst_cv_hash::strHash()
{
    QFETCH(QByteArray, text);
    QFETCH(uint, hash);
    QCOMPARE(cv_hash_str(text.constData()), hash);
}

void tst_cv_hash::bucketCount_data()
{
    QTest::addColumn<uint>("request");
    QTest::addColumn<uint>("buckets");
    QTest::newRow("0") << 0u << 1u;
    QTest::newRow("1") << 1u << 1u;
    QTest::newRow("3") << 3u << 4u;
    QTest::newRow("4096") << 4096u << 4096u;
    QTest::newRow("4097") << 4097u << 8192u;
}

void tst_cv_hash::bucketCount()
{
    QFETCH(uint, request);
    QFETCH(uint, buckets);
    cv_hashtable_t *t = cv_hashtable_new(CV_HASH_ID_GENERIC, nullptr, nullptr, request);
    QCOMPARE(t->buckets, buckets);
    QCOMPARE(t->magic, u32(CV_HASHTABLE_MAGIC));
    const u64 before = cv_hashtable_usage()[CV_HASH_ID_GENERIC];
    cv_hashtable_destroy(t);
    QCOMPARE(cv_hashtable_usage()[CV_HASH_ID_GENERIC], before - buckets);
    QVERIFY(cv_hashtable_usage_desc.row_names != nullptr);
}

void tst_cv_hash::fullTable()
{
    cv_hashtable_t *t = cv_hashtable_new(CV_HASH_ID_GENERIC, nullptr, nullptr, 3);
    for (uintptr_t k = 1; k <= 4; ++k)
        QVERIFY(cv_hashtable_insert(t, key(k), key(k * 10)));
    QVERIFY(cv_hashtable_is_full(t));
    QVERIFY(!cv_hashtable_insert(t, key(5), key(50)));
    QVERIFY(cv_hashtable_insert(t, key(2), key(99)));
    QCOMPARE(cv_hashtable_lookup(t, key(2)), key(99));
    QCOMPARE(cv_hashtable_count(t), u32(4));
    QCOMPARE(cv_hashtable_lookup(t, key(5)), nullptr);
    cv_hashtable_destroy(t);
}

void tst_cv_hash::growFullTable()
{
    cv_hashtable_t *t = cv_hashtable_new(CV_HASH_ID_GENERIC, nullptr, nullptr, 3);
    for (uintptr_t k = 1; k <= 4; ++k)
        cv_hashtable_insert(t, key(k), key(k * 10));
    QVERIFY(cv_hashtable_insert_grow(&t, key(5), key(50)));
    QCOMPARE(t->buckets, u32(8));
    QCOMPARE(cv_hashtable_count(t), u32(5));
    for (uintptr_t k = 1; k <= 5; ++k)
        QCOMPARE(cv_hashtable_lookup(t, key(k)), key(k * 10));
    cv_hashtable_destroy(t);
    cv_hashtable_t *none = nullptr;
    QVERIFY(!cv_hashtable_insert_grow(&none, key(1), key(1)));
}

void tst_cv_hash::identityKeys()
{
    char a[] = "name";
    char b[] = "name";
    cv_hashtable_t *byPointer = cv_hashtable_new(CV_HASH_ID_GENERIC, cv_hash_str, nullptr, 8);
    cv_hashtable_insert(byPointer, a, key(1));
    QCOMPARE(cv_hashtable_lookup(byPointer, b), nullptr);
    cv_hashtable_t *byText = cv_hashtable_new(CV_HASH_ID_GENERIC, cv_hash_str, cv_hash_str_equal, 8);
    cv_hashtable_insert(byText, a, key(1));
    void *storedKey = nullptr;
    QVERIFY(cv_hashtable_find(byText, b, &storedKey, nullptr));
    QCOMPARE(storedKey, (void *)a);
    cv_hashtable_destroy(byPointer);
    cv_hashtable_destroy(byText);
}

void tst_cv_hash::removeReusesEntry()
{
    cv_hashtable_t *t = cv_hashtable_new(CV_HASH_ID_GENERIC, nullptr, nullptr, 2);
    cv_hashtable_insert(t, key(1), key(10));
    cv_hashtable_insert(t, key(2), key(20));
    void *k = nullptr, *v = nullptr;
    QVERIFY(cv_hashtable_remove(t, key(1), &k, &v));
    QCOMPARE(k, key(1));
    QCOMPARE(v, key(10));
    QVERIFY(!cv_hashtable_remove(t, key(1), nullptr, nullptr));
    QVERIFY(cv_hashtable_insert(t, key(3), key(30)));
    QVERIFY(cv_hashtable_is_full(t));
    QCOMPARE(cv_hashtable_take(t, key(3)), key(30));
    QCOMPARE(cv_hashtable_take(t, key(3)), nullptr);
    cv_hashtable_destroy(t);
}

void tst_cv_hash::iterationOrder()
{
    cv_hashtable_t *t = cv_hashtable_new(CV_HASH_ID_GENERIC, nullptr, nullptr, 16);
    for (uintptr_t k = 0; k < 10; ++k)
        cv_hashtable_insert(t, key(k), key(k + 100));
    QList<QPair<uintptr_t, uintptr_t>> visited;
    cv_hashtable_foreach(t, collect, &visited);
    QCOMPARE(visited.size(), 10);
    for (int i = 1; i < visited.size(); ++i)
        QVERIFY(cv_hash_int((u32)visited[i - 1].first) % 16 <= cv_hash_int((u32)visited[i].first) % 16);
    QList<QPair<uintptr_t, uintptr_t>> iterated;
    cv_hashtable_iterator_t it;
    for (cv_hashtable_iterator_init(&it, t); it.entry; cv_hashtable_iterator_next(&it))
        iterated.append({(uintptr_t)it.entry->key, (uintptr_t)it.entry->value});
    QCOMPARE(iterated, visited);
    cv_hashtable_iterator_next(&it);
    QCOMPARE(it.entry, nullptr);
    cv_hashtable_destroy(t);
}

void tst_cv_hash::removeIf()
{
    cv_hashtable_t *t = cv_hashtable_new(CV_HASH_ID_GENERIC, nullptr, nullptr, 16);
    for (uintptr_t k = 0; k < 10; ++k)
        cv_hashtable_insert(t, key(k), key(k));
    QCOMPARE(cv_hashtable_remove_if(t, isOdd, nullptr), u32(5));
    QCOMPARE(cv_hashtable_count(t), u32(5));
    QCOMPARE(cv_hashtable_clear(t), u32(5));
    QCOMPARE(cv_hashtable_count(t), u32(0));
    QCOMPARE(cv_hashtable_clear(nullptr), u32(0));
    cv_hashtable_destroy(t);
}

void tst_cv_hash::emptyIterator()
{
    cv_hashtable_t *t = cv_hashtable_new(CV_HASH_ID_GENERIC, nullptr, nullptr, 4);
    cv_hashtable_iterator_t it;
    cv_hashtable_iterator_init(&it, t);
    QCOMPARE(it.entry, nullptr);
    cv_hashtable_destroy(t);
}

void tst_cv_hash::nullIteratorIsFatal()
{
    const CvChildResult r = cvRunInChild([] {
        cv_log_set_stderr_level(CV_LOG_CRITICAL);
        cv_hashtable_iterator_t it;
        cv_hashtable_iterator_init(&it, nullptr);
    });
    QVERIFY(r.abortedBySignal());
    QVERIFY2(QRegularExpression("^\\[General:Critical\\] CV-BUG at cv_hash\\.cpp:\\d+/"
                                "cv_hashtable_iterator_init\\(\\): !table  $")
                 .match(r.errLines().value(0))
                 .hasMatch(),
             r.err.constData());
}

QTEST_APPLESS_MAIN(tst_cv_hash)
#include "tst_cv_hash.moc"
