// Pointer arrays: a tag, a slot count and the used slots; arrays of up to 16 and up to 128
// slots come from two pooled size classes, larger ones from the allocator.
#ifndef CV_PTRARRAY_H
#define CV_PTRARRAY_H

#include "cv_types.h"

enum { CV_PTRARRAY_CLASS1_SLOTS = 16, CV_PTRARRAY_CLASS2_SLOTS = 128 };

typedef struct cv_ptrarray {
    u32 tag;
    u32 size;
    u32 used;
    void *items[];
} cv_ptrarray_t;

bool cv_ptrarray_init(void);
void cv_ptrarray_exit(void);
// Slots currently handed out by the pool of a size class (1 or 2).
unsigned cv_ptrarray_pool_used(unsigned size_class);

// Null only when the allocator's test hook refuses.
cv_ptrarray_t *_cv_ptrarray_alloc(unsigned size, u32 tag);
void _cv_ptrarray_release(cv_ptrarray_t *array);
// A new array with the tag and the used items; the old one is kept.
cv_ptrarray_t *_cv_ptrarray_resize(cv_ptrarray_t *array, unsigned size);
cv_ptrarray_t *cv_ptrarray_dup(cv_ptrarray_t *array);
// The same array when it has the slots, else a bigger copy (the old one released).
cv_ptrarray_t *cv_ptrarray_grow(cv_ptrarray_t *array, unsigned size);
// used := n, and a copy sized n (the old one released).
cv_ptrarray_t *cv_ptrarray_truncate(cv_ptrarray_t *array, unsigned n);
cv_ptrarray_t *cv_ptrarray_append_array(cv_ptrarray_t *array, const cv_ptrarray_t *other);
unsigned cv_ptrarray_compact(cv_ptrarray_t *array);
unsigned cv_ptrarray_filter(cv_ptrarray_t *array, bool (*pred)(void *item, void *user),
                            void *user);
int cv_ptrarray_foreach(cv_ptrarray_t *array, int (*fn)(void *item, void *user), void *user);
// cmp gets the addresses of two slots, as qsort gives them.
void cv_ptrarray_sort(cv_ptrarray_t *array, int (*cmp)(const void *a, const void *b));
bool cv_ptrarray_equal(const cv_ptrarray_t *a, const cv_ptrarray_t *b);
u32 cv_ptrarray_hash(const cv_ptrarray_t *array);

#endif
