// The 13.0 revision's lock use counters: one per checked lock id 0 to 31, and one for every
// locking of an unchecked lock or while checking is off, each with its name.
#ifndef CV_LOCK130_H
#define CV_LOCK130_H

#include "cv_lock.h"

enum { CV_LOCK_USAGE_SLOTS = 33, CV_LOCK_USAGE_UNCHECKED = 32 };

typedef struct cv_lock_usage {
    u64 count[CV_LOCK_USAGE_SLOTS];
    const char *name[CV_LOCK_USAGE_SLOTS];
} cv_lock_usage_t;

// Names every unnamed slot 0 to 31 "Unused lock <slot>" (a copy under usage id 8) and returns
// the counters with their names.
const cv_lock_usage_t *cv_lock_usage(void);

#endif
