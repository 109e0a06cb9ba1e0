#include "cv_malloc.h"
#include "cv_malloc_p.h"

#include "cv_bug.h"
#include "cv_bug_p.h"
#include "cv_hash.h"
#include "cv_init.h"
#include "cv_log.h"

#include <algorithm>
#include <atomic>
#include <stdlib.h>
#include <string.h>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

cv_lock_t _cv_malloc_lock = CV_LOCK_INITIALIZER;
cv_malloc_usage_t _cv_malloc_usage;

namespace {

struct block_header {
    u16 id;
    u16 magic;
    u32 accounted; // 1 when the block was counted under its usage id
    u32 size;
    u32 reserved;
};
static_assert(sizeof(block_header) == CV_MALLOC_HEADER_SIZE, "block header is 16 bytes");

// Usage names beyond the table's room are counted together under the last entry.
const u32 overflow_id = CV_MALLOC_MAX_NAMES - 1;
const char overflow_name[] = "(other usage names)";

cv_hashtable_t *name_index;

// Every block stays in the registry (live or held back after a free), so that cv_free reads a
// header only when its memory has not been handed back to the system. Freed blocks are held
// back for a while so that a second free finds the freed mark.
const unsigned quarantine_blocks = 1024;
const size_t quarantine_max_bytes = 4u << 20;
block_header *quarantine[quarantine_blocks];
unsigned quarantine_head;
unsigned quarantine_count;
size_t quarantine_bytes;

std::atomic<unsigned> fail_countdown;
std::atomic<bool> fail_fired;

void release_block(block_header *h)
{
    _cv_malloc_registry_remove(h);
    free(h);
}

// Called with the lock held: the block stays readable (header only) until it leaves.
void hold_back(block_header *h)
{
    const size_t bytes = (size_t)h->size + CV_MALLOC_OVERHEAD;
    if (bytes > quarantine_max_bytes) {
        release_block(h);
        return;
    }
    while (quarantine_count == quarantine_blocks || quarantine_bytes + bytes > quarantine_max_bytes) {
        block_header *old = quarantine[quarantine_head];
        quarantine_head = (quarantine_head + 1) % quarantine_blocks;
        quarantine_count--;
        quarantine_bytes -= (size_t)old->size + CV_MALLOC_OVERHEAD;
        UNPOISON(old + 1, (size_t)old->size + 1);
        release_block(old);
    }
    POISON(h + 1, (size_t)h->size + 1);
    quarantine[(quarantine_head + quarantine_count) % quarantine_blocks] = h;
    quarantine_count++;
    quarantine_bytes += bytes;
}

char *copy_name(const char *name)
{
    return strdup(name);
}

// Called with the lock held.
u32 usage_id(const char *name)
{
    cv_malloc_usage_t &cv_malloc_usage = _cv_malloc_usage;
    void *known = cv_hashtable_lookup(name_index, name);
    if (known)
        return (u32)(uintptr_t)known - 1;
    if (cv_malloc_usage.count >= overflow_id) {
        if (cv_malloc_usage.count == overflow_id) {
            cv_malloc_usage.names[overflow_id].name = copy_name(overflow_name);
            cv_malloc_usage.count++;
        }
        return overflow_id;
    }
    const u32 id = cv_malloc_usage.count;
    cv_malloc_usage.names[id].name = copy_name(name);
    CV_BUG_ON(cv_malloc_usage.names[id].name == ((void *)0),
              "Failed to alloc in cv_malloc_usage_id()");
    cv_malloc_usage.count++;
    cv_hashtable_insert(name_index, cv_malloc_usage.names[id].name, (void *)(uintptr_t)(id + 1));
    return id;
}

bool test_failure_due()
{
    unsigned n = fail_countdown.load();
    while (n) {
        if (fail_countdown.compare_exchange_weak(n, n - 1)) {
            if (n == 1) {
                fail_fired = true;
                return true;
            }
            return false;
        }
    }
    return false;
}

bool more_bytes(const cv_malloc_usage_entry_t &a, const cv_malloc_usage_entry_t &b)
{
    return a.bytes > b.bytes;
}

} // namespace

// A cv_free complaint at this line, or where the revision says it comes from.
#define FREE_BADNESS(complaint, ...)                                                         \
    do {                                                                                     \
        const char *site_file = __FILE__;                                                    \
        int site_line = __LINE__;                                                            \
        _cv_free_site((complaint), &site_file, &site_line);                                  \
        _cv_badness(site_file, site_line, __func__, __VA_ARGS__);                            \
    } while (0)

bool cv_malloc_init(void)
{
    if (!(cv_init_flags() & CV_INIT_NO_MALLOC_USAGE) && !name_index) {
        cv_hashtable_t *index =
            cv_hashtable_new(CV_HASH_ID_GENERIC, cv_hash_str, cv_hash_str_equal,
                             CV_MALLOC_MAX_NAMES);
        cv_lock_lock(&_cv_malloc_lock);
        name_index = index;
        cv_lock_unlock(&_cv_malloc_lock);
    }
    return true;
}

