// The 13.0 revision's allocator: blocks accounted under a numeric usage id (0 to 209) with an
// 8-byte header and a guard byte, checked on every free; any complaint ends the program.
#ifndef CV_MALLOC130_H
#define CV_MALLOC130_H

#include "cv_cache.h"
#include "cv_malloc.h"
#include "cv_types.h"

// Usage ids of the library's own allocations; every id up to 209 has a name in the report.
typedef enum cv_malloc_id {
    CV_MALLOC_ID_FIFO = 0,
    CV_MALLOC_ID_OTHER = 1,
    CV_MALLOC_ID_LIST = 2,
    CV_MALLOC_ID_RINGBUF = 3,
    CV_MALLOC_ID_MESSAGE = 4,
    CV_MALLOC_ID_HASH = 5,
    CV_MALLOC_ID_STRING = 8,
    CV_MALLOC_ID_CVDB_MSG = 77,
    CV_MALLOC_ID_CVDB_HANDLE = 78,
    CV_MALLOC_ID_CVDB_RESOURCE = 79,
    CV_MALLOC_ID_STATISTICS = 80,
    CV_MALLOC_ID_RINGBUF_CHUNK = 176,
    CV_MALLOC_ID_COUNT = 210
} cv_malloc_id_t;

enum {
    CV_MALLOC130_HEADER_SIZE = 8,
    // Header and guard byte: what each block costs on top of the caller's size.
    CV_MALLOC130_OVERHEAD = 9
};

void *cv_malloc(cv_malloc_id_t id, size_t size);
void *cv_malloc0(cv_malloc_id_t id, size_t size);
void *cv_memdup(cv_malloc_id_t id, const void *src, size_t size);
char *cv_strdup(cv_malloc_id_t id, const char *s);
bool cv_cache_init(cv_cache_t *cache, const char *name, unsigned numitems, unsigned itemsize,
                   cv_malloc_id_t id);

// The id that the library's allocations under a usage name count under: the id of that name in
// the table, of a known alias, statistics readers together, anything else CV_MALLOC_ID_OTHER.
cv_malloc_id_t cv_malloc_id_of(const char *usage);
const char *cv_malloc_id_name(cv_malloc_id_t id);
// Bytes in use (each block with its 9 bytes), live blocks and allocations made since start.
void cv_malloc_id_usage(cv_malloc_id_t id, u64 *bytes, u64 *live, u64 *allocations);

#endif
