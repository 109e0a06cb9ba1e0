// The base library's line for a failed system allocation: what was asked for and under which
// usage.
#include "cv_bug.h"
#include "cv_bug_p.h"

void _cv_malloc_failed(const char *file, int line, size_t size, const char *name)
{
    _cv_bug(file, line, "cv_malloc", nullptr, "cv_malloc() of %zu bytes for '%s' failed.", size,
            name);
}
