// Allocator internals shared by the revisions of the allocator, its usage report and library exit.
#ifndef CV_MALLOC_P_H
#define CV_MALLOC_P_H

#include "cv_lock.h"
#include "cv_malloc.h"

extern cv_lock_t _cv_malloc_lock;
extern cv_malloc_usage_t _cv_malloc_usage;

// Sorts a copy of the usage table by bytes, largest first, keeping the order of first use
// among equal byte counts.
void _cv_malloc_sort_usage(cv_malloc_usage_t *usage);
// The blocks an allocator holds, by the address of their header; called with the allocator's lock
// held. Adding fails only when the set cannot grow.
bool _cv_malloc_registry_add(const void *block);
bool _cv_malloc_registry_has(const void *block);
void _cv_malloc_registry_remove(const void *block);
// Stops the accounting and releases the usage-name copies and the name index.
void _cv_malloc_release_names(void);

#endif
