// Log facilities and levels of the cv_ library: gated per facility, written to the system log
// and, for the most important levels, to standard error.
#ifndef CV_LOG_H
#define CV_LOG_H

#include "cv_types.h"

typedef struct cv_msg cv_msg_t;

typedef enum cv_log_facility {
    CV_LOG_MEMORY = 1,
    CV_LOG_STATISTICS = 4,
    CV_LOG_GENERAL = 14,
    CV_LOG_LOCKS = 32,
    CV_LOG_FACILITY_COUNT = 53
} cv_log_facility_t;

typedef enum cv_log_level {
    CV_LOG_EMERGENCY = 0,
    CV_LOG_ALERT = 1,
    CV_LOG_CRITICAL = 2,
    CV_LOG_ERROR = 3,
    CV_LOG_WARNING = 4,
    CV_LOG_NOTICE = 5,
    CV_LOG_INFO = 6,
    CV_LOG_DEBUG = 7,
    CV_LOG_VERBOSE = 8,
    CV_LOG_LEVEL_COUNT = 9
} cv_log_level_t;

extern const char *const cv_log_level_names[CV_LOG_LEVEL_COUNT];
// Current level of each facility; a message is written when its level does not exceed it.
extern int cv_log_levels[CV_LOG_FACILITY_COUNT];

static inline bool cv_log_enabled(int facility, unsigned level)
{
    return facility >= 0 && facility < CV_LOG_FACILITY_COUNT
        && cv_log_levels[facility] >= (int)level;
}

// The gate every caller applies: formats and logs only when the facility's level allows.
#define CV_LOG(facility, level, ...)                                                         \
    do {                                                                                     \
        if (cv_log_enabled((facility), (level)))                                             \
            cv_log((facility), (level), __VA_ARGS__);                                        \
    } while (0)

// Writes "[facility:level] text" (text cut at 4095 characters); does not test the gate.
void cv_log(int facility, unsigned level, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
void cv_log_open(const char *ident, int syslog_facility);
void cv_log_set_stderr_level(unsigned level);
unsigned cv_log_set_level(unsigned facility, unsigned level);
bool cv_log_set_all_levels(unsigned level);
int cv_log_facility_find(const char *name);
const char *cv_log_facility_name(int facility);
void cv_log_hexdump(int facility, unsigned level, const u8 *data, unsigned len);

// The level table as a message: u16 count, then per facility [string name][u8 level].
void cv_log_msg_put(cv_msg_t *msg);
bool cv_log_msg_get(cv_msg_t *msg);

// Test hook: sees every line handed to the system log, with its syslog priority.
typedef void (*cv_log_sink_t)(int priority, const char *line, void *user);
void cv_log_set_test_sink(cv_log_sink_t sink, void *user);

#endif
