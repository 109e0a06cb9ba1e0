// The 13.0 allocator. The library's shared units allocate under usage names; each name counts
// under its usage id (cv_malloc_id_of). Live blocks are also kept in the registry, so that a
// second or foreign free is told apart without reading memory that has gone back to the system.
#include "cv_malloc130.h"

#include "cv_bug.h"
#include "cv_log.h"
#include "cv_malloc_p.h"
#include "cv_string.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Sits right before the caller's data, and a guard byte follows the data, so a block of size n
// takes n + 9 bytes from malloc.
struct block_header {
    u16 id;
    u16 guard;
    u32 size;
};
static_assert(sizeof(block_header) == CV_MALLOC130_HEADER_SIZE, "block header is 8 bytes");

// cv_free turns a live guard into the freed one before it releases the block.
const u16 guard_live = CV_MALLOC_MAGIC_LIVE;
const u16 guard_freed = CV_MALLOC_MAGIC_FREED;

// Indexed by usage id for the report and for lookups by name; an empty name is never matched by
// cv_malloc_id_of.
const char *const usage_names[CV_MALLOC_ID_COUNT] = {
    "cv_fifo_t", "Other", "cv_list_t", "cv_ringbuf_t", "cv_msg_t", "cv_hashtable_t", "Core",
    "Memory", "Strings", "Config", "Database", "Statistics", "Network", "Session", "Transaction",
    "Notice", "FileServer", "Crypto", "Auth", "Users", "Subscribers", "General", "Shaping",
    "Classifier", "Rules", "Objects", "Pipes", "Tunnels", "Nat", "Traffic", "Flows", "Hosts",
    "Services", "Protocols", "Interfaces", "Routing", "Dns", "Dhcp", "Radius", "Timers",
    "Threads", "Events", "Alarms", "Packets", "Counters", "Drivers", "Cluster", "Replication",
    "Backup", "Upgrade", "License", "Web", "Api", "Capture", "Hardware", "Storage", "Trace",
    "Scheduler", "Core Table", "Memory Table", "Config Table", "Database Table",
    "Statistics Table", "Network Table", "Session Table", "Transaction Table", "Notice Table",
    "FileServer Table", "Crypto Table", "Auth Table", "Users Table", "Subscribers Table",
    "General Table", "Shaping Table", "Classifier Table", "Rules Table", "Objects Table",
    "cvdb_api_msg_t", "cvdb_api_handle_t", "cvdb_api_resource_real_t", "Statistics readers",
    "Pipes Table", "Tunnels Table", "Nat Table", "Traffic Table", "Flows Table", "Hosts Table",
    "Services Table", "Protocols Table", "Interfaces Table", "Routing Table", "Dns Table",
    "Dhcp Table", "Radius Table", "Timers Table", "Threads Table", "Events Table", "Alarms Table",
    "Packets Table", "Counters Table", "Drivers Table", "Cluster Table", "Replication Table",
    "Backup Table", "Upgrade Table", "License Table", "Web Table", "Api Table", "Capture Table",
    "Hardware Table", "Storage Table", "Trace Table", "Scheduler Table", "Core Entry",
    "Memory Entry", "Config Entry", "Database Entry", "Statistics Entry", "Network Entry",
    "Session Entry", "Transaction Entry", "Notice Entry", "FileServer Entry", "Crypto Entry",
    "Auth Entry", "Users Entry", "Subscribers Entry", "General Entry", "Shaping Entry",
    "Classifier Entry", "Rules Entry", "Objects Entry", "Pipes Entry", "Tunnels Entry",
    "Nat Entry", "Traffic Entry", "Flows Entry", "Hosts Entry", "Services Entry",
    "Protocols Entry", "Interfaces Entry", "Routing Entry", "Dns Entry", "Dhcp Entry",
    "Radius Entry", "Timers Entry", "Threads Entry", "Events Entry", "Alarms Entry",
    "Packets Entry", "Counters Entry", "Drivers Entry", "Cluster Entry", "Replication Entry",
    "Backup Entry", "Upgrade Entry", "License Entry", "Web Entry", "Api Entry", "Capture Entry",
    "Hardware Entry", "Storage Entry", "Trace Entry", "Scheduler Entry", "Core Queue",
    "Memory Queue", "Config Queue", "Database Queue", "Statistics Queue", "Network Queue",
    "Session Queue", "Transaction Queue", "Notice Queue", "FileServer Queue", "Crypto Queue",
    "Auth Queue", "cv_ringbuf_chunk_t", "Users Queue", "Subscribers Queue", "General Queue",
    "Shaping Queue", "Classifier Queue", "Rules Queue", "Objects Queue", "Pipes Queue",
    "Tunnels Queue", "Nat Queue", "Traffic Queue", "Flows Queue", "Hosts Queue", "Services Queue",
    "Protocols Queue", "Interfaces Queue", "Routing Queue", "Dns Queue", "Dhcp Queue",
    "Radius Queue", "Timers Queue", "Threads Queue", "Events Queue", "Alarms Queue",
    "Packets Queue", "Counters Queue", "Drivers Queue", "Cluster Queue", "Replication Queue",
    "Backup Queue", "Upgrade Queue", "License Queue", "",
};

