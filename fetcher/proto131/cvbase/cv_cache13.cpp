// The 13.x revisions' item cache: unaligned blocks of (items + 1) x item size under the cache's
// usage name, and its messages under General, the set-up line once the free list is built.
#include "cv_cache.h"
#include "cv_cache_p.h"

#include "cv_bug.h"
#include "cv_log.h"
#include "cv_malloc.h"
#include "cv_string.h"

// The whole set-up runs while the cache's own lock is held, under the unchecked lock id.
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
    // An item size below 4 fails with nothing allocated and no set-up line; the pool stays null
    // and available stays 0.
    bool ok = itemsize >= 4;
    if (!ok) {
        CV_LOG(CV_LOG_GENERAL, CV_LOG_INFO, "Cache %s, itemsize is too small", cache->name);
    } else if (numitems > 0) {
        // Allocates one item more than asked, zeroed: 100 items of 16 bytes take 1616 bytes. end
        // marks the end of the first numitems items.
        char *items = static_cast<char *>(_cv_cache_block(cache, numitems + 1, &cache->raw));
        cache->aligned = items;
        cache->begin = items;
        cache->end = items + (size_t)numitems * itemsize;
        cache->pool = _cv_cache_chain(cache, items, numitems, nullptr, 8);
        // Checks that the new free list's head lies inside the items.
        cv_cache_check(cache, cache->pool, 9);
        cache->available = numitems;
    }
    if (ok)
        CV_LOG(CV_LOG_GENERAL, CV_LOG_INFO,
               "Cache %s init, data: %p, begin: %p, end: %p, size: %u, item_size: %u",
               cache->name, cache->aligned, (void *)cache->begin, (void *)cache->end, numitems,
               itemsize);
    cv_lock_unlock(&cache->lock);
    return ok;
}

void cv_cache_destroy(cv_cache_t *cache)
{
    // Only the block is released; pool, begin and end still hold their old values.
    cv_free(cache->raw);
    cache->raw = cache->aligned = nullptr;
}

void _cv_cache_thread_setup(cv_cache_t *cache, cv_cache_thread_t *t, unsigned high, unsigned mid,
                            unsigned low)
{
    CV_LOG(CV_LOG_GENERAL, CV_LOG_INFO,
           "Cache %s thread init: highwater: %u, midwater: %u, lowwater: %u, pool-avail: %u",
           cache->name, high, mid, low, cache->available);
    t->high = high;
    t->mid = mid;
    t->low = low;
    t->cache = cache;
    // A snapshot of the free count at set-up time, not kept up to date afterwards.
    t->pool_avail = cache->available;
}

void cv_cache_check(cv_cache_t *cache, const void *p, unsigned where)
{
    if (!p)
        return;
    const char *c = static_cast<const char *>(p);
    // end itself passes the check; only addresses beyond it, or before begin, count as corruption.
    if (c < cache->begin || c > cache->end) {
        CV_LOG(CV_LOG_GENERAL, CV_LOG_WARNING, "%s: cache corruption, %p < %p < %p (%u/%p)",
               cache->name, (void *)cache->begin, p, (void *)cache->end, where, cache->aligned);
        _cv_bug("cache", 13, "cv_cache_check", nullptr);
    }
}

void *_cv_cache_block(cv_cache_t *cache, unsigned count, void **raw)
{
    // Allocated under the cache's usage name through the name overload, so the block arrives
    // zeroed.
    void *block = cv_malloc0(cache->usage, (size_t)count * cache->itemsize);
    *raw = block;
    return block;
}

void _cv_cache_no_item(void)
{
    _cv_bug("cache", 191, "cv_cache_get", nullptr);
}
