#include "cv_hash.h"
#include "cv_hash_p.h"

#include "cv_bug.h"
#include "cv_malloc.h"

#include <stddef.h>
#include <string.h>

namespace {

const char *const hash_id_names[CV_HASH_ID_COUNT] = {
    "Generic",       "Sessions",      "Users",        "Hosts",        "Services",
    "Subscribers",   "Objects",       "Rules",        "Pipes",        "Tunnels",
    "Nat",           "Flows",         "Connections",  "Interfaces",   "Routes",
    "Dns",           "Dhcp",          "Radius",       "Counters",     "Statistics",
    "StatsNodes",    "StatsValues",   "Fields",       "FieldNames",   "Files",
    "Transactions",  "Notices",       "Commands",     "Replies",      "Timers",
    "Events",        "Alarms",        "Classifier",   "Protocols",    "Applications",
    "Ports",         "Addresses",     "Networks",     "Vlans",        "Macs",
    "Shaping",       "Queues",        "Priorities",   "Quotas",       "Schedules",
    "Accounts",      "Groups",        "Roles",        "Licenses",     "Configs",
    "Strings",       "Names",         "Paths",        "Resources",    "Clients",
    "Servers",       "Cluster",       "Replication",  "Backup",       "Capture",
    "Misc",
};

u64 usage_counts[CV_HASH_ID_COUNT];

u32 bucket_count(u32 n)
{
    for (unsigned p = 0; p <= 30; ++p) {
        if ((1u << p) >= n)
            return 1u << p;
    }
    return n;
}

cv_hashentry_t **bucket_of(cv_hashtable_t *table, const void *key)
{
    return &table->heads[table->hash(key) % table->buckets];
}

bool same_key(const cv_hashtable_t *table, const void *a, const void *b)
{
    return table->equal ? table->equal(a, b) : a == b;
}

// The link that points at the entry of the key, or null.
cv_hashentry_t **find_link(cv_hashtable_t *table, const void *key)
{
    for (cv_hashentry_t **link = bucket_of(table, key); *link; link = &(*link)->next) {
        if (same_key(table, (*link)->key, key))
            return link;
    }
    return nullptr;
}

void add_usage(u32 hash_id, s64 delta)
{
    if (hash_id < CV_HASH_ID_COUNT)
        __atomic_fetch_add(&usage_counts[hash_id], (u64)delta, __ATOMIC_RELAXED);
}

bool always(void *, void *, void *)
{
    return true;
}

#define JENKINS_MIX(a, b, c)                                                                 \
    do {                                                                                     \
        a -= b; a -= c; a ^= (c >> 13);                                                      \
        b -= c; b -= a; b ^= (a << 8);                                                       \
        c -= a; c -= b; c ^= (b >> 13);                                                      \
        a -= b; a -= c; a ^= (c >> 12);                                                      \
        b -= c; b -= a; b ^= (a << 16);                                                      \
        c -= a; c -= b; c ^= (b >> 5);                                                       \
        a -= b; a -= c; a ^= (c >> 3);                                                       \
        b -= c; b -= a; b ^= (a << 10);                                                      \
        c -= a; c -= b; c ^= (b >> 15);                                                      \
    } while (0)

} // namespace

cv_usage_desc_t cv_hashtable_usage_desc = {"Hash usage <D>", CV_HASH_ID_COUNT, 11, nullptr};

