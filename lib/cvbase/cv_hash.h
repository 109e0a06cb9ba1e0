// Fixed-capacity hash tables of the cv_ library, living in one allocation: header, bucket heads
// and a pool of entries. Keys and values are opaque pointer-sized values.
#ifndef CV_HASH_H
#define CV_HASH_H

#include "cv_types.h"

enum { CV_HASH_ID_GENERIC = 0, CV_HASH_ID_COUNT = 61 };
enum { CV_HASHTABLE_MAGIC = 209999 };

typedef u32 (*cv_hash_fn_t)(const void *key);
typedef bool (*cv_hash_equal_fn_t)(const void *a, const void *b);
typedef void (*cv_hash_foreach_fn_t)(void *key, void *value, void *user);
typedef bool (*cv_hash_pred_fn_t)(void *key, void *value, void *user);

typedef struct cv_hashentry {
    struct cv_hashentry *next;
    void *key;
    void *value;
} cv_hashentry_t;

typedef struct cv_hashtable {
    u32 magic;
    u32 hash_id;
    u32 buckets;
    u32 count;
    cv_hashentry_t *free_list;
    cv_hashentry_t *pool;
    cv_hash_fn_t hash;
    cv_hash_equal_fn_t equal;
    cv_hashentry_t *heads[];
} cv_hashtable_t;

typedef struct cv_hashtable_iterator {
    cv_hashtable_t *table;
    u32 bucket;
    cv_hashentry_t *entry;
} cv_hashtable_iterator_t;

extern cv_usage_desc_t cv_hashtable_usage_desc;

// The default hash: Bob Jenkins' 96-bit mix of key + 0x9e3779b9, 0x9e3779b9, 42.
u32 cv_hash_int(u32 key);
// Takes the key as an integer (the default hash of a table with a null hash function).
u32 cv_hash_int_key(const void *key);
// h = h * 31 + c over the characters as signed bytes.
u32 cv_hash_str(const void *s);
bool cv_hash_str_equal(const void *a, const void *b);

size_t cv_hashtable_bytes(u32 n);
// The memory must be zero-filled and hold cv_hashtable_bytes(n).
void cv_hashtable_init(u32 hash_id, cv_hashtable_t *table, cv_hash_fn_t hash,
                       cv_hash_equal_fn_t equal, u32 n);
cv_hashtable_t *cv_hashtable_new(u32 hash_id, cv_hash_fn_t hash, cv_hash_equal_fn_t equal,
                                 u32 n);
void cv_hashtable_destroy(cv_hashtable_t *table);
bool cv_hashtable_insert(cv_hashtable_t *table, void *key, void *value);
// Rebuilds a full table at twice its size; *table may change. 0 when no new table can be had.
bool cv_hashtable_insert_grow(cv_hashtable_t **table, void *key, void *value);
void *cv_hashtable_lookup(cv_hashtable_t *table, const void *key);
bool cv_hashtable_find(cv_hashtable_t *table, const void *key, void **key_out,
                       void **value_out);
bool cv_hashtable_remove(cv_hashtable_t *table, const void *key, void **key_out,
                         void **value_out);
void *cv_hashtable_take(cv_hashtable_t *table, const void *key);
void cv_hashtable_foreach(cv_hashtable_t *table, cv_hash_foreach_fn_t fn, void *user);
u32 cv_hashtable_remove_if(cv_hashtable_t *table, cv_hash_pred_fn_t pred, void *user);
u32 cv_hashtable_clear(cv_hashtable_t *table);
u32 cv_hashtable_count(const cv_hashtable_t *table);
bool cv_hashtable_is_full(const cv_hashtable_t *table);
void cv_hashtable_iterator_init(cv_hashtable_iterator_t *it, cv_hashtable_t *table);
void cv_hashtable_iterator_next(cv_hashtable_iterator_t *it);
// The bucket counts of the live tables per hash id (CV_HASH_ID_COUNT values).
const u64 *cv_hashtable_usage(void);

#endif
