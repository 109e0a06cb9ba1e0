// Lists: node counting per id, linking, copying, removal and the merge sort.
#include "cv_init.h"
#include "cv_list.h"
#include "cv_malloc.h"

#include <QtTest>

namespace {

int values[8] = {0, 1, 2, 3, 4, 5, 6, 7};

cv_list_t *listOf(std::initializer_list<int> idx)
{
    cv_list_t *l = nullptr;
    for (int i : idx)
        l = cv_list_append(CV_LIST_ID_GENERIC, l, &values[i]);
    return l;
}

QList<int> contents(const cv_list_t *l)
{
    QList<int> out;
    const cv_list_t *prev = nullptr;
    for (; l; prev = l, l = l->next) {
        if (l->prev != prev)
            return {-1};
        out << *static_cast<int *>(l->data);
    }
    return out;
}

int ascending(void *a, void *b, void *)
{
    return *static_cast<int *>(a) - *static_cast<int *>(b);
}

int allEqual(void *, void *, void *)
{
    return 0;
}

} // namespace

class tst_cv_list : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(cv_init(0)); }
    void countsPerId();
    void prependInTheMiddle();
    void copyConcatReverse();
    void removeAndFind();
    void splitAndUnlink();
    void sort_data();
    void sort();
    void sortEqualSwaps();
    void freeFull();
    void separateFront();
};

void tst_cv_list::countsPerId()
{
    const u64 before = cv_list_usage()[CV_LIST_ID_GENERIC];
    cv_list_t *l = listOf({1, 2, 3});
    QCOMPARE(cv_list_usage()[CV_LIST_ID_GENERIC], before + 3);
    QCOMPARE(cv_list_length(l), 3u);
    cv_list_t *second = l->next;
    cv_list_free(l);
    QCOMPARE(cv_list_usage()[CV_LIST_ID_GENERIC], before);
    // The first word of a freed node holds the cache's free-list link; prev keeps the mark.
    QCOMPARE(second->prev, CV_LIST_FREED_PREV);
    QVERIFY(cv_list_usage_desc.row_names != nullptr);
    QCOMPARE(QByteArray(cv_list_usage_desc.row_names[CV_LIST_ID_GENERIC]), QByteArray("Generic"));
}

void tst_cv_list::prependInTheMiddle()
{
    cv_list_t *l = listOf({1, 2, 3});
    cv_list_t *fresh = cv_list_prepend(CV_LIST_ID_GENERIC, l->next, &values[7]);
    QCOMPARE(fresh->data, (void *)&values[7]);
    QCOMPARE(contents(l), (QList<int>{1, 7, 2, 3}));
    cv_list_t *head = cv_list_prepend(CV_LIST_ID_GENERIC, l, &values[0]);
    QCOMPARE(contents(head), (QList<int>{0, 1, 7, 2, 3}));
    cv_list_t *lone = cv_list_prepend(CV_LIST_ID_GENERIC, nullptr, &values[5]);
    QCOMPARE(contents(lone), QList<int>{5});
    cv_list_free(head);
    cv_list_free(lone);
}

void tst_cv_list::copyConcatReverse()
{
    cv_list_t *a = listOf({1, 2});
    cv_list_t *copy = cv_list_copy(a);
    QCOMPARE(contents(copy), (QList<int>{1, 2}));
    QVERIFY(copy != a);
    cv_list_t *b = listOf({3});
    cv_list_t *ab = cv_list_concat(a, b);
    QCOMPARE(contents(ab), (QList<int>{1, 2, 3}));
    QCOMPARE(cv_list_concat(nullptr, copy), copy);
    ab = cv_list_reverse(ab);
    QCOMPARE(contents(ab), (QList<int>{3, 2, 1}));
    QCOMPARE(*static_cast<int *>(cv_list_last(ab)->data), 1);
    cv_list_free(ab);
    cv_list_free(copy);
    QCOMPARE(cv_list_copy(nullptr), nullptr);
}

