// The 14.0 revision's item cache, which the 13.x revisions keep: unaligned blocks of
// (items + 1) x item size under the cache's usage name, and its messages under General, the
// set-up line once the free list is built.
#include "cv_cache.h"
#include "cv_cache_p.h"

#include "cv_bug.h"
#include "cv_log.h"
#include "cv_malloc.h"

bool cv_cache_init(cv_cache_t *cache, const char *name, unsigned numitems, unsigned itemsize,
                   const char *usage)
{
    _cv_cache_begin(cache, name, numitems, itemsize, usage);
    const bool ok = itemsize >= 4;
    if (!ok) {
        CV_LOG(CV_LOG_GENERAL, CV_LOG_INFO, "Cache %s, itemsize is too small", cache->name);
    } else {
        if (numitems > 0)
            _cv_cache_fill(cache);
        CV_LOG(CV_LOG_GENERAL, CV_LOG_INFO,
               "Cache %s init, data: %p, begin: %p, end: %p, size: %u, item_size: %u",
               cache->name, cache->aligned, (void *)cache->begin, (void *)cache->end, numitems,
               itemsize);
    }
    cv_lock_unlock(&cache->lock);
    return ok;
}

void _cv_cache_thread_setup(cv_cache_t *cache, cv_cache_thread_t *t, unsigned high, unsigned mid,
                            unsigned low)
{
    CV_LOG(CV_LOG_GENERAL, CV_LOG_INFO,
           "Cache %s thread init: highwater: %u, midwater: %u, lowwater: %u, pool-avail: %u",
           cache->name, high, mid, low, cache->available);
    _cv_cache_front(cache, t, high, mid, low);
}

void _cv_cache_corrupt(cv_cache_t *cache, const void *p, unsigned where)
{
    CV_LOG(CV_LOG_GENERAL, CV_LOG_WARNING, "%s: cache corruption, %p < %p < %p (%u/%p)",
           cache->name, (void *)cache->begin, p, (void *)cache->end, where, cache->aligned);
    _cv_bug("cache", 13, "cv_cache_check", nullptr);
}

void *_cv_cache_block(cv_cache_t *cache, unsigned count, void **raw)
{
    void *block = cv_malloc0(cache->usage, (size_t)count * cache->itemsize);
    *raw = block;
    return block;
}

void _cv_cache_no_item(void)
{
    _cv_bug("cache", 191, "cv_cache_get", nullptr);
}
