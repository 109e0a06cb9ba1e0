// Doubly linked list of data pointers whose nodes come from an item cache; live nodes are
// counted per list id. A list is the pointer to its first node; the empty list is null.
#ifndef CV_LIST_H
#define CV_LIST_H

#include "cv_cache.h"
#include "cv_types.h"

enum {
    CV_LIST_ID_CVDB_API_RESOURCE = 24,
    CV_LIST_ID_STATS_NODE = 50,
    CV_LIST_ID_STATS_VALUE = 54,
    CV_LIST_ID_GENERIC = 59,
    CV_LIST_ID_CVDB_API_FILESERV = 61,
    CV_LIST_ID_COUNT = 96
};

// The marks of a node given back to the cache.
#define CV_LIST_FREED_PREV ((cv_list_t *)(uintptr_t)0xFACEB00B)

typedef struct cv_list {
    u32 id;
    u32 reserved;
    struct cv_list *next;
    struct cv_list *prev;
    void *data;
} cv_list_t;

extern cv_usage_desc_t cv_list_usage_desc;

bool cv_list_init(void);
void cv_list_exit(void);
void cv_list_thread_init(cv_cache_thread_t *t);
void cv_list_thread_exit(cv_cache_thread_t *t);

// Functions that take nodes from or give them to the cache lock the list lock; the others only
// relink nodes of a list the caller owns.
cv_list_t *cv_list_append(u32 id, cv_list_t *list, void *data);
cv_list_t *cv_list_prepend(u32 id, cv_list_t *node, void *data);
cv_list_t *cv_list_node_new(u32 id);
cv_list_t *cv_list_copy(cv_list_t *list);
void cv_list_free(cv_list_t *list);
void cv_list_free_node(cv_list_t *node);
// cv_free of every non-null data pointer, then cv_list_free.
void cv_list_free_full(cv_list_t *list);
cv_list_t *cv_list_remove(cv_list_t *list, void *data);
cv_list_t *cv_list_concat(cv_list_t *a, cv_list_t *b);
cv_list_t *cv_list_last(cv_list_t *list);
unsigned cv_list_length(const cv_list_t *list);
cv_list_t *cv_list_find(cv_list_t *list, const void *data);
cv_list_t *cv_list_reverse(cv_list_t *list);
cv_list_t *cv_list_split(cv_list_t *node);
cv_list_t *cv_list_unlink(cv_list_t *head, cv_list_t *node);
// Merge sort; a negative cmp takes the first half's element, so equal elements swap halves.
cv_list_t *cv_list_sort(cv_list_t *list, int (*cmp)(void *a, void *b, void *user), void *user);
// The live node counts per list id (CV_LIST_ID_COUNT values).
const u64 *cv_list_usage(void);

#endif
