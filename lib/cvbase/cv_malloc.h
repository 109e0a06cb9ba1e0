// The accounting allocator of the cv_ library. Every block carries a header and a guard byte;
// live blocks and bytes are counted per usage name (by convention the allocated type's name).
#ifndef CV_MALLOC_H
#define CV_MALLOC_H

#include "cv_types.h"

enum {
    CV_MALLOC_HEADER_SIZE = 16,
    // Header, guard byte: what each block costs on top of the caller's size.
    CV_MALLOC_OVERHEAD = 17,
    CV_MALLOC_MAX_NAMES = 4096,
    CV_MALLOC_MAGIC_LIVE = 0xEA32,
    CV_MALLOC_MAGIC_FREED = 0xDEAD,
    CV_MALLOC_GUARD = '<'
};

typedef struct cv_malloc_usage_entry {
    char *name;
    u64 bytes;
    u64 allocations;
    u64 current;
} cv_malloc_usage_entry_t;

typedef struct cv_malloc_usage {
    u32 count;
    cv_malloc_usage_entry_t names[CV_MALLOC_MAX_NAMES];
} cv_malloc_usage_t;

bool cv_malloc_init(void);
// Fatal when the system has no memory; null only while the test hook makes it fail.
void *cv_malloc(const char *name, size_t size);
void *cv_malloc0(const char *name, size_t size);
void *cv_memdup(const char *name, const void *src, size_t size);
// Detects second frees, foreign pointers and overwritten guards (soft reports).
void cv_free(void *p);
void cv_malloc_report(void);
// Copies the usage table into dst and sorts the copy by bytes, largest first.
void cv_malloc_usage_snapshot(cv_malloc_usage_t *dst);
// The live blocks and bytes of one usage name (0 when the name is unknown).
bool cv_malloc_usage_of(const char *name, u64 *current, u64 *bytes);

// Test hook: the nth allocation from now (1 = the next one) returns null and takes nothing;
// 0 disarms. cv_malloc_test_fail_fired tells whether the armed failure has happened.
void cv_malloc_test_fail_nth(unsigned n);
bool cv_malloc_test_fail_fired(void);

#endif
