// The corruption check every revision of the item cache has, as its tests provoke it.
#ifndef CVTEST_CACHE_H
#define CVTEST_CACHE_H

#include "cvtest_child.h"

#include "cv_cache.h"

// The pointers of the corruption line for an item a front's put saw first (mark 1): begin <
// item < end, and the cache's block.
#define CVTEST_FOREIGN_ITEM_POINTERS                                                         \
    "0x[0-9a-f]+ < 0x[0-9a-f]+ < 0x[0-9a-f]+ \\(1/0x[0-9a-f]+\\)$"

// In a child that writes log lines of stderrLevel and worse on standard error, a front of the
// cache "tst-corrupt" (four items of 16 bytes) is handed an item that is none of the cache's.
inline CvChildResult cvPutForeignItemInChild(unsigned stderrLevel)
{
    return cvRunInChild([stderrLevel] {
        cv_log_set_stderr_level(stderrLevel);
        static cv_cache_t cache;
        cv_cache_init(&cache, "tst-corrupt", 4, 16, "tst-corrupt");
        cv_cache_thread_t front = {};
        cv_cache_thread_init(&cache, &front, 10, 2, 1);
        static char foreign[16];
        cv_cache_put(&front, foreign);
    });
}

#endif
