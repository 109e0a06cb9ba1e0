// Shared output path of the two revisions of cv_log.
#ifndef CV_LOG_P_H
#define CV_LOG_P_H

#include <stdarg.h>

void _cv_log_vwrite(int facility, unsigned level, const char *fmt, va_list ap,
                    bool to_syslog);
void _cv_log_open_syslog(const char *ident, int syslog_facility);

#endif
