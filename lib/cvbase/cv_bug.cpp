#include "cv_bug.h"
#include "cv_bug_p.h"

#include "cv_log.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const char *base_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

[[noreturn]] void bug_v(const char *file, int line, const char *func, const char *cond,
                        const char *fmt, va_list ap)
{
    if (cv_log_enabled(CV_LOG_GENERAL, CV_LOG_CRITICAL)) {
        char text[4096] = "";
        if (fmt)
            vsnprintf(text, sizeof text, fmt, ap);
        cv_log(CV_LOG_GENERAL, CV_LOG_CRITICAL, "CV-BUG at %s:%d/%s(): %s%s%s", base_name(file),
               line, func, cond ? cond : "", cond ? "  " : "", text);
    }
    _cv_bug_trace();
    abort();
}

} // namespace

void _cv_bug(const char *file, int line, const char *func, const char *cond)
{
    va_list none{};
    bug_v(file, line, func, cond, nullptr, none);
}

void _cv_bug(const char *file, int line, const char *func, const char *cond, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    bug_v(file, line, func, cond, fmt, ap);
}

void _cv_badness(const char *file, int line, const char *func, const char *fmt, ...)
{
    if (!cv_log_enabled(CV_LOG_GENERAL, CV_LOG_WARNING))
        return;
    char text[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    cv_log(CV_LOG_GENERAL, CV_LOG_WARNING, "CV-BADNESS at %s:%d/%s(): %s", base_name(file), line,
           func, text);
}
