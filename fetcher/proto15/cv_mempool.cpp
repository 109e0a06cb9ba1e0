#include "cv_mempool.h"

#include "cv_bug.h"
#include "cv_log.h"
#include "cv_malloc.h"
#include "cv_string.h"

#include <stdio.h>
#include <string.h>

namespace {

const uintptr_t lifo_deinit_mark = 0xDEAD;

void *&link_of(void *item)
{
    return *static_cast<void **>(item);
}

// Allocates count items 64-byte aligned behind one pointer-sized link; returns the items.
char *alloc_block(cv_mempool_t *mempool, unsigned count, void **raw)
{
    char usage[64];
    snprintf(usage, sizeof usage, "MEMPOOL: %s", mempool->name);
    char *block = static_cast<char *>(cv_malloc(usage, (size_t)count * mempool->itemsize + 63 + 64));
    *raw = block;
    if (!block)
        return nullptr;
    return reinterpret_cast<char *>(((uintptr_t)block + 64 + 63) & ~(uintptr_t)63);
}

void chain(cv_mempool_t *mempool, char *items, unsigned count)
{
    for (unsigned i = count; i-- > 0;) {
        void *item = items + (size_t)i * mempool->itemsize;
        link_of(item) = mempool->lifo;
        mempool->lifo = item;
    }
}

void widen(cv_mempool_t *mempool, char *items, unsigned count)
{
    char *end = items + (size_t)(count - 1) * mempool->itemsize;
    if (!mempool->begin || items < mempool->begin)
        mempool->begin = items;
    if (end > mempool->end)
        mempool->end = end;
}

bool grow(cv_mempool_t *mempool)
{
    void *raw;
    char *items = alloc_block(mempool, mempool->growitems, &raw);
    if (!items)
        return false;
    link_of(raw) = mempool->growmem;
    mempool->growmem = raw;
    widen(mempool, items, mempool->growitems);
    chain(mempool, items, mempool->growitems);
    mempool->numitems += mempool->growitems;
    mempool->availitems += mempool->growitems;
    return true;
}

} // namespace

void cv_mempool_init(cv_mempool_t *mempool, const char *name, unsigned inititems,
                     unsigned growitems, size_t itemsize)
{
    CV_BUG_ON(inititems == 0 && growitems == 0);
    CV_BUG_ON(itemsize < sizeof (cv_pointer_t));
    CV_LOG(CV_LOG_MEMORY, CV_LOG_NOTICE, "MEMPOOL '%s': init: inititems: %u, growitems: %u itemsize: %zu",
           name, inititems, growitems, itemsize);
    memset(mempool, 0, sizeof *mempool);
    cv_strlcpy(mempool->name, name, sizeof mempool->name);
    mempool->inititems = inititems;
    mempool->growitems = growitems;
    mempool->itemsize = (u32)itemsize;
    if (inititems == 0)
        return;
    char *items = alloc_block(mempool, inititems, &mempool->initmem);
    if (!items)
        return;
    widen(mempool, items, inititems);
    chain(mempool, items, inititems);
    mempool->numitems = mempool->availitems = inititems;
}

void _cv_mempool_check(cv_mempool_t *mempool, const void *item, unsigned where)
{
    CV_BUG_ON(item < mempool->begin, "%p < %p Where=%u", item, (void *)mempool->begin, where);
    CV_BUG_ON(item > mempool->end, "%p > %p Where=%u", item, (void *)mempool->end, where);
}

void *cv_mempool_get(cv_mempool_t *mempool)
{
    if (!mempool->lifo) {
        if (!mempool->growitems) {
            CV_LOG(CV_LOG_MEMORY, CV_LOG_DEBUG,
                   "MEMPOOL '%s': WARNING: Out of items in non-growable mempool!", mempool->name);
            return nullptr;
        }
        if (!grow(mempool))
            return nullptr;
    }
    CV_BUG_ON(mempool->lifo == ((void *)0), "mempool must have items available here");
    void *item = mempool->lifo;
    _cv_mempool_check(mempool, item, 11);
    if (link_of(item))
        _cv_mempool_check(mempool, link_of(item), 12);
    mempool->lifo = link_of(item);
    mempool->availitems--;
    return item;
}

