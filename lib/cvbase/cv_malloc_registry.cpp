// The set of blocks an allocator still holds, kept apart from the blocks themselves so that a
// pointer is looked up without reading memory that may have gone back to the system.
#include "cv_malloc_p.h"

#include <stdlib.h>
#include <sys/types.h>

namespace {

// Addresses are stored masked so that the leak checker does not take the set for a reference.
const uintptr_t registry_mask = (uintptr_t)0xA5C3A5C3A5C3A5C3ull;
uintptr_t *registry;
size_t registry_cap;
size_t registry_used;

size_t registry_slot(uintptr_t key, size_t cap)
{
    return (size_t)(((u64)(key >> 4) * 0x9E3779B97F4A7C15ull) >> 17) & (cap - 1);
}

bool registry_insert_into(uintptr_t *slots, size_t cap, uintptr_t key)
{
    size_t i = registry_slot(key, cap);
    while (slots[i]) {
        if (slots[i] == key)
            return false;
        i = (i + 1) & (cap - 1);
    }
    slots[i] = key;
    return true;
}

bool registry_add(uintptr_t key)
{
    if ((registry_used + 1) * 2 > registry_cap) {
        const size_t cap = registry_cap ? registry_cap * 2 : 1024;
        uintptr_t *slots = static_cast<uintptr_t *>(calloc(cap, sizeof *slots));
        if (!slots)
            return false;
        for (size_t i = 0; i < registry_cap; ++i) {
            if (registry[i])
                registry_insert_into(slots, cap, registry[i]);
        }
        free(registry);
        registry = slots;
        registry_cap = cap;
    }
    if (registry_insert_into(registry, registry_cap, key))
        registry_used++;
    return true;
}

ssize_t registry_find(uintptr_t key)
{
    if (!registry_cap)
        return -1;
    for (size_t i = registry_slot(key, registry_cap); registry[i];
         i = (i + 1) & (registry_cap - 1)) {
        if (registry[i] == key)
            return (ssize_t)i;
    }
    return -1;
}

void registry_remove(uintptr_t key)
{
    ssize_t found = registry_find(key);
    if (found < 0)
        return;
    // Backward-shift deletion keeps every probe chain unbroken without tombstones.
    size_t hole = (size_t)found;
    size_t i = hole;
    for (;;) {
        i = (i + 1) & (registry_cap - 1);
        if (!registry[i])
            break;
        const size_t home = registry_slot(registry[i], registry_cap);
        const bool movable = hole <= i ? (home <= hole || home > i) : (home <= hole && home > i);
        if (movable) {
            registry[hole] = registry[i];
            hole = i;
        }
    }
    registry[hole] = 0;
    registry_used--;
}

} // namespace

bool _cv_malloc_registry_add(const void *block)
{
    return registry_add((uintptr_t)block ^ registry_mask);
}

bool _cv_malloc_registry_has(const void *block)
{
    return registry_find((uintptr_t)block ^ registry_mask) >= 0;
}

void _cv_malloc_registry_remove(const void *block)
{
    registry_remove((uintptr_t)block ^ registry_mask);
}
