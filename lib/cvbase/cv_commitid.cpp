#include "cv_commitid.h"

#include "cv_bug.h"
#include "cv_env.h"
#include "cv_msg.h"
#include "cv_string.h"
#include "cv_time.h"

#include <stdio.h>
#include <string.h>

void cv_commitid_clear(cv_commitid_t *id)
{
    memset(id, 0, sizeof *id);
}

char *cv_commitid_snprintf(const cv_commitid_t *id, char *buf, size_t size)
{
    snprintf(buf, size, "SeqNo=%llu TimeStamp=%llu SystemID='%s' Log='%s'",
             (unsigned long long)id->seqno, (unsigned long long)id->timestamp, id->systemid,
             id->log);
    return buf;
}

void cv_commitid_copy(cv_commitid_t *dst, const cv_commitid_t *src)
{
    dst->seqno = src->seqno;
    dst->timestamp = src->timestamp;
    cv_strlcpy(dst->systemid, src->systemid, sizeof dst->systemid);
    cv_strlcpy(dst->log, src->log, sizeof dst->log);
}

void cv_commitid_set(cv_commitid_t *id, u64 seqno, u64 timestamp, const char *log)
{
    id->seqno = seqno;
    id->timestamp = timestamp;
    cv_strlcpy(id->systemid, cv_env_machineid(), sizeof id->systemid);
    cv_strlcpy(id->log, log ? log : "", sizeof id->log);
}

void cv_commitid_next(cv_commitid_t *id, const char *log)
{
    u64 now;
    cv_time_ms(&now);
    cv_commitid_set(id, id->seqno + 1, now, log);
}

bool cv_commitid_msg_get(cv_commitid_t *id, cv_msg_t *msg)
{
    return cv_msg_get(msg, CV_MSG_U64, &id->seqno, CV_MSG_U64, &id->timestamp, CV_MSG_STRING,
                      (unsigned)sizeof id->systemid, id->systemid, CV_MSG_STRING,
                      (unsigned)sizeof id->log, id->log, CV_MSG_END);
}

char *cv_commitid_msg_put(const cv_commitid_t *commitid, cv_msg_t *msg)
{
    CV_BUG_ON(commitid->systemid[0] == '\0', "CommitID is cleared");
    if (!msg)
        return nullptr;
    cv_msg_put_u64(msg, commitid->seqno);
    cv_msg_put_u64(msg, commitid->timestamp);
    cv_msg_put_str(msg, commitid->systemid);
    return cv_msg_put_str(msg, commitid->log);
}
