// Allocator internals shared by the two revisions of the usage report and library exit.
#ifndef CV_MALLOC_P_H
#define CV_MALLOC_P_H

#include "cv_lock.h"
#include "cv_malloc.h"

extern cv_lock_t _cv_malloc_lock;
extern cv_malloc_usage_t _cv_malloc_usage;

// Sorts a copy of the usage table by bytes, largest first, keeping the order of first use
// among equal byte counts.
void _cv_malloc_sort_usage(cv_malloc_usage_t *usage);
// Stops the accounting and releases the usage-name copies and the name index.
void _cv_malloc_release_names(void);

#endif
