#include "cvdb_api_commands.h"

#include "cvdb_api_reader_p.h"

#include <string.h>

bool cvdb_api_auth(cvdb_api_handle_t *handle, const char *user, const char *password)
{
    cvdb_api_handle_set_user(handle, user);
    if (!handle)
        return false;
    cv_msg_t *msg = cv_msg_new(CVDB_MSG_AUTH);
    if (!msg)
        return false;
    cv_msg_put_str(msg, user);
    cv_msg_put_str(msg, password);
    const bool queued = cvdb_api_handle_queue(handle, msg);
    explicit_bzero(msg->data, msg->len);
    cv_msg_destroy(msg);
    return queued;
}

bool cvdb_api_auth_handle(cvdb_api_msg_t *reply, cvdb_api_auth_info_t *info)
{
    if (cvdb_api_msg_type(reply) != CVDB_API_MSG_TYPE_AUTH)
        return false;
    cvdb_api_reader r = CVDB_API_READER(reply, "auth.c");
    u8 ok;
    if (!CVDB_READ_U8(&r, &ok) || ok == 0)
        return false;
    cvdb_api_auth_info_t got;
    if (cvdb_api_auth_two_words) {
        // A word that is missing reads 0; the reply is no shorter than its protocol allows.
        cv_msg_get_u64(r.msg, &got.permissions1);
        cv_msg_get_u64(r.msg, &got.permissions2);
    } else {
        CVDB_READ_U64(&r, &got.permissions1);
        CVDB_READ_U64(&r, &got.permissions2);
    }
    // The last two fields are optional: a missing one reads 0 without a report.
    cv_msg_get_u64(r.msg, &got.permissions3);
    cv_msg_get_u32(r.msg, &got.extra);
    if (info)
        *info = got;
    return true;
}