u32 _cv_hash_lookup2(const u8 *k, u32 length, u32 initval)
{
    u32 a = 0x9e3779b9, b = 0x9e3779b9, c = initval;
    u32 len = length;
    while (len >= 12) {
        a += k[0] + ((u32)k[1] << 8) + ((u32)k[2] << 16) + ((u32)k[3] << 24);
        b += k[4] + ((u32)k[5] << 8) + ((u32)k[6] << 16) + ((u32)k[7] << 24);
        c += k[8] + ((u32)k[9] << 8) + ((u32)k[10] << 16) + ((u32)k[11] << 24);
        JENKINS_MIX(a, b, c);
        k += 12;
        len -= 12;
    }
    c += length;
    switch (len) {
    case 11: c += (u32)k[10] << 24; [[fallthrough]];
    case 10: c += (u32)k[9] << 16; [[fallthrough]];
    case 9: c += (u32)k[8] << 8; [[fallthrough]];
    case 8: b += (u32)k[7] << 24; [[fallthrough]];
    case 7: b += (u32)k[6] << 16; [[fallthrough]];
    case 6: b += (u32)k[5] << 8; [[fallthrough]];
    case 5: b += k[4]; [[fallthrough]];
    case 4: a += (u32)k[3] << 24; [[fallthrough]];
    case 3: a += (u32)k[2] << 16; [[fallthrough]];
    case 2: a += (u32)k[1] << 8; [[fallthrough]];
    case 1: a += k[0]; break;
    default: break;
    }
    JENKINS_MIX(a, b, c);
    return c;
}

u32 cv_hash_int(u32 key)
{
    u32 a = key + 0x9e3779b9, b = 0x9e3779b9, c = 42;
    JENKINS_MIX(a, b, c);
    return c;
}

u32 cv_hash_int_key(const void *key)
{
    return cv_hash_int((u32)(uintptr_t)key);
}

u32 cv_hash_str(const void *key)
{
    const signed char *s = static_cast<const signed char *>(key);
    if (!*s)
        return 0;
    u32 h = (u32)(s32)*s++;
    for (; *s; ++s)
        h = h * 31 + (u32)(s32)*s;
    return h;
}

bool cv_hash_str_equal(const void *a, const void *b)
{
    return strcmp(static_cast<const char *>(a), static_cast<const char *>(b)) == 0;
}

size_t cv_hashtable_bytes(u32 n)
{
    const size_t b = bucket_count(n);
    return offsetof(cv_hashtable_t, heads) + b * sizeof(cv_hashentry_t *)
        + b * sizeof(cv_hashentry_t);
}

void cv_hashtable_init(u32 hash_id, cv_hashtable_t *table, cv_hash_fn_t hash,
                       cv_hash_equal_fn_t equal, u32 n)
{
    const u32 b = bucket_count(n);
    table->magic = CV_HASHTABLE_MAGIC;
    table->hash_id = hash_id;
    table->buckets = b;
    table->count = 0;
    table->hash = hash ? hash : cv_hash_int_key;
    table->equal = equal;
    table->pool = reinterpret_cast<cv_hashentry_t *>(&table->heads[b]);
    table->free_list = nullptr;
    for (u32 i = b; i-- > 0;) {
        table->pool[i].next = table->free_list;
        table->free_list = &table->pool[i];
    }
    add_usage(hash_id, b);
}

cv_hashtable_t *cv_hashtable_new(u32 hash_id, cv_hash_fn_t hash, cv_hash_equal_fn_t equal, u32 n)
{
    cv_hashtable_t *table =
        static_cast<cv_hashtable_t *>(cv_malloc0("cv_hashtable_t", cv_hashtable_bytes(n)));
    if (table)
        cv_hashtable_init(hash_id, table, hash, equal, n);
    return table;
}

void cv_hashtable_destroy(cv_hashtable_t *table)
{
    if (!table)
        return;
    table->magic = 0;
    add_usage(table->hash_id, -(s64)table->buckets);
    cv_free(table);
}

bool cv_hashtable_insert(cv_hashtable_t *table, void *key, void *value)
{
    if (!table)
        return false;
    cv_hashentry_t **link = bucket_of(table, key);
    for (; *link; link = &(*link)->next) {
        if (same_key(table, (*link)->key, key)) {
            (*link)->value = value;
            return true;
        }
    }
    cv_hashentry_t *e = table->free_list;
    if (!e)
        return false;
    table->free_list = e->next;
    e->next = nullptr;
    e->key = key;
    e->value = value;
    *link = e;
    table->count++;
    return true;
}