void tst_cv_list::removeAndFind()
{
    cv_list_t *l = listOf({1, 2, 3});
    int other = 9;
    QCOMPARE(cv_list_remove(l, &other), l);
    QCOMPARE(cv_list_find(l, &values[2]), l->next);
    l = cv_list_remove(l, &values[1]);
    QCOMPARE(contents(l), (QList<int>{2, 3}));
    l = cv_list_remove(l, &values[3]);
    QCOMPARE(contents(l), QList<int>{2});
    cv_list_free(l);
}

void tst_cv_list::splitAndUnlink()
{
    cv_list_t *l = listOf({1, 2, 3, 4});
    cv_list_t *tail = cv_list_split(l->next->next);
    QCOMPARE(contents(l), (QList<int>{1, 2}));
    QCOMPARE(contents(tail), (QList<int>{3, 4}));
    cv_list_t *node = l;
    l = cv_list_unlink(l, node);
    QCOMPARE(contents(l), QList<int>{2});
    cv_list_free_node(node);
    cv_list_free(l);
    cv_list_free(tail);
}

void tst_cv_list::sort_data()
{
    QTest::addColumn<QList<int>>("input");
    QTest::addColumn<QList<int>>("sorted");
    QTest::newRow("[3, 1, 2]") << QList<int>{3, 1, 2} << QList<int>{1, 2, 3};
    QTest::newRow("[]") << QList<int>{} << QList<int>{};
    QTest::newRow("[4]") << QList<int>{4} << QList<int>{4};
    QTest::newRow("[7, 6, 5, 4, 3, 2, 1]") << QList<int>{7, 6, 5, 4, 3, 2, 1}
                                           << QList<int>{1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("[2, 5, 1, 5, 0]") << QList<int>{2, 5, 1, 5, 0} << QList<int>{0, 1, 2, 5, 5};
}

void tst_cv_list::sort()
{
    QFETCH(QList<int>, input);
    QFETCH(QList<int>, sorted);
    cv_list_t *l = nullptr;
    for (int v : input)
        l = cv_list_append(CV_LIST_ID_GENERIC, l, &values[v]);
    l = cv_list_sort(l, ascending, nullptr);
    QCOMPARE(contents(l), sorted);
    if (l)
        QCOMPARE(l->prev, nullptr);
    cv_list_free(l);
}

void tst_cv_list::sortEqualSwaps()
{
    int first = 1, second = 1;
    cv_list_t *l = cv_list_append(CV_LIST_ID_GENERIC, nullptr, &first);
    l = cv_list_append(CV_LIST_ID_GENERIC, l, &second);
    l = cv_list_sort(l, allEqual, nullptr);
    QCOMPARE(l->data, (void *)&second);
    QCOMPARE(l->next->data, (void *)&first);
    cv_list_free(l);
}

void tst_cv_list::freeFull()
{
    u64 before = 0;
    cv_malloc_usage_of("tst-item", &before, nullptr);
    cv_list_t *l = cv_list_append(CV_LIST_ID_GENERIC, nullptr, cv_malloc("tst-item", 4));
    l = cv_list_append(CV_LIST_ID_GENERIC, l, nullptr);
    l = cv_list_append(CV_LIST_ID_GENERIC, l, cv_malloc("tst-item", 4));
    cv_list_free_full(l);
    u64 after = 1;
    cv_malloc_usage_of("tst-item", &after, nullptr);
    QCOMPARE(after, before);
    cv_list_free_full(nullptr);
    cv_list_t *node = cv_list_node_new(CV_LIST_ID_CVDB_API_RESOURCE);
    QCOMPARE(node->data, nullptr);
    QCOMPARE(node->reserved, u32(0));
    QCOMPARE(node->id, u32(CV_LIST_ID_CVDB_API_RESOURCE));
    cv_list_free_node(node);
}

void tst_cv_list::separateFront()
{
    cv_cache_thread_t front = {};
    cv_list_thread_init(&front);
    QCOMPARE(front.high, 100000u);
    QCOMPARE(front.mid, 50000u);
    QCOMPARE(front.low, 100u);
    cv_list_thread_exit(&front);
}

QTEST_APPLESS_MAIN(tst_cv_list)
#include "tst_cv_list.moc"