// Usage names of the shared units that count under an id of another name.
const struct {
    // Matched exactly and before anything else, so "cvdb_api_fileserv_file_t" counts under id 8,
    // Strings.
    const char *name;
    cv_malloc_id_t id;
} aliases[] = {
    {"cvdb_api_resource_entry_t", CV_MALLOC_ID_CVDB_RESOURCE},
    {"cvdb_api_fileserv_type_t", CV_MALLOC_ID_STRING},
    {"cvdb_api_fileserv_file_t", CV_MALLOC_ID_STRING},
    {"cvdb_api_restarting_handle", CV_MALLOC_ID_STRING},
    {"cvdb_api_reloading_handle", CV_MALLOC_ID_STRING},
    {"cvdb_api_session_diag_handle", CV_MALLOC_ID_STRING},
};

// Matched as prefixes, so any usage name beginning with either string counts under
// CV_MALLOC_ID_STATISTICS.
const char *const statistics_prefixes[] = {"cvdb_api_statreader", "cvdb_api_statistics"};

// bytes includes each block's 9 bytes of overhead; live falls on free; allocations only grows.
struct usage_counters {
    u64 bytes;
    u64 live;
    u64 allocations;
};
// Plain additions: the library is used from one thread.
usage_counters counters[CV_MALLOC_ID_COUNT];

// Headers of recently freed blocks, so that a second free is named as such.
const unsigned freed_slots = 1024;
// A ring of the last 1024 freed header addresses, with freed_next the slot overwritten next. Once
// an address has been pushed out by 1024 later frees, freeing it again is reported as not
// allocated.
const void *freed[freed_slots];
unsigned freed_next;

// Guards the registry and the freed addresses (the counters are plain additions). A plain mutex:
// the revision's own locks count every locking.
pthread_mutex_t registry_mutex = PTHREAD_MUTEX_INITIALIZER;

// Holds registry_mutex for one scope. Copying is deleted so that each lock is matched by exactly
// one unlock.
struct registry_guard {
    registry_guard() { pthread_mutex_lock(&registry_mutex); }
    ~registry_guard() { pthread_mutex_unlock(&registry_mutex); }
    registry_guard(const registry_guard &) = delete;
    registry_guard &operator=(const registry_guard &) = delete;
};

// A false result makes cv_malloc release the block and take the out-of-memory path.
bool register_block(const void *h)
{
    registry_guard guard;
    return _cv_malloc_registry_add(h);
}

// 1 when h is a live block, else 0 (-1 when it was freed lately).
int block_state(const void *h)
{
    // The registry is asked first, so an address that was freed and then handed out again reads as
    // live.
    registry_guard guard;
    if (_cv_malloc_registry_has(h))
        return 1;
    for (const void *f : freed) {
        if (f == h)
            return -1;
    }
    return 0;
}

void unregister_block(const void *h)
{
    registry_guard guard;
    _cv_malloc_registry_remove(h);
    // The address is recorded only after it has left the registry.
    freed[freed_next] = h;
    freed_next = (freed_next + 1) % freed_slots;
}

