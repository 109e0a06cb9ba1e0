// Item cache: fixed-size items from 64-byte aligned blocks, handed out through per-thread
// fronts with water marks so that most gets and puts touch neither a lock nor the allocator.
#ifndef CV_CACHE_H
#define CV_CACHE_H

#include "cv_lock.h"
#include "cv_types.h"

typedef struct cv_cache {
    cv_lock_t lock;
    void *pool;       // free items, chained through their first word
    u32 available;    // items in the pool
    u32 items;        // items given at init; 0: the cache grows on demand
    u32 itemsize;
    void *raw;        // initial block as allocated
    void *aligned;    // initial block, aligned
    char *begin;      // lowest and highest address of all blocks, for the range check
    char *end;
    char name[32];
    const char *usage;
} cv_cache_t;

// A front, owned by its caller and used by one thread (or under the caller's lock).
typedef struct cv_cache_thread {
    void *free;
    u32 pool_avail;   // pool count seen at the last refill or return
    u32 count;        // items in the front
    u32 high;
    u32 mid;
    u32 low;
    cv_cache_t *cache;
} cv_cache_thread_t;

bool cv_cache_init(cv_cache_t *cache, const char *name, unsigned numitems, unsigned itemsize,
                   const char *usage);
// Allocates count * size + 63 bytes; returns the first 64-byte aligned address, zeroed.
void *cv_cache_alloc_items(const char *usage, unsigned count, unsigned size, void **raw);
void cv_cache_destroy(cv_cache_t *cache);
void cv_cache_thread_init(cv_cache_t *cache, cv_cache_thread_t *t, unsigned high, unsigned mid,
                          unsigned low);
void cv_cache_thread_exit(cv_cache_t *cache, cv_cache_thread_t *t);
// Null when a fixed-size cache is exhausted. The item's content is not cleared.
void *cv_cache_get(cv_cache_thread_t *t);
void cv_cache_put(cv_cache_thread_t *t, void *item);
// Fatal when p lies outside the cache's blocks; where names the check.
void cv_cache_check(cv_cache_t *cache, const void *p, unsigned where);

#endif