bool cv_hashtable_insert_grow(cv_hashtable_t **table, void *key, void *value)
{
    if (!table || !*table)
        return false;
    cv_hashtable_t *old = *table;
    if (cv_hashtable_insert(old, key, value))
        return true;
    cv_hashtable_t *grown = cv_hashtable_new(old->hash_id, old->hash, old->equal, 2 * old->count);
    if (!grown)
        return false;
    cv_hashtable_iterator_t it;
    for (cv_hashtable_iterator_init(&it, old); it.entry; cv_hashtable_iterator_next(&it))
        cv_hashtable_insert(grown, it.entry->key, it.entry->value);
    cv_hashtable_insert(grown, key, value);
    cv_hashtable_destroy(old);
    *table = grown;
    return true;
}

void *cv_hashtable_lookup(cv_hashtable_t *table, const void *key)
{
    void *value = nullptr;
    cv_hashtable_find(table, key, nullptr, &value);
    return value;
}

bool cv_hashtable_find(cv_hashtable_t *table, const void *key, void **key_out, void **value_out)
{
    cv_hashentry_t **link = table ? find_link(table, key) : nullptr;
    if (!link)
        return false;
    if (key_out)
        *key_out = (*link)->key;
    if (value_out)
        *value_out = (*link)->value;
    return true;
}

bool cv_hashtable_remove(cv_hashtable_t *table, const void *key, void **key_out, void **value_out)
{
    cv_hashentry_t **link = table ? find_link(table, key) : nullptr;
    if (!link)
        return false;
    cv_hashentry_t *e = *link;
    *link = e->next;
    if (key_out)
        *key_out = e->key;
    if (value_out)
        *value_out = e->value;
    e->next = table->free_list;
    table->free_list = e;
    table->count--;
    return true;
}

void *cv_hashtable_take(cv_hashtable_t *table, const void *key)
{
    void *value = nullptr;
    cv_hashtable_remove(table, key, nullptr, &value);
    return value;
}

void cv_hashtable_foreach(cv_hashtable_t *table, cv_hash_foreach_fn_t fn, void *user)
{
    if (!table || !fn)
        return;
    for (u32 b = 0; b < table->buckets; ++b) {
        for (cv_hashentry_t *e = table->heads[b]; e; e = e->next)
            fn(e->key, e->value, user);
    }
}

u32 cv_hashtable_remove_if(cv_hashtable_t *table, cv_hash_pred_fn_t pred, void *user)
{
    if (!table || !pred)
        return 0;
    u32 removed = 0;
    for (u32 b = 0; b < table->buckets; ++b) {
        cv_hashentry_t **link = &table->heads[b];
        while (*link) {
            cv_hashentry_t *e = *link;
            if (!pred(e->key, e->value, user)) {
                link = &e->next;
                continue;
            }
            *link = e->next;
            e->next = table->free_list;
            table->free_list = e;
            table->count--;
            removed++;
        }
    }
    return removed;
}

u32 cv_hashtable_clear(cv_hashtable_t *table)
{
    return cv_hashtable_remove_if(table, always, nullptr);
}

u32 cv_hashtable_count(const cv_hashtable_t *table)
{
    return table ? table->count : 0;
}

bool cv_hashtable_is_full(const cv_hashtable_t *table)
{
    return table && !table->free_list;
}

namespace {

void iterator_seek(cv_hashtable_iterator_t *it)
{
    while (!it->entry && it->bucket + 1 < it->table->buckets) {
        it->bucket++;
        it->entry = it->table->heads[it->bucket];
    }
}

} // namespace

void cv_hashtable_iterator_init(cv_hashtable_iterator_t *it, cv_hashtable_t *table)
{
    CV_BUG_ON(!it);
    CV_BUG_ON(!table);
    it->table = table;
    it->bucket = 0;
    it->entry = table->heads[0];
    iterator_seek(it);
}

void cv_hashtable_iterator_next(cv_hashtable_iterator_t *it)
{
    CV_BUG_ON(!it);
    if (!it->entry)
        return;
    it->entry = it->entry->next;
    iterator_seek(it);
}

const u64 *cv_hashtable_usage(void)
{
    cv_hashtable_usage_desc.row_names = hash_id_names;
    return usage_counts;
}