// Every argument is passed whatever fmt uses, and the extra ones are ignored. The log line is
// written before the abort.
[[noreturn]] void complain(const char *fmt, const void *p, unsigned id = 0, size_t size = 0,
                           const char *name = nullptr)
{
    CV_LOG(CV_LOG_GENERAL, CV_LOG_ERROR, fmt, p, id, size, name);
    abort();
}

} // namespace

// There is nothing to set up, so this always succeeds.
bool cv_malloc_init(void)
{
    return true;
}

// Lookup order: null, aliases, statistics prefixes, then the table; "Strings" gives 8, and an
// unknown name gives CV_MALLOC_ID_OTHER.
cv_malloc_id_t cv_malloc_id_of(const char *usage)
{
    if (!usage)
        return CV_MALLOC_ID_OTHER;
    for (const auto &a : aliases) {
        if (strcmp(a.name, usage) == 0)
            return a.id;
    }
    for (const char *prefix : statistics_prefixes) {
        if (strncmp(usage, prefix, strlen(prefix)) == 0)
            return CV_MALLOC_ID_STATISTICS;
    }
    for (unsigned id = 0; id < CV_MALLOC_ID_COUNT; ++id) {
        if (usage_names[id][0] && strcmp(usage_names[id], usage) == 0)
            return (cv_malloc_id_t)id;
    }
    return CV_MALLOC_ID_OTHER;
}

const char *cv_malloc_id_name(cv_malloc_id_t id)
{
    // An id outside 0 to 209 gets an empty name instead of reading past the table.
    return (unsigned)id < CV_MALLOC_ID_COUNT ? usage_names[id] : "";
}

void cv_malloc_id_usage(cv_malloc_id_t id, u64 *bytes, u64 *live, u64 *allocations)
{
    // An id out of range reads as all zeros. Any null out pointer is skipped.
    const usage_counters c = (unsigned)id < CV_MALLOC_ID_COUNT ? counters[id] : usage_counters();
    if (bytes)
        *bytes = c.bytes;
    if (live)
        *live = c.live;
    if (allocations)
        *allocations = c.allocations;
}

void *cv_malloc(cv_malloc_id_t id, size_t size)
{
    block_header *h = nullptr;
    // Keeps size + 9 from wrapping and lets size fit the u32 header field; any size above
    // 0xfffffff6 goes straight to the failure path.
    if (size <= 0xffffffffu - CV_MALLOC130_OVERHEAD)
        h = static_cast<block_header *>(malloc(size + CV_MALLOC130_OVERHEAD));
    if (h) {
        h->id = (u16)id;
        h->guard = guard_live;
        h->size = (u32)size;
        // A block the registry will not take is released and treated like a failed malloc.
        if (!register_block(h)) {
            free(h);
            h = nullptr;
        }
    }
    // Logs both the requested and the real size, then reports every usage with live blocks before
    // the bug line.
    if (!h) {
        CV_LOG(CV_LOG_GENERAL, CV_LOG_CRITICAL, "Failed to allocate %zu/%zu bytes for malloc id %x",
               size, size + CV_MALLOC130_OVERHEAD, (unsigned)id);
        cv_malloc_report();
        _cv_bug("malloc_posix", 69, "cv_malloc", nullptr, "Out of Memory");
    }
    // The data starts right after the 8-byte header; its guard byte sits at data[size].
    u8 *data = reinterpret_cast<u8 *>(h + 1);
    data[size] = CV_MALLOC_GUARD;
    // An id outside the table is kept in the block (its free complains) but counts nowhere.
    if ((unsigned)id < CV_MALLOC_ID_COUNT) {
        usage_counters &c = counters[id];
        // cv_malloc(CV_MALLOC_ID_STRING, 10) adds 19 bytes to id 8, and 1 each to live and
        // allocations.
        c.bytes += size + CV_MALLOC130_OVERHEAD;
        c.live++;
        c.allocations++;
    }
    return data;
}

void *cv_malloc0(cv_malloc_id_t id, size_t size)
{
    void *p = cv_malloc(id, size);
    // With size 0 nothing is cleared, but a block is still allocated.
    memset(p, 0, size);
    return p;
}

