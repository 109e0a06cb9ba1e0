// The fetcher's usage report: largest users first, then a total line.
#include "cv_malloc.h"
#include "cv_malloc_p.h"

#include "cv_log.h"

#include <string.h>

void cv_malloc_report(void)
{
    const bool locked = cv_lock_trylock(&_cv_malloc_lock);
    if (!locked)
        CV_LOG(CV_LOG_MEMORY, CV_LOG_ERROR, "MALLOC: Failed to get lock. Below dump may be incorrect");
    static cv_malloc_usage_t copy;
    memcpy(&copy, &_cv_malloc_usage, sizeof copy);
    _cv_malloc_sort_usage(&copy);
    if (cv_log_enabled(CV_LOG_MEMORY, CV_LOG_WARNING)) {
        unsigned long long kib = 0, current = 0, allocations = 0;
        for (u32 i = 0; i < copy.count; ++i) {
            const cv_malloc_usage_entry_t &e = copy.names[i];
            cv_log(CV_LOG_MEMORY, CV_LOG_WARNING,
                   "MALLOC: %7llu KiB %5llu current entries, %5llu allocations: %s",
                   (unsigned long long)(e.bytes / 1024), (unsigned long long)e.current,
                   (unsigned long long)e.allocations, e.name);
            kib += e.bytes / 1024;
            current += e.current;
            allocations += e.allocations;
        }
        cv_log(CV_LOG_MEMORY, CV_LOG_WARNING,
               "MALLOC: %7llu KiB %5llu current entries, %5llu allocations: TOTAL", kib, current,
               allocations);
    }
    if (locked)
        cv_lock_unlock(&_cv_malloc_lock);
}
