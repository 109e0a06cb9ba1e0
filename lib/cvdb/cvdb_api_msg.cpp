#include "cvdb_api_msg.h"

#include "cvdb_api_commands.h"
#include "cvdb_api_reader_p.h"

#include "cv_malloc.h"

int cvdb_api_msg_kind_of(u32 wire_type)
{
    switch (wire_type) {
    case CVDB_MSG_REPLY_AUTH: return CVDB_API_MSG_TYPE_AUTH;
    case CVDB_MSG_REPLY_BCAST_COMMIT: return CVDB_API_MSG_TYPE_BCAST_COMMIT;
    case CVDB_MSG_REPLY_OK: return CVDB_API_MSG_TYPE_OK;
    case CVDB_MSG_REPLY_ERROR: return CVDB_API_MSG_TYPE_ERROR;
    case CVDB_MSG_REPLY_CRITICAL: return CVDB_API_MSG_TYPE_CRITICAL;
    case CVDB_MSG_REPLY_ERROR2: return CVDB_API_MSG_TYPE_ERROR2;
    case CVDB_MSG_REPLY_DATA: return CVDB_API_MSG_TYPE_DATA;
    case CVDB_MSG_REPLY_SYSINFO: return CVDB_API_MSG_TYPE_SYSINFO;
    case CVDB_MSG_REPLY_SESSION_DESTROYED: return CVDB_API_MSG_TYPE_SESSION_DESTROYED;
    case CVDB_MSG_REPLY_RESTARTING: return CVDB_API_MSG_TYPE_RESTARTING;
    case CVDB_MSG_REPLY_RELOADING: return CVDB_API_MSG_TYPE_RELOADING;
    case CVDB_MSG_REPLY_SESSION_DETACHED: return CVDB_API_MSG_TYPE_SESSION_DETACHED;
    default: return -1;
    }
}

namespace {

bool has_session(int kind)
{
    return (kind >= CVDB_API_MSG_TYPE_BCAST_COMMIT && kind <= CVDB_API_MSG_TYPE_DATA)
        || kind == CVDB_API_MSG_TYPE_SESSION_DESTROYED
        || kind == CVDB_API_MSG_TYPE_SESSION_DETACHED;
}

bool has_cid(int kind)
{
    return kind >= CVDB_API_MSG_TYPE_OK && kind <= CVDB_API_MSG_TYPE_DATA;
}

bool has_reason(int kind)
{
    if (kind == CVDB_API_MSG_TYPE_BCAST_COMMIT)
        return !cvdb_api_commit_ids;
    return kind == CVDB_API_MSG_TYPE_ERROR || kind == CVDB_API_MSG_TYPE_CRITICAL
        || kind == CVDB_API_MSG_TYPE_ERROR2 || kind == CVDB_API_MSG_TYPE_SESSION_DESTROYED
        || kind == CVDB_API_MSG_TYPE_SESSION_DETACHED;
}

} // namespace

cvdb_api_msg_t *cvdb_api_msg_new(cv_msg_t *frame, cvdb_api_error_callback_t callback,
                                 void *user_data)
{
    if (!frame)
        return nullptr;
    const int kind = cvdb_api_msg_kind_of(frame->type);
    cvdb_api_msg_t *reply = kind < 0 ? nullptr
        : static_cast<cvdb_api_msg_t *>(cv_malloc0("cvdb_api_msg_t", sizeof(cvdb_api_msg_t)));
    if (!reply) {
        cv_msg_destroy(frame);
        return nullptr;
    }
    reply->type = (u32)kind;
    reply->msg = frame;
    if ((has_session(kind) && !cv_msg_get_u32(frame, &reply->session))
        || (has_cid(kind) && !cv_msg_get_u32(frame, &reply->cid))) {
        cvdb_api_msg_destroy(reply);
        return nullptr;
    }
    reply->error_callback = callback;
    reply->error_user_data = user_data;
    // A 13.x broadcast commit without a reason text ends after its session id.
    const bool bareCommit =
            kind == CVDB_API_MSG_TYPE_BCAST_COMMIT && cv_msg_unread_bytes(frame) == 0;
    if (has_reason(kind) && !bareCommit) {
        cvdb_api_reader r = cvdb_api_reader_start(reply, "cvdb_api_msg_new", "msg.c");
        CVDB_READ_STR(&r, reply->reason, sizeof reply->reason);
    }
    return reply;
}

void cvdb_api_msg_destroy(cvdb_api_msg_t *reply)
{
    if (!reply)
        return;
    cv_msg_destroy(reply->msg);
    cv_free(reply);
}

u32 cvdb_api_msg_type(const cvdb_api_msg_t *reply)
{
    return reply ? reply->type : (u32)CVDB_API_MSG_TYPE_CRITICAL;
}

cvdb_api_session_t cvdb_api_msg_session(const cvdb_api_msg_t *reply)
{
    return reply ? reply->session : 0;
}

cvdb_api_msg_cid_t cvdb_api_msg_cid(const cvdb_api_msg_t *reply)
{
    return reply ? reply->cid : 0;
}

cv_msg_t *cvdb_api_msg_payload(const cvdb_api_msg_t *reply)
{
    return reply ? reply->msg : nullptr;
}

const char *cvdb_api_msg_reason(const cvdb_api_msg_t *reply)
{
    return reply->reason;
}

void cvdb_api_msg_note_fault(cvdb_api_msg_t *reply, const char *function, const char *source,
                             int line)
{
    if (!reply || reply->fault_function)
        return;
    reply->fault_function = function ? function : "";
    reply->fault_source = source ? source : "";
    reply->fault_line = line;
}

bool cvdb_api_msg_has_fault(const cvdb_api_msg_t *reply)
{
    return reply && reply->fault_function;
}

void cvdb_api_msg_report(cvdb_api_msg_t *reply, const char *function, const char *source,
                         int line)
{
    cvdb_api_msg_note_fault(reply, function, source, line);
    if (!reply || !reply->error_callback)
        return;
    const cvdb_api_error_callback_t callback = reply->error_callback;
    reply->error_callback = nullptr;
    callback(reply->msg, function, source, line, reply->error_user_data);
}
