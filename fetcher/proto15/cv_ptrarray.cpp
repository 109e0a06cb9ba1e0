#include "cv_ptrarray.h"

#include "cv_bug.h"
#include "cv_hash_p.h"
#include "cv_malloc.h"
#include "cv_mempool.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

cv_mempool_locked_t class_pools[2];
bool pools_started;

size_t bytes_for(unsigned slots)
{
    return offsetof(cv_ptrarray_t, items) + (size_t)slots * sizeof(void *);
}

cv_mempool_locked_t *pool_of(unsigned slots)
{
    if (slots == CV_PTRARRAY_CLASS1_SLOTS)
        return &class_pools[0];
    if (slots == CV_PTRARRAY_CLASS2_SLOTS)
        return &class_pools[1];
    return nullptr;
}

} // namespace

bool cv_ptrarray_init(void)
{
    cv_mempool_locked_init(&class_pools[0], "cv_ptrarray_size1", 1024, 128,
                           bytes_for(CV_PTRARRAY_CLASS1_SLOTS));
    cv_mempool_locked_init(&class_pools[1], "cv_ptrarray_size2", 128, 64,
                           bytes_for(CV_PTRARRAY_CLASS2_SLOTS));
    pools_started = true;
    return true;
}

void cv_ptrarray_exit(void)
{
    if (!pools_started)
        return;
    cv_mempool_locked_deinit(&class_pools[0]);
    cv_mempool_locked_deinit(&class_pools[1]);
    pools_started = false;
}

unsigned cv_ptrarray_pool_used(unsigned size_class)
{
    if (size_class < 1 || size_class > 2)
        return 0;
    return cv_mempool_locked_used(&class_pools[size_class - 1]);
}

cv_ptrarray_t *_cv_ptrarray_alloc(unsigned size, u32 tag)
{
    cv_ptrarray_t *array;
    if (size <= CV_PTRARRAY_CLASS1_SLOTS) {
        size = CV_PTRARRAY_CLASS1_SLOTS;
        array = static_cast<cv_ptrarray_t *>(cv_mempool_locked_get0(&class_pools[0]));
    } else if (size <= CV_PTRARRAY_CLASS2_SLOTS) {
        size = CV_PTRARRAY_CLASS2_SLOTS;
        array = static_cast<cv_ptrarray_t *>(cv_mempool_locked_get0(&class_pools[1]));
    } else {
        array = static_cast<cv_ptrarray_t *>(cv_malloc0("cv_ptrarray_t", bytes_for(size)));
    }
    if (!array)
        return nullptr;
    array->tag = tag;
    array->size = size;
    array->used = 0;
    return array;
}

void _cv_ptrarray_release(cv_ptrarray_t *array)
{
    if (!array)
        return;
    cv_mempool_locked_t *pool = pool_of(array->size);
    if (pool)
        cv_mempool_locked_put(pool, array);
    else
        cv_free(array);
}

cv_ptrarray_t *_cv_ptrarray_resize(cv_ptrarray_t *array, unsigned size)
{
    cv_ptrarray_t *copy = _cv_ptrarray_alloc(size, array->tag);
    if (!copy)
        return nullptr;
    copy->used = array->used < copy->size ? array->used : copy->size;
    memcpy(copy->items, array->items, copy->used * sizeof(void *));
    return copy;
}

cv_ptrarray_t *cv_ptrarray_dup(cv_ptrarray_t *array)
{
    return _cv_ptrarray_resize(array, array->size);
}

cv_ptrarray_t *cv_ptrarray_grow(cv_ptrarray_t *ptrarray, unsigned size)
{
    CV_BUG_ON(ptrarray->used > size);
    if (ptrarray->size >= size)
        return ptrarray;
    cv_ptrarray_t *bigger = _cv_ptrarray_resize(ptrarray, size);
    if (!bigger)
        return nullptr;
    _cv_ptrarray_release(ptrarray);
    return bigger;
}

cv_ptrarray_t *cv_ptrarray_truncate(cv_ptrarray_t *ptrarray, unsigned size)
{
    CV_BUG_ON(size > ptrarray->used);
    ptrarray->used = size;
    cv_ptrarray_t *copy = _cv_ptrarray_resize(ptrarray, size);
    if (!copy)
        return nullptr;
    _cv_ptrarray_release(ptrarray);
    return copy;
}

cv_ptrarray_t *cv_ptrarray_append_array(cv_ptrarray_t *array, const cv_ptrarray_t *other)
{
    cv_ptrarray_t *grown = cv_ptrarray_grow(array, array->used + other->used);
    if (!grown)
        return nullptr;
    memcpy(grown->items + grown->used, other->items, other->used * sizeof(void *));
    grown->used += other->used;
    return grown;
}

unsigned cv_ptrarray_compact(cv_ptrarray_t *array)
{
    u32 kept = 0;
    for (u32 i = 0; i < array->used; ++i) {
        if (array->items[i])
            array->items[kept++] = array->items[i];
    }
    const unsigned removed = array->used - kept;
    array->used = kept;
    return removed;
}

unsigned cv_ptrarray_filter(cv_ptrarray_t *array, bool (*pred)(void *item, void *user), void *user)
{
    for (u32 i = 0; i < array->used; ++i) {
        if (!pred(array->items[i], user))
            array->items[i] = nullptr;
    }
    return cv_ptrarray_compact(array);
}

int cv_ptrarray_foreach(cv_ptrarray_t *array, int (*fn)(void *item, void *user), void *user)
{
    int last = 0;
    for (u32 i = 0; i < array->used; ++i)
        last = fn(array->items[i], user);
    return last;
}

void cv_ptrarray_sort(cv_ptrarray_t *array, int (*cmp)(const void *a, const void *b))
{
    if (array->used > 1)
        qsort(array->items, array->used, sizeof(void *), cmp);
}

bool cv_ptrarray_equal(const cv_ptrarray_t *a, const cv_ptrarray_t *b)
{
    if (a == b)
        return true;
    return a->used == b->used && memcmp(a->items, b->items, a->used * sizeof(void *)) == 0;
}

u32 cv_ptrarray_hash(const cv_ptrarray_t *array)
{
    return _cv_hash_lookup2(reinterpret_cast<const u8 *>(array->items),
                            (u32)(array->used * sizeof(void *)), 0x42431337);
}
