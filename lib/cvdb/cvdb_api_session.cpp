#include "cvdb_api_commands.h"

#include "cvdb_api_reader_p.h"

#include "cv_bug.h"
#include "cv_malloc.h"
#include "cv_string.h"

cvdb_api_msg_cid_t cvdb_api_session_destroy(cvdb_api_handle_t *handle, cvdb_api_session_t session)
{
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = cvdb_api_cmd_new(handle, CVDB_MSG_SESSION_DESTROY, 0, &cid);
    cv_msg_put_u32(msg, session);
    return cvdb_api_cmd_send(handle, msg, cid);
}

cvdb_api_msg_cid_t cvdb_api_session_version(cvdb_api_handle_t *handle, cvdb_api_session_t session)
{
    return cvdb_api_cmd_header_only(handle, CVDB_MSG_SESSION_VERSION, session);
}

cvdb_api_msg_cid_t cvdb_api_session_diag(cvdb_api_handle_t *handle, cvdb_api_session_t session)
{
    return cvdb_api_cmd_header_only(handle, CVDB_MSG_SESSION_DIAG, session);
}

u32 cvdb_api_msg_data_u32(cvdb_api_msg_t *reply)
{
    u32 value = 0;
    if (cvdb_api_msg_type(reply) == CVDB_API_MSG_TYPE_DATA) {
        cvdb_api_reader r = CVDB_API_READER(reply, "session.c");
        CVDB_READ_U32(&r, &value);
    }
    return value;
}

cv_list_t *cvdb_api_session_diag_handle(cvdb_api_msg_t *reply, cv_list_t *list)
{
    if (cvdb_api_msg_type(reply) != CVDB_API_MSG_TYPE_DATA)
        return list;
    cv_list_t *texts = nullptr;
    char text[CVDB_API_DIAG_TEXT_MAX + 1];
    cvdb_api_reader r = CVDB_API_READER(reply, "session.c");
    while (cvdb_api_reader_left(&r) > 0 && CVDB_READ_STR(&r, text, sizeof text)) {
        char *copy = cv_strdup("cvdb_api_session_diag_handle", text);
        cv_list_t *longer = copy ? cv_list_prepend(CV_LIST_ID_GENERIC, texts, copy) : nullptr;
        if (!longer) {
            cv_free(copy);
            break;
        }
        texts = longer;
    }
    return cv_list_concat(list, cv_list_reverse(texts));
}

cvdb_api_msg_cid_t cvdb_api_transaction_begin_ex(cvdb_api_handle_t *handle,
                                                 cvdb_api_session_t session, u32 kind, u8 flag)
{
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = cvdb_api_cmd_new(handle, CVDB_MSG_TRANSACTION_BEGIN, session, &cid);
    cv_msg_put_u32(msg, kind);
    cv_msg_put_u8(msg, flag);
    return cvdb_api_cmd_send(handle, msg, cid);
}

cvdb_api_msg_cid_t cvdb_api_transaction_begin(cvdb_api_handle_t *handle,
                                              cvdb_api_session_t session, u32 kind)
{
    return cvdb_api_transaction_begin_ex(handle, session, kind, 0);
}

cvdb_api_msg_cid_t cvdb_api_transaction_commit(cvdb_api_handle_t *handle,
                                               cvdb_api_session_t session, const char *message)
{
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = cvdb_api_cmd_new(handle, CVDB_MSG_TRANSACTION_COMMIT, session, &cid);
    cv_msg_put_str(msg, message);
    return cvdb_api_cmd_send(handle, msg, cid);
}

cvdb_api_msg_cid_t cvdb_api_transaction_rollback(cvdb_api_handle_t *handle,
                                                 cvdb_api_session_t session)
{
    return cvdb_api_cmd_header_only(handle, CVDB_MSG_TRANSACTION_ROLLBACK, session);
}

bool _cvdb_api_resource_commitid_handle(cvdb_api_msg_t *amsg, cv_commitid_t *commitid)
{
    if (amsg == ((void *)0))
        _cv_bug("resource.c", __LINE__, __func__, "amsg == ((void *)0)");
    const u32 type = amsg->type;
    if (type != CVDB_API_MSG_TYPE_DATA && type != CVDB_API_MSG_TYPE_BCAST_COMMIT)
        _cv_bug("resource.c", __LINE__, __func__,
                "type != CVDB_API_MSG_TYPE_DATA && type != CVDB_API_MSG_TYPE_BCAST_COMMIT");
    if (!cvdb_api_commit_ids) {
        cv_commitid_clear(commitid);
        return false;
    }
    if (cv_commitid_msg_get(commitid, amsg->msg))
        return true;
    cvdb_api_msg_report(amsg, __func__, "resource.c", __LINE__);
    return false;
}

bool cvdb_api_transaction_begin_handle(cvdb_api_msg_t *reply, cv_commitid_t *commitid)
{
    return _cvdb_api_resource_commitid_handle(reply, commitid);
}

bool cvdb_api_transaction_commit_handle(cvdb_api_msg_t *reply, cv_commitid_t *commitid)
{
    return _cvdb_api_resource_commitid_handle(reply, commitid);
}

bool cvdb_api_bcast_commit_handle(cvdb_api_msg_t *reply, cv_commitid_t *commitid)
{
    return _cvdb_api_resource_commitid_handle(reply, commitid);
}
