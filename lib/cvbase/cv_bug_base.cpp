// The base library's fatal path: a stack trace after each CV-BUG line, and the allocator's
// complaints naming its own source lines.
#include "cv_bug.h"
#include "cv_bug_p.h"

#include "cv_log.h"

#include <execinfo.h>

void _cv_bug_trace(void)
{
    cv_backtrace();
}

void cv_backtrace(void)
{
    void *frames[128];
    const int n = backtrace(frames, 128);
    // Not freed: the caller is about to abort.
    char **symbols = backtrace_symbols(frames, n);
    if (!symbols)
        return;
    for (int i = 1; i < n; ++i)
        CV_LOG(CV_LOG_GENERAL, CV_LOG_CRITICAL, "      %s", symbols[i]);
}

void _cv_free_site(cv_free_complaint, const char **, int *)
{
}
