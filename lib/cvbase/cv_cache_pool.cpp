// The free lists of the item cache: fronts taking and returning items in batches, and the
// pool growing block by block when a cache has no fixed size.
#include "cv_cache.h"
#include "cv_cache_p.h"

#include "cv_bug.h"
#include "cv_lock.h"

namespace {

void *&link_of(void *item)
{
    return *static_cast<void **>(item);
}

} // namespace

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
