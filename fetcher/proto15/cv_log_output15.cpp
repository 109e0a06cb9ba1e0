// The fetcher's log output: the system log is written only after cv_log_open.
#include "cv_log.h"
#include "cv_log_p.h"

namespace {

bool syslog_opened;

} // namespace

bool _cv_log_to_syslog(void)
{
    return syslog_opened;
}

void cv_log_open(const char *ident, int syslog_facility)
{
    syslog_opened = true;
    _cv_log_open_syslog(ident, syslog_facility);
}
