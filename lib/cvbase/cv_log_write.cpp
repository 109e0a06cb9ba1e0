// Writing log lines, and the facility and level tables every revision of the log unit shares;
// a revision says how many of them it has.
#include "cv_log.h"
#include "cv_log_p.h"

#include <stdarg.h>
#include <stdio.h>
#include <syslog.h>

namespace {

unsigned stderr_threshold = CV_LOG_ALERT;
cv_log_sink_t test_sink;
void *test_sink_user;

const char *level_name(unsigned level)
{
    return level < _cv_log_level_count ? cv_log_level_names[level] : "Unknown";
}

} // namespace

const char *const _cv_log_facility_names[CV_LOG_FACILITY_COUNT] = {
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

const char *const cv_log_level_names[CV_LOG_LEVEL_COUNT] = {
    "Emergency", "Alert", "Critical", "Error", "Warning", "Notice", "Info", "Debug", "Verbose",
};

int cv_log_levels[CV_LOG_FACILITY_COUNT] = {
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 4, 6, 4, 6, 6, 6, 6, 6, 6, 6, 4, 4, 6, 7, 6, 6,
};

const char *cv_log_facility_name(int facility)
{
    if (facility < 0 || (unsigned)facility >= _cv_log_facility_count)
        return "Unknown";
    return _cv_log_facility_names[facility];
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
    if (level < _cv_log_level_count && facility < _cv_log_facility_count)
        cv_log_levels[facility] = (int)level;
    return level;
}

bool cv_log_set_all_levels(unsigned level)
{
    if (level >= _cv_log_level_count)
        return false;
    for (unsigned i = 0; i < _cv_log_facility_count; ++i)
        cv_log_levels[i] = (int)level;
    return true;
}
