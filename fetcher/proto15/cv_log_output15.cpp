// The fetcher's log output: the system log is written only after cv_log_open.
#include "cv_log.h"
#include "cv_log_p.h"

namespace {

bool syslog_opened;

} // namespace

void cv_log(int facility, unsigned level, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    _cv_log_vwrite(facility, level, fmt, ap, syslog_opened);
    va_end(ap);
}

void cv_log_open(const char *ident, int syslog_facility)
{
    syslog_opened = true;
    _cv_log_open_syslog(ident, syslog_facility);
}
