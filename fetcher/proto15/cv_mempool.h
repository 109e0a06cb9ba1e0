// Fixed-size memory pool: items of one size from an initial block and, when growable, from
// further blocks; free items are kept in a LIFO.
#ifndef CV_MEMPOOL_H
#define CV_MEMPOOL_H

#include "cv_lock.h"
#include "cv_types.h"

typedef struct cv_mempool {
    void *initmem;    // initial block as allocated
    void *lifo;       // free items, linked through their first word
    char *begin;      // range of all blocks, for the item checks
    char *end;
    u32 inititems;
    u32 growitems;
    u32 itemsize;
    u32 numitems;     // items owned
    u32 availitems;   // items free
    char name[32];
    void *growmem;    // blocks added by growth, chained through their first word
} cv_mempool_t;

typedef struct cv_mempool_locked {
    cv_mempool_t pool;
    cv_lock_t lock;
} cv_mempool_locked_t;

void cv_mempool_init(cv_mempool_t *mempool, const char *name, unsigned inititems,
                     unsigned growitems, size_t itemsize);
// Null when a pool without growitems is out of items.
void *cv_mempool_get(cv_mempool_t *mempool);
void *cv_mempool_get0(cv_mempool_t *mempool);
void cv_mempool_put(cv_mempool_t *mempool, void *item);
void _cv_mempool_check(cv_mempool_t *mempool, const void *item, unsigned where);
unsigned cv_mempool_used(cv_mempool_t *mempool);
// Only for pools without growitems: every initial item is free again.
void cv_mempool_reset(cv_mempool_t *mempool);
// Fatal while items are out.
void cv_mempool_deinit(cv_mempool_t *mempool);

void cv_mempool_locked_init(cv_mempool_locked_t *mempool, const char *name, unsigned inititems,
                            unsigned growitems, size_t itemsize);
void *cv_mempool_locked_get(cv_mempool_locked_t *mempool);
void *cv_mempool_locked_get0(cv_mempool_locked_t *mempool);
void cv_mempool_locked_put(cv_mempool_locked_t *mempool, void *item);
unsigned cv_mempool_locked_used(cv_mempool_locked_t *mempool);
void cv_mempool_locked_reset(cv_mempool_locked_t *mempool);
void cv_mempool_locked_deinit(cv_mempool_locked_t *mempool);

#endif
