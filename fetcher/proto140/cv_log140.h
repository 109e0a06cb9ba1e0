// The 14.0 revision's log unit: the first 51 facilities of the base library's (0 to 50), its 9
// levels, and neither the facility lookup by name nor the level table in messages.
#ifndef CV_LOG140_H
#define CV_LOG140_H

#include "cv_log.h"

enum { CV_LOG_FACILITY_COUNT_140 = 51 };

#endif
