// The points where the two revisions of the log output differ.
#ifndef CV_LOG_P_H
#define CV_LOG_P_H

#include "cv_log.h"

// How many facilities and levels this revision has (at most the tables' sizes).
extern const unsigned _cv_log_facility_count;
extern const unsigned _cv_log_level_count;
extern const char *const _cv_log_facility_names[CV_LOG_FACILITY_COUNT];

// Whether lines go to the system log at all.
bool _cv_log_to_syslog(void);
void _cv_log_open_syslog(const char *ident, int syslog_facility);

#endif
