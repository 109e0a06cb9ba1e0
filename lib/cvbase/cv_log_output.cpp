// Tallyscope's log output: every line goes to the system log.
#include "cv_log.h"
#include "cv_log_p.h"

bool _cv_log_to_syslog(void)
{
    return true;
}

void cv_log_open(const char *ident, int syslog_facility)
{
    _cv_log_open_syslog(ident, syslog_facility);
}
