// Commit id: names one committed change on a server (sequence number, time, system, log text).
#ifndef CV_COMMITID_H
#define CV_COMMITID_H

#include "cv_types.h"

typedef struct cv_msg cv_msg_t;

typedef struct cv_commitid {
    u64 seqno;
    u64 timestamp; // milliseconds since 1970-01-01 UTC
    char systemid[20];
    char log[512];
} cv_commitid_t;

void cv_commitid_clear(cv_commitid_t *id);
char *cv_commitid_snprintf(const cv_commitid_t *id, char *buf, size_t size);
void cv_commitid_copy(cv_commitid_t *dst, const cv_commitid_t *src);
void cv_commitid_set(cv_commitid_t *id, u64 seqno, u64 timestamp, const char *log);
void cv_commitid_next(cv_commitid_t *id, const char *log);
// 1 when all four fields were read.
bool cv_commitid_msg_get(cv_commitid_t *id, cv_msg_t *msg);
// Appends the id; returns the position of the written log text, or null when it did not fit.
char *cv_commitid_msg_put(const cv_commitid_t *id, cv_msg_t *msg);

#endif
