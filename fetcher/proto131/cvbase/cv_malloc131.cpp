// The 13.1 revision's allocator complaints: a failed allocation writes the bare CV-BUG line, and
// every complaint names the allocator's source lines of that revision.
#include "cv_bug.h"
#include "cv_bug_p.h"

void _cv_malloc_failed(const char *, int, size_t, const char *)
{
    _cv_bug("malloc", 129, "cv_malloc", nullptr);
}

void _cv_free_site(cv_free_complaint complaint, const char **file, int *line)
{
    static const int lines[] = {191, 193, 209, 212};
    *file = "malloc";
    *line = lines[complaint];
}
