// The points where the two revisions of the log output differ.
#ifndef CV_LOG_P_H
#define CV_LOG_P_H

// Whether lines go to the system log at all.
bool _cv_log_to_syslog(void);
void _cv_log_open_syslog(const char *ident, int syslog_facility);

#endif
