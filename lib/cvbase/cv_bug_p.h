// The points where the revisions of the fatal path differ.
#ifndef CV_BUG_P_H
#define CV_BUG_P_H

#include <stddef.h>

// What follows a CV-BUG line before the abort (the base library: the stack trace).
void _cv_bug_trace(void);

// The allocator's complaints, each told where it comes from by the revision.
enum cv_free_complaint {
    CV_FREE_ALREADY_FREED,
    CV_FREE_NOT_ALLOCATED,
    CV_FREE_INVALID_ID,
    CV_FREE_OVERWRITTEN
};
// The fatal end of a failed system allocation (after the usage report).
[[noreturn]] void _cv_malloc_failed(const char *file, int line, size_t size, const char *name);
// Replaces file and line of a cv_free complaint where the revision names its own.
void _cv_free_site(cv_free_complaint complaint, const char **file, int *line);

#endif
