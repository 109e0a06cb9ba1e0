// Test helpers for what the reply readers return: the records of a list, and the bytes the
// allocator holds, for checking that a reader left nothing behind.
#ifndef CVDBTEST_LISTS_H
#define CVDBTEST_LISTS_H

#include "cvdb_api_statreader.h"

#include "cv_list.h"
#include "cv_malloc.h"

#include <QVector>

// Record i of a list, or null.
template <typename T>
T *nth(cv_list_t *list, int i)
{
    while (i-- && list)
        list = list->next;
    return list ? static_cast<T *>(list->data) : nullptr;
}

// The bytes the allocator counts as live, all usage names together.
inline quint64 liveBytes()
{
    static cv_malloc_usage_t usage;
    cv_malloc_usage_snapshot(&usage);
    quint64 bytes = 0;
    for (u32 i = 0; i < usage.count; ++i)
        bytes += usage.names[i].bytes;
    return bytes;
}

// The counts of a sub-item count record, one per bit of its counted mask.
inline QVector<u32> countsOf(const cvdb_api_statreader_subitem_t *record)
{
    QVector<u32> counts;
    for (uint i = 0; i < qPopulationCount(record->counted_mask); ++i)
        counts << record->counts[i];
    return counts;
}

#endif
