#include "cvdb_api_commands.h"

#include "cv_malloc.h"

u32 cvdb_api_sysinfo_handle(cvdb_api_msg_t *reply, char *first, char *second, unsigned size)
{
    u32 word = 0;
    if (cvdb_api_msg_type(reply) != CVDB_API_MSG_TYPE_SYSINFO || !cv_msg_get_u32(reply->msg, &word))
        return 0;
    if (first)
        cv_msg_get_str(reply->msg, first, size);
    else
        cv_msg_get_str(reply->msg, nullptr, 0);
    if (second)
        cv_msg_get_str(reply->msg, second, size);
    return word;
}

namespace {

char *notice_reason(cvdb_api_msg_t *reply, u32 kind, const char *usage)
{
    if (cvdb_api_msg_type(reply) != kind || cv_msg_unread_bytes(reply->msg) < 4)
        return nullptr;
    char *text = static_cast<char *>(cv_malloc(usage, CVDB_API_NOTICE_TEXT_SIZE));
    if (text && !cv_msg_get_str(reply->msg, text, CVDB_API_NOTICE_TEXT_SIZE)) {
        cv_free(text);
        return nullptr;
    }
    return text;
}

} // namespace

char *cvdb_api_restarting_handle(cvdb_api_msg_t *reply)
{
    return notice_reason(reply, CVDB_API_MSG_TYPE_RESTARTING, "cvdb_api_restarting_handle");
}

char *cvdb_api_reloading_handle(cvdb_api_msg_t *reply)
{
    return notice_reason(reply, CVDB_API_MSG_TYPE_RELOADING, "cvdb_api_reloading_handle");
}
