// The free lists of the item cache: fronts taking and returning items in batches, the pool
// growing block by block when a cache has no fixed size, and the range check of every item.
#include "cv_cache.h"
#include "cv_cache_p.h"

#include "cv_bug.h"
#include "cv_lock.h"
#include "cv_malloc.h"
#include "cv_string.h"

namespace {

void *&link_of(void *item)
{
    return *static_cast<void **>(item);
}

} // namespace

void cv_cache_check(cv_cache_t *cache, const void *p, unsigned where)
{
    if (!p)
        return;
    const char *c = static_cast<const char *>(p);
    if (c < cache->begin || c > cache->end)
        _cv_cache_corrupt(cache, p, where);
}

void *_cv_cache_chain(cv_cache_t *cache, char *first, unsigned count, void *tail, unsigned where)
{
    void *head = tail;
    for (unsigned i = count; i-- > 0;) {
        void *item = first + (size_t)i * cache->itemsize;
        cv_cache_check(cache, item, where);
        link_of(item) = head;
        head = item;
    }
    return head;
}

void _cv_cache_begin(cv_cache_t *cache, const char *name, unsigned numitems, unsigned itemsize,
                     const char *usage)
{
    cv_lock_init(&cache->lock, CV_LOCK_ID_UNCHECKED);
    cv_lock_lock(&cache->lock);
    cache->pool = nullptr;
    cache->available = 0;
    cache->items = numitems;
    cache->itemsize = itemsize;
    cache->raw = cache->aligned = nullptr;
    cache->begin = cache->end = nullptr;
    cv_strlcpy(cache->name, name, sizeof cache->name);
    cache->usage = usage;
}

bool _cv_cache_fill(cv_cache_t *cache)
{
    char *items = static_cast<char *>(_cv_cache_block(cache, cache->items + 1, &cache->raw));
    if (!items)
        return false;
    cache->aligned = items;
    cache->begin = items;
    cache->end = items + (size_t)cache->items * cache->itemsize;
    cache->pool = _cv_cache_chain(cache, items, cache->items, nullptr, 8);
    cv_cache_check(cache, cache->pool, 9);
    cache->available = cache->items;
    return true;
}

void cv_cache_destroy(cv_cache_t *cache)
{
    cv_free(cache->raw);
    cache->raw = cache->aligned = nullptr;
}

void _cv_cache_front(cv_cache_t *cache, cv_cache_thread_t *t, unsigned high, unsigned mid,
                     unsigned low)
{
    t->high = high;
    t->mid = mid;
    t->low = low;
    t->cache = cache;
    t->pool_avail = cache->available;
}

void cv_cache_thread_exit(cv_cache_t *cache, cv_cache_thread_t *t)
{
    cv_lock_lock(&cache->lock);
    unsigned moved = 0;
    while (t->free) {
        void *item = t->free;
        t->free = link_of(item);
        link_of(item) = cache->pool;
        cache->pool = item;
        moved++;
    }
    cache->available += moved;
    cv_lock_unlock(&cache->lock);
}

namespace {

// Called with the cache lock held.
void grow_pool(cv_cache_t *c, unsigned count)
{
    void *raw;
    char *items = static_cast<char *>(_cv_cache_block(c, count + 1, &raw));
    if (!items)
        return;
    char *end = items + (size_t)count * c->itemsize;
    if (!c->begin || items < c->begin)
        c->begin = items;
    if (end > c->end)
        c->end = end;
    c->pool = _cv_cache_chain(c, items, count, c->pool, 4);
    c->available += count;
}

} // namespace

void *cv_cache_get(cv_cache_thread_t *t)
{
    cv_cache_t *c = t->cache;
    if (t->count <= t->low) {
        cv_lock_lock(&c->lock);
        if (!c->pool && c->items == 0)
            grow_pool(c, t->mid);
        unsigned moved = 0;
        while (moved < t->mid && c->pool) {
            void *item = c->pool;
            cv_cache_check(c, item, 4);
            cv_cache_check(c, link_of(item), 5);
            c->pool = link_of(item);
            link_of(item) = t->free;
            t->free = item;
            moved++;
        }
        c->available -= moved;
        t->count += moved;
        t->pool_avail = c->available;
        cv_lock_unlock(&c->lock);
    }
    if (t->count == 0)
        return nullptr;
    void *item = t->free;
    if (!item)
        _cv_cache_no_item();
    cv_cache_check(c, item, 6);
    cv_cache_check(c, link_of(item), 7);
    t->free = link_of(item);
    t->count--;
    return item;
}

void cv_cache_put(cv_cache_thread_t *t, void *item)
{
    cv_cache_t *c = t->cache;
    cv_cache_check(c, item, 1);
    cv_cache_check(c, t->free, 2);
    if (t->free)
        cv_cache_check(c, link_of(t->free), 3);
    link_of(item) = t->free;
    t->free = item;
    t->count++;
    if (t->count < t->high)
        return;
    cv_lock_lock(&c->lock);
    unsigned moved = 0;
    while (t->count > t->mid) {
        void *back = t->free;
        if (!back)
            CV_BUG();
        t->free = link_of(back);
        link_of(back) = c->pool;
        c->pool = back;
        t->count--;
        moved++;
    }
    c->available += moved;
    t->pool_avail = c->available;
    cv_lock_unlock(&c->lock);
}
