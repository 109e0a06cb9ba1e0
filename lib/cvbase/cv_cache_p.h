// The front set-up both revisions of cv_cache_thread_init share.
#ifndef CV_CACHE_P_H
#define CV_CACHE_P_H

#include "cv_cache.h"

void _cv_cache_thread_setup(cv_cache_t *cache, cv_cache_thread_t *t, unsigned high, unsigned mid,
                            unsigned low);

#endif
