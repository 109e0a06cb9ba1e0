// The 14.0 revision's line for a failed system allocation: the bare CV-BUG line, then the stack
// trace of the base library's fatal path.
#include "cv_bug.h"
#include "cv_bug_p.h"

void _cv_malloc_failed(const char *, int, size_t, const char *)
{
    _cv_bug("malloc", 129, "cv_malloc", nullptr);
}
