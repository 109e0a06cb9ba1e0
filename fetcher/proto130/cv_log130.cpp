// The 13.0 revision's log unit: 44 facilities (0 to 43) and the 8 levels Emergency to Debug.
#include "cv_log_p.h"

const unsigned _cv_log_facility_count = 44;
const unsigned _cv_log_level_count = CV_LOG_VERBOSE;
