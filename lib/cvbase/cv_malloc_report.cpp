// Tallyscope's usage report: one line per usage name in the order of first use.
#include "cv_malloc.h"
#include "cv_malloc_p.h"

#include "cv_log.h"

void cv_malloc_report(void)
{
    if (!cv_log_enabled(CV_LOG_GENERAL, CV_LOG_WARNING))
        return;
    for (u32 i = 0; i < _cv_malloc_usage.count; ++i) {
        const cv_malloc_usage_entry_t &e = _cv_malloc_usage.names[i];
        cv_log(CV_LOG_GENERAL, CV_LOG_WARNING,
               "MALLOC: %s: %llu current entries and %llu KiB (%llu allocations)", e.name,
               (unsigned long long)e.current, (unsigned long long)(e.bytes / 1024),
               (unsigned long long)e.allocations);
    }
}
