/*
 * Sets the 13.1 facility and level counts and tests a facility's level against them.
 */
#include "cv_log131.h"
#include "cv_log_p.h"

const unsigned _cv_log_facility_count = CV_LOG_FACILITY_COUNT_131;
const unsigned _cv_log_level_count = CV_LOG_VERBOSE;

bool cv_log_level_enabled(unsigned facility, unsigned level)
{
    return facility < _cv_log_facility_count && cv_log_levels[facility] >= (int)level;
}
