#include "cv_cache.h"
#include "cv_cache_p.h"

#include "cv_bug.h"
#include "cv_log.h"
#include "cv_malloc.h"
#include "cv_string.h"

#include <string.h>

namespace {

void *&link_of(void *item)
{
    return *static_cast<void **>(item);
}

// Chains count items starting at first into a free list ending in tail; returns the head.
void *chain_items(cv_cache_t *cache, char *first, unsigned count, void *tail, unsigned where)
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

} // namespace

void *cv_cache_alloc_items(const char *usage, unsigned count, unsigned size, void **raw)
{
    const size_t bytes = (size_t)count * size;
    char *block = static_cast<char *>(cv_malloc(usage, bytes + 63));
    *raw = block;
    if (!block)
        return nullptr;
    char *aligned = reinterpret_cast<char *>(((uintptr_t)block + 63) & ~(uintptr_t)63);
    memset(aligned, 0, bytes);
    return aligned;
}

bool cv_cache_init(cv_cache_t *cache, const char *name, unsigned numitems, unsigned itemsize,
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
    bool ok = true;
    if (itemsize < 4) {
        CV_LOG(CV_LOG_MEMORY, CV_LOG_ERROR, "CACHE '%s': itemsize is too small", cache->name);
        ok = false;
    } else {
        CV_LOG(CV_LOG_MEMORY, CV_LOG_NOTICE, "CACHE '%s': init: numitems: %u, itemsize: %u",
               cache->name, numitems, itemsize);
    }
    if (ok && numitems > 0) {
        char *items = static_cast<char *>(
            cv_cache_alloc_items(usage, numitems + 1, itemsize, &cache->raw));
        if (!items) {
            ok = false;
        } else {
            cache->aligned = items;
            cache->begin = items;
            cache->end = items + (size_t)numitems * itemsize;
            cache->pool = chain_items(cache, items, numitems, nullptr, 8);
            cv_cache_check(cache, cache->pool, 9);
            cache->available = numitems;
        }
    }
    cv_lock_unlock(&cache->lock);
    return ok;
}

void cv_cache_destroy(cv_cache_t *cache)
{
    cv_free(cache->raw);
    cache->raw = cache->aligned = nullptr;
}

void _cv_cache_thread_setup(cv_cache_t *cache, cv_cache_thread_t *t, unsigned high, unsigned mid,
                            unsigned low)
{
    CV_LOG(CV_LOG_MEMORY, CV_LOG_INFO,
           "CACHE '%s': thread init: highwater: %u, midwater: %u, lowwater: %u, pool-avail: %u",
           cache->name, high, mid, low, cache->available);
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

void cv_cache_check(cv_cache_t *cache, const void *p, unsigned where)
{
    if (!p)
        return;
    const char *c = static_cast<const char *>(p);
    if (c < cache->begin || c > cache->end) {
        CV_LOG(CV_LOG_MEMORY, CV_LOG_CRITICAL, "CACHE '%s': cache corruption, %p < %p < %p (%u/%p)",
               cache->name, (void *)cache->begin, p, (void *)cache->end, where, cache->aligned);
        CV_BUG();
    }
}

namespace {

// Called with the cache lock held.
void grow_pool(cv_cache_t *c, unsigned count)
{
    void *raw;
    char *items = static_cast<char *>(cv_cache_alloc_items(c->usage, count + 1, c->itemsize, &raw));
    if (!items)
        return;
    char *end = items + (size_t)count * c->itemsize;
    if (!c->begin || items < c->begin)
        c->begin = items;
    if (end > c->end)
        c->end = end;
    c->pool = chain_items(c, items, count, c->pool, 4);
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
        CV_BUG();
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