void *cv_malloc(const char *name, size_t size)
{
    if (test_failure_due())
        return nullptr;
    block_header *h = nullptr;
    if (size <= 0xffffffffu - CV_MALLOC_OVERHEAD)
        h = static_cast<block_header *>(malloc(size + CV_MALLOC_OVERHEAD));
    if (h) {
        h->id = 0;
        h->magic = CV_MALLOC_MAGIC_LIVE;
        h->accounted = 0;
        h->size = (u32)size;
        h->reserved = 0;
        cv_lock_lock(&_cv_malloc_lock);
        if (!_cv_malloc_registry_add(h)) {
            cv_lock_unlock(&_cv_malloc_lock);
            free(h);
            h = nullptr;
        }
    }
    if (!h) {
        cv_malloc_report();
        _cv_malloc_failed(__FILE__, __LINE__, size, name);
    }
    if (name_index) {
        const u32 id = usage_id(name);
        cv_malloc_usage_entry_t &e = _cv_malloc_usage.names[id];
        e.bytes += size + CV_MALLOC_OVERHEAD;
        e.allocations++;
        e.current++;
        h->id = (u16)id;
        h->accounted = 1;
    }
    cv_lock_unlock(&_cv_malloc_lock);
    u8 *data = reinterpret_cast<u8 *>(h + 1);
    data[size] = CV_MALLOC_GUARD;
    return data;
}

void *cv_malloc0(const char *name, size_t size)
{
    void *p = cv_malloc(name, size);
    if (p)
        memset(p, 0, size);
    return p;
}

void *cv_memdup(const char *name, const void *src, size_t size)
{
    if (!src)
        return nullptr;
    void *p = cv_malloc(name, size);
    if (p)
        memcpy(p, src, size);
    return p;
}

void cv_free(void *p)
{
    if (!p)
        return;
    block_header *h = reinterpret_cast<block_header *>(p) - 1;
    cv_lock_lock(&_cv_malloc_lock);
    if (!_cv_malloc_registry_has(h)) {
        cv_lock_unlock(&_cv_malloc_lock);
        FREE_BADNESS(CV_FREE_NOT_ALLOCATED, "FREE: pointer %p is not allocated, flags: %x", p, 0u);
        return;
    }
    const unsigned magic = h->magic;
    if (magic != CV_MALLOC_MAGIC_LIVE) {
        cv_lock_unlock(&_cv_malloc_lock);
        if (magic == CV_MALLOC_MAGIC_FREED)
            FREE_BADNESS(CV_FREE_ALREADY_FREED, "FREE: pointer %p is already freed", p);
        else
            FREE_BADNESS(CV_FREE_NOT_ALLOCATED, "FREE: pointer %p is not allocated, flags: %x", p,
                         magic);
        return;
    }
    h->magic = CV_MALLOC_MAGIC_FREED;
    bool overwritten = false;
    bool invalid_id = false;
    const char *name = nullptr;
    if (name_index && h->accounted) {
        if (h->id < _cv_malloc_usage.count) {
            cv_malloc_usage_entry_t &e = _cv_malloc_usage.names[h->id];
            overwritten = static_cast<u8 *>(p)[h->size] != CV_MALLOC_GUARD;
            name = e.name;
            e.current--;
            e.bytes -= (u64)h->size + CV_MALLOC_OVERHEAD;
        } else {
            invalid_id = true;
        }
    }
    const unsigned id = h->id;
    const unsigned long size = h->size;
    hold_back(h);
    cv_lock_unlock(&_cv_malloc_lock);
    if (overwritten)
        FREE_BADNESS(CV_FREE_OVERWRITTEN,
                     "FREE: pointer %p has been overwritten (id: %u, size: %lu, name: %s)", p, id,
                     size, name);
    if (invalid_id)
        FREE_BADNESS(CV_FREE_INVALID_ID, "FREE: vFreeing pointer %p has invalid id: %u", p, id);
}

bool cv_malloc_usage_of(const char *name, u64 *current, u64 *bytes)
{
    cv_lock_lock(&_cv_malloc_lock);
    void *known = name_index ? cv_hashtable_lookup(name_index, name) : nullptr;
    if (known) {
        const cv_malloc_usage_entry_t &e = _cv_malloc_usage.names[(uintptr_t)known - 1];
        if (current)
            *current = e.current;
        if (bytes)
            *bytes = e.bytes;
    }
    cv_lock_unlock(&_cv_malloc_lock);
    return known != nullptr;
}

void cv_malloc_usage_snapshot(cv_malloc_usage_t *dst)
{
    cv_lock_lock(&_cv_malloc_lock);
    memcpy(dst, &_cv_malloc_usage, sizeof *dst);
    cv_lock_unlock(&_cv_malloc_lock);
    _cv_malloc_sort_usage(dst);
}

void _cv_malloc_sort_usage(cv_malloc_usage_t *usage)
{
    std::stable_sort(usage->names, usage->names + usage->count, more_bytes);
}

void _cv_malloc_release_names(void)
{
    cv_lock_lock(&_cv_malloc_lock);
    cv_hashtable_t *index = name_index;
    name_index = nullptr;
    for (u32 i = 0; i < _cv_malloc_usage.count; ++i) {
        free(_cv_malloc_usage.names[i].name);
        _cv_malloc_usage.names[i] = cv_malloc_usage_entry_t();
    }
    _cv_malloc_usage.count = 0;
    cv_lock_unlock(&_cv_malloc_lock);
    cv_hashtable_destroy(index);
}

void cv_malloc_test_fail_nth(unsigned n)
{
    fail_fired = false;
    fail_countdown = n;
}

bool cv_malloc_test_fail_fired(void)
{
    return fail_fired;
}
