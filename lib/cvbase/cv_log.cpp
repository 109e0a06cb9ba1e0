#include "cv_log.h"
#include "cv_log_p.h"

#include "cv_bug.h"
#include "cv_msg.h"
#include "cv_string.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <syslog.h>

namespace {

const char *const facility_names[CV_LOG_FACILITY_COUNT] = {
    "Core",       "Memory",     "Config",      "Database",  "Statistics", "Network",
    "Session",    "Transaction", "Notice",     "FileServer", "Crypto",    "Auth",
    "Users",      "Subscribers", "General",    "Shaping",   "Classifier", "Rules",
    "Objects",    "Pipes",      "Tunnels",     "Nat",       "Traffic",    "Flows",
    "Hosts",      "Services",   "Protocols",   "Interfaces", "Routing",   "Dns",
    "Dhcp",       "Radius",     "Locks",       "Timers",    "Threads",    "Events",
    "Alarms",     "Packets",    "Counters",    "Drivers",   "Cluster",    "Replication",
    "Backup",     "Upgrade",    "License",     "Web",       "Api",        "Capture",
    "Hardware",   "Storage",    "Trace",       "Scheduler", "Misc",
};

unsigned stderr_threshold = CV_LOG_ALERT;
cv_log_sink_t test_sink;
void *test_sink_user;

const char *level_name(unsigned level)
{
    return level < CV_LOG_LEVEL_COUNT ? cv_log_level_names[level] : "Unknown";
}

int hexdump_line(const char *text, void *user)
{
    const int *where = static_cast<const int *>(user);
    cv_log(where[0], (unsigned)where[1], "%s", text);
    return 0;
}

const unsigned max_facility_name = 63;

} // namespace

const char *const cv_log_level_names[CV_LOG_LEVEL_COUNT] = {
    "Emergency", "Alert", "Critical", "Error", "Warning", "Notice", "Info", "Debug", "Verbose",
};

int cv_log_levels[CV_LOG_FACILITY_COUNT] = {
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 4, 6, 4, 6, 6, 6, 6, 6, 6, 6, 4, 4, 6, 7, 6, 6,
};

const char *cv_log_facility_name(int facility)
{
    if (facility < 0 || facility >= CV_LOG_FACILITY_COUNT)
        return "Unknown";
    return facility_names[facility];
}

void cv_log(int facility, unsigned level, const char *fmt, ...)
{
    char text[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    const bool to_syslog = _cv_log_to_syslog();
    const char *fname = cv_log_facility_name(facility);
    const char *lname = level_name(level);
    if (to_syslog) {
        const int priority = level > CV_LOG_DEBUG ? CV_LOG_DEBUG : (int)level;
        char line[4200];
        snprintf(line, sizeof line, "[%s:%s] %s", fname, lname, text);
        syslog(priority, "%s", line);
        if (test_sink)
            test_sink(priority, line, test_sink_user);
    }
    if (level <= stderr_threshold)
        fprintf(stderr, "[%s:%s] %s\n", fname, lname, text);
}

void _cv_log_open_syslog(const char *ident, int syslog_facility)
{
    openlog(ident, 0, syslog_facility);
    CV_LOG(CV_LOG_GENERAL, CV_LOG_INFO, "LOGFILE STARTED");
}

void cv_log_set_test_sink(cv_log_sink_t sink, void *user)
{
    test_sink = sink;
    test_sink_user = user;
}

void cv_log_set_stderr_level(unsigned level)
{
    stderr_threshold = level;
}

unsigned cv_log_set_level(unsigned facility, unsigned level)
{
    if (level < CV_LOG_LEVEL_COUNT && facility < CV_LOG_FACILITY_COUNT)
        cv_log_levels[facility] = (int)level;
    return level;
}

bool cv_log_set_all_levels(unsigned level)
{
    if (level >= CV_LOG_LEVEL_COUNT)
        return false;
    for (int &l : cv_log_levels)
        l = (int)level;
    return true;
}

int cv_log_facility_find(const char *name)
{
    if (!name)
        return -1;
    for (int i = 0; i < CV_LOG_FACILITY_COUNT; ++i) {
        if (cv_strcasecmp(facility_names[i], name) == 0)
            return i;
    }
    return -1;
}

void cv_log_hexdump(int facility, unsigned level, const u8 *data, unsigned len)
{
    int where[2] = {facility, (int)level};
    cv_hexdump(data, len, hexdump_line, where);
}

void cv_log_msg_put(cv_msg_t *msg)
{
    cv_msg_put_u16(msg, CV_LOG_FACILITY_COUNT);
    for (int i = 0; i < CV_LOG_FACILITY_COUNT; ++i) {
        CV_BUG_ON(cv_msg_free_bytes (msg) == 0, "Out of space in cv_msg_t");
        cv_msg_put_str(msg, facility_names[i]);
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
               cv_log_level_names[level], facility_names[facility]);
        cv_log_levels[facility] = level;
    }
    return true;
}
