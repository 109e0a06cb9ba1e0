// The fetcher's front set-up: the front is cleared first, so a caller's stale front is harmless.
#include "cv_cache.h"
#include "cv_cache_p.h"

#include <string.h>

void cv_cache_thread_init(cv_cache_t *cache, cv_cache_thread_t *t, unsigned high, unsigned mid,
                          unsigned low)
{
    memset(t, 0, sizeof *t);
    _cv_cache_thread_setup(cache, t, high, mid, low);
}
