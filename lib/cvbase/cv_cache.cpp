// The base library's item blocks (64-byte aligned), set-up, messages and range check.
#include "cv_cache.h"
#include "cv_cache_p.h"

#include "cv_bug.h"
#include "cv_log.h"
#include "cv_malloc.h"
#include "cv_string.h"

#include <string.h>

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
            cache->pool = _cv_cache_chain(cache, items, numitems, nullptr, 8);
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

void *_cv_cache_block(cv_cache_t *cache, unsigned count, void **raw)
{
    return cv_cache_alloc_items(cache->usage, count, cache->itemsize, raw);
}

void _cv_cache_no_item(void)
{
    _cv_bug(__FILE__, __LINE__, "cv_cache_get", nullptr);
}
