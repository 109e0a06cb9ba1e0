// The base library's item blocks (64-byte aligned), set-up, messages and fatal range check.
#include "cv_cache.h"
#include "cv_cache_p.h"

#include "cv_bug.h"
#include "cv_log.h"
#include "cv_malloc.h"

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
    _cv_cache_begin(cache, name, numitems, itemsize, usage);
    bool ok = itemsize >= 4;
    if (!ok)
        CV_LOG(CV_LOG_MEMORY, CV_LOG_ERROR, "CACHE '%s': itemsize is too small", cache->name);
    else
        CV_LOG(CV_LOG_MEMORY, CV_LOG_NOTICE, "CACHE '%s': init: numitems: %u, itemsize: %u",
               cache->name, numitems, itemsize);
    if (ok && numitems > 0)
        ok = _cv_cache_fill(cache);
    cv_lock_unlock(&cache->lock);
    return ok;
}

void _cv_cache_thread_setup(cv_cache_t *cache, cv_cache_thread_t *t, unsigned high, unsigned mid,
                            unsigned low)
{
    CV_LOG(CV_LOG_MEMORY, CV_LOG_INFO,
           "CACHE '%s': thread init: highwater: %u, midwater: %u, lowwater: %u, pool-avail: %u",
           cache->name, high, mid, low, cache->available);
    _cv_cache_front(cache, t, high, mid, low);
}

void _cv_cache_corrupt(cv_cache_t *cache, const void *p, unsigned where)
{
    CV_LOG(CV_LOG_MEMORY, CV_LOG_CRITICAL, "CACHE '%s': cache corruption, %p < %p < %p (%u/%p)",
           cache->name, (void *)cache->begin, p, (void *)cache->end, where, cache->aligned);
    _cv_bug(__FILE__, __LINE__, "cv_cache_check", nullptr);
}

void *_cv_cache_block(cv_cache_t *cache, unsigned count, void **raw)
{
    return cv_cache_alloc_items(cache->usage, count, cache->itemsize, raw);
}

void _cv_cache_no_item(void)
{
    _cv_bug(__FILE__, __LINE__, "cv_cache_get", nullptr);
}