void *cv_mempool_get0(cv_mempool_t *mempool)
{
    void *item = cv_mempool_get(mempool);
    if (item)
        memset(item, 0, mempool->itemsize);
    return item;
}

void cv_mempool_put(cv_mempool_t *mempool, void *item)
{
    CV_BUG_ON(item == ((void *)0));
    _cv_mempool_check(mempool, item, 21);
    if (mempool->lifo) {
        _cv_mempool_check(mempool, mempool->lifo, 22);
        if (link_of(mempool->lifo))
            _cv_mempool_check(mempool, link_of(mempool->lifo), 23);
    }
    link_of(item) = mempool->lifo;
    mempool->lifo = item;
    mempool->availitems++;
}

unsigned cv_mempool_used(cv_mempool_t *mempool)
{
    CV_BUG_ON(mempool->availitems > mempool->numitems);
    return mempool->numitems - mempool->availitems;
}

void cv_mempool_reset(cv_mempool_t *mempool)
{
    CV_BUG_ON(mempool->growitems, "Can't reset a growable mempool!");
    CV_BUG_ON(mempool->initmem == ((void *)0));
    mempool->lifo = nullptr;
    chain(mempool, mempool->begin, mempool->inititems);
    mempool->numitems = mempool->availitems = mempool->inititems;
}

void cv_mempool_deinit(cv_mempool_t *mempool)
{
    CV_BUG_ON(cv_mempool_used (mempool) != 0, "Not all items returned before deinit(). Still in use=%u",
              cv_mempool_used(mempool));
    cv_free(mempool->initmem);
    mempool->initmem = nullptr;
    // With every item back, the blocks added by growth can go too.
    while (mempool->growmem) {
        void *next = link_of(mempool->growmem);
        cv_free(mempool->growmem);
        mempool->growmem = next;
    }
    mempool->lifo = reinterpret_cast<void *>(lifo_deinit_mark);
}

void cv_mempool_locked_init(cv_mempool_locked_t *mempool, const char *name, unsigned inititems,
                            unsigned growitems, size_t itemsize)
{
    cv_lock_init(&mempool->lock, CV_LOCK_ID_UNCHECKED);
    cv_mempool_init(&mempool->pool, name, inititems, growitems, itemsize);
}

void *cv_mempool_locked_get(cv_mempool_locked_t *mempool)
{
    cv_lock_lock(&mempool->lock);
    void *item = cv_mempool_get(&mempool->pool);
    cv_lock_unlock(&mempool->lock);
    return item;
}

void *cv_mempool_locked_get0(cv_mempool_locked_t *mempool)
{
    cv_lock_lock(&mempool->lock);
    void *item = cv_mempool_get0(&mempool->pool);
    cv_lock_unlock(&mempool->lock);
    return item;
}

void cv_mempool_locked_put(cv_mempool_locked_t *mempool, void *item)
{
    cv_lock_lock(&mempool->lock);
    cv_mempool_put(&mempool->pool, item);
    cv_lock_unlock(&mempool->lock);
}

unsigned cv_mempool_locked_used(cv_mempool_locked_t *mempool)
{
    cv_lock_lock(&mempool->lock);
    const unsigned used = cv_mempool_used(&mempool->pool);
    cv_lock_unlock(&mempool->lock);
    return used;
}

void cv_mempool_locked_reset(cv_mempool_locked_t *mempool)
{
    cv_lock_lock(&mempool->lock);
    cv_mempool_reset(&mempool->pool);
    cv_lock_unlock(&mempool->lock);
}

void cv_mempool_locked_deinit(cv_mempool_locked_t *mempool)
{
    cv_mempool_deinit(&mempool->pool);
    cv_lock_destroy(&mempool->lock);
}
