#include "cvdb_api_commands.h"
#include "cvdb_api_reader_p.h"

#include "cv_malloc.h"

u32 cvdb_api_sysinfo_handle(cvdb_api_msg_t *reply, char *first, char *second, unsigned size)
{
    u32 word = 0;
    if (cvdb_api_msg_type(reply) != CVDB_API_MSG_TYPE_SYSINFO)
        return 0;
    cvdb_api_reader r = CVDB_API_READER(reply, "notice.c");
    if (!CVDB_READ_U32(&r, &word))
        return 0;
    if (!CVDB_READ_STR(&r, first, first ? size : 0))
        return word;
    if (second)
        CVDB_READ_STR(&r, second, size);
    return word;
}

namespace {

char *notice_reason(cvdb_api_msg_t *reply, u32 kind, const char *usage)
{
    if (cvdb_api_msg_type(reply) != kind)
        return nullptr;
    cvdb_api_reader r = CVDB_API_READER(reply, "notice.c");
    if (cvdb_api_reader_left(&r) < 4) {
        CVDB_READ_FAIL(&r);
        return nullptr;
    }
    char *text = static_cast<char *>(cv_malloc(usage, CVDB_API_NOTICE_TEXT_SIZE));
    if (text && !CVDB_READ_STR(&r, text, CVDB_API_NOTICE_TEXT_SIZE)) {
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
