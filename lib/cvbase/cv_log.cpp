// The base library's log tables: 53 facilities and 9 levels, the facility lookup by name and the
// level table exchanged in messages.
#include "cv_log.h"
#include "cv_log_p.h"

#include "cv_bug.h"
#include "cv_msg.h"
#include "cv_string.h"

#include <string.h>

namespace {

const unsigned max_facility_name = 63;

} // namespace

const unsigned _cv_log_facility_count = CV_LOG_FACILITY_COUNT;
const unsigned _cv_log_level_count = CV_LOG_LEVEL_COUNT;

int cv_log_facility_find(const char *name)
{
    if (!name)
        return -1;
    for (int i = 0; i < CV_LOG_FACILITY_COUNT; ++i) {
        if (cv_strcasecmp(_cv_log_facility_names[i], name) == 0)
            return i;
    }
    return -1;
}

void cv_log_msg_put(cv_msg_t *msg)
{
    cv_msg_put_u16(msg, CV_LOG_FACILITY_COUNT);
    for (int i = 0; i < CV_LOG_FACILITY_COUNT; ++i) {
        CV_BUG_ON(cv_msg_free_bytes (msg) == 0, "Out of space in cv_msg_t");
        cv_msg_put_str(msg, _cv_log_facility_names[i]);
        cv_msg_put_u8(msg, (u8)cv_log_levels[i]);
    }
}

bool cv_log_msg_get(cv_msg_t *msg)
{
    u16 count = 0;
    if (!msg || !cv_msg_get_u16(msg, &count)) {
        CV_LOG(CV_LOG_GENERAL, CV_LOG_ERROR,
               "Failed to read number of log facilities from cv_msg_t.");
        return false;
    }
    if (count != CV_LOG_FACILITY_COUNT) {
        CV_LOG(CV_LOG_GENERAL, CV_LOG_WARNING,
               "Mismatch in number of expected log facilities. Got=%u Expected=%u. "
               "Continuing with those I got.",
               (unsigned)count, (unsigned)CV_LOG_FACILITY_COUNT);
    }
    for (unsigned i = 0; i < count; ++i) {
        char name[max_facility_name + 1];
        if (!cv_msg_get_str(msg, name, sizeof name)) {
            CV_LOG(CV_LOG_GENERAL, CV_LOG_ERROR, "Failed to read log facility name.");
            return false;
        }
        u8 level = 0;
        if (!cv_msg_get_u8(msg, &level)) {
            CV_LOG(CV_LOG_GENERAL, CV_LOG_ERROR, "Failed to read log facility level.");
            return false;
        }
        if (level >= CV_LOG_LEVEL_COUNT) {
            CV_LOG(CV_LOG_GENERAL, CV_LOG_WARNING, "Log level=%u is too high for '%s'.",
                   (unsigned)level, name);
            continue;
        }
        const int facility = cv_log_facility_find(name);
        if (facility < 0) {
            CV_LOG(CV_LOG_GENERAL, CV_LOG_WARNING, "Failed to find any log facility named '%s'.",
                   name);
            continue;
        }
        CV_LOG(CV_LOG_GENERAL, CV_LOG_DEBUG, "Setting loglevel %s for [%s]",
               cv_log_level_names[level], _cv_log_facility_names[facility]);
        cv_log_levels[facility] = level;
    }
    return true;
}
