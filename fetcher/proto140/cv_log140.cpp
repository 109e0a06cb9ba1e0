#include "cv_log140.h"
#include "cv_log_p.h"

const unsigned _cv_log_facility_count = CV_LOG_FACILITY_COUNT_140;
const unsigned _cv_log_level_count = CV_LOG_LEVEL_COUNT;
