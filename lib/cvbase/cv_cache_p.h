// The points where the revisions of the item cache differ, and what they share.
#ifndef CV_CACHE_P_H
#define CV_CACHE_P_H

#include "cv_cache.h"

void _cv_cache_thread_setup(cv_cache_t *cache, cv_cache_thread_t *t, unsigned high, unsigned mid,
                            unsigned low);
// Sets up the lock and fields of a cache and leaves it locked.
void _cv_cache_begin(cv_cache_t *cache, const char *name, unsigned numitems, unsigned itemsize,
                     const char *usage);
// Takes the block of a fixed-size cache and puts its items on the free list; false without it.
bool _cv_cache_fill(cv_cache_t *cache);
// Sets a front's water marks and cache.
void _cv_cache_front(cv_cache_t *cache, cv_cache_thread_t *t, unsigned high, unsigned mid,
                     unsigned low);
// Chains count items from first into a free list ending in tail, checking each; the head.
void *_cv_cache_chain(cv_cache_t *cache, char *first, unsigned count, void *tail, unsigned where);
// A zero-filled block for count items (the revision's layout): the first item, *raw the block.
void *_cv_cache_block(cv_cache_t *cache, unsigned count, void **raw);
// Reports p, which lies outside the cache's blocks (where: the checking call's mark), in the
// revision's words as cv_cache_check's fault, and ends the program.
[[noreturn]] void _cv_cache_corrupt(cv_cache_t *cache, const void *p, unsigned where);
// A front that counts items but holds none.
[[noreturn]] void _cv_cache_no_item(void);

#endif
