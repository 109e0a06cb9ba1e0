// Tallyscope's front set-up: the free list and count are left as the caller zero-filled them.
#include "cv_cache.h"
#include "cv_cache_p.h"

void cv_cache_thread_init(cv_cache_t *cache, cv_cache_thread_t *t, unsigned high, unsigned mid,
                          unsigned low)
{
    _cv_cache_thread_setup(cache, t, high, mid, low);
}
