// The points where the revisions of the item cache differ, and what they share.
#ifndef CV_CACHE_P_H
#define CV_CACHE_P_H

#include "cv_cache.h"

void _cv_cache_thread_setup(cv_cache_t *cache, cv_cache_thread_t *t, unsigned high, unsigned mid,
                            unsigned low);
// Chains count items from first into a free list ending in tail, checking each; the head.
void *_cv_cache_chain(cv_cache_t *cache, char *first, unsigned count, void *tail, unsigned where);
// A zero-filled block for count items (the revision's layout): the first item, *raw the block.
void *_cv_cache_block(cv_cache_t *cache, unsigned count, void **raw);
// A front that counts items but holds none.
[[noreturn]] void _cv_cache_no_item(void);

#endif