void *cv_memdup(cv_malloc_id_t id, const void *src, size_t size)
{
    // A null source returns null and allocates nothing; a non-null source with size 0 still
    // allocates.
    if (!src)
        return nullptr;
    void *p = cv_malloc(id, size);
    memcpy(p, src, size);
    return p;
}

char *cv_strdup(cv_malloc_id_t id, const char *s)
{
    // strlen + 1 so the copy includes the NUL.
    return s ? static_cast<char *>(cv_memdup(id, s, strlen(s) + 1)) : nullptr;
}

// The overloads that take a name count under the id cv_malloc_id_of finds for it, and an unknown
// name counts under Other.
void *cv_malloc(const char *name, size_t size)
{
    return cv_malloc(cv_malloc_id_of(name), size);
}

void *cv_malloc0(const char *name, size_t size)
{
    return cv_malloc0(cv_malloc_id_of(name), size);
}

void *cv_memdup(const char *name, const void *src, size_t size)
{
    return cv_memdup(cv_malloc_id_of(name), src, size);
}

void cv_free(void *p)
{
    if (!p)
        return;
    // The header sits directly in front of the pointer that cv_malloc returned.
    block_header *h = reinterpret_cast<block_header *>(p) - 1;
    // The registry is asked before any header byte is read, so a pointer that was never allocated
    // or is already freed is caught without touching its memory. The guard checks come after.
    const int state = block_state(h);
    if (state < 0)
        complain("FREE: pointer %p is already freed", p);
    if (state == 0)
        complain("FREE: pointer %p is not allocated", p);
    if (h->guard == guard_freed)
        complain("FREE: pointer %p is already freed", p);
    if (h->guard != guard_live)
        complain("FREE: pointer %p is not allocated", p);
    // The guard is marked freed before the id and overwrite checks, but any complaint aborts
    // anyway.
    h->guard = guard_freed;
    const unsigned id = h->id;
    if (id >= CV_MALLOC_ID_COUNT)
        complain("FREE: Freeing pointer %p has invalid id: %u", p, id);
    // The guard byte lies just past the recorded size; any other value means the data ran over its
    // end.
    if (static_cast<const u8 *>(p)[h->size] != CV_MALLOC_GUARD)
        complain("FREE: pointer %p has been overwritten (id: %u, size: %zu, name: %s)", p, id,
                 h->size, usage_names[id]);
    usage_counters &c = counters[id];
    c.live--;
    // Subtracts exactly what cv_malloc added; allocations is left unchanged.
    c.bytes -= (u64)h->size + CV_MALLOC130_OVERHEAD;
    unregister_block(h);
    free(h);
}

bool cv_malloc_usage_of(const char *name, u64 *current, u64 *bytes)
{
    // current receives the live block count and bytes the byte total. The call always returns
    // true, and an unknown name reads Other's counters.
    cv_malloc_id_usage(cv_malloc_id_of(name), bytes, current, nullptr);
    return true;
}

void cv_malloc_report(void)
{
    // Lists only the ids that still have live blocks, and the total sums just their bytes.
    CV_LOG(CV_LOG_GENERAL, CV_LOG_INFO, "CVD: Checking for memory allocations");
    unsigned long long total = 0;
    for (unsigned id = 0; id < CV_MALLOC_ID_COUNT; ++id) {
        const usage_counters &c = counters[id];
        if (!c.live)
            continue;
        CV_LOG(CV_LOG_GENERAL, CV_LOG_WARNING,
               "CVD: MALLOC: %s (%u) has allocated %llu entries (%llu allocations) and %llu bytes",
               usage_names[id], id, (unsigned long long)c.live, (unsigned long long)c.allocations,
               (unsigned long long)c.bytes);
        total += c.bytes;
    }
    CV_LOG(CV_LOG_GENERAL, CV_LOG_INFO, "CVD: Allocation check done, %llu bytes allocated", total);
}

bool cv_cache_init(cv_cache_t *cache, const char *name, unsigned numitems, unsigned itemsize,
                   cv_malloc_id_t id)
{
    // The id is turned into its name, and the cache maps that name back through cv_malloc_id_of
    // when it allocates, so any id without a name of its own in the table counts under Other.
    return cv_cache_init(cache, name, numitems, itemsize, cv_malloc_id_name(id));
}
