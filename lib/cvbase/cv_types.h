// Fixed-width integer names and small shared types of the cv_ library.
#ifndef CV_TYPES_H
#define CV_TYPES_H

#include <stddef.h>
#include <stdint.h>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t s8;
typedef int16_t s16;
typedef int32_t s32;
typedef int64_t s64;

typedef void *cv_pointer_t;

// Describes a table of per-id usage counts (list nodes, hash buckets) for a usage dump.
typedef struct cv_usage_desc {
    const char *title;
    u32 rows;
    u32 value;
    const char *const *row_names;
} cv_usage_desc_t;

#endif
