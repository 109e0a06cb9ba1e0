// The 13.1 revision's log unit: 49 facilities (0 to 48) and the 8 levels Emergency to Debug.
#ifndef CV_LOG131_H
#define CV_LOG131_H

#include "cv_log.h"

enum { CV_LOG_FACILITY_COUNT_131 = 49 };

// 0 for a facility above 48; else whether the facility's level is at least the given one.
bool cv_log_level_enabled(unsigned facility, unsigned level);

#endif
