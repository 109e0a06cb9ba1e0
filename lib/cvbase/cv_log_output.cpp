// Tallyscope's log output: every line goes to the system log.
#include "cv_log.h"
#include "cv_log_p.h"

void cv_log(int facility, unsigned level, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    _cv_log_vwrite(facility, level, fmt, ap, true);
    va_end(ap);
}

void cv_log_open(const char *ident, int syslog_facility)
{
    _cv_log_open_syslog(ident, syslog_facility);
}
