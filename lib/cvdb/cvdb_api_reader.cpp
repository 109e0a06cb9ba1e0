#include "cvdb_api_reader_p.h"

#include <string.h>

namespace {

bool missing(cvdb_api_reader *r, int line)
{
    if (r->quiet)
        cvdb_api_msg_note_fault(r->reply, r->function, r->source, line);
    else
        cvdb_api_msg_report(r->reply, r->function, r->source, line);
    return false;
}

} // namespace

cvdb_api_reader cvdb_api_reader_start(cvdb_api_msg_t *reply, const char *function,
                                      const char *source)
{
    return cvdb_api_reader { reply, cvdb_api_msg_payload(reply), function, source, false };
}

unsigned cvdb_api_reader_left(const cvdb_api_reader *r)
{
    return r->msg ? cv_msg_unread_bytes(r->msg) : 0;
}

void cvdb_api_reader_fail(cvdb_api_reader *r, int line)
{
    missing(r, line);
    if (r->msg)
        r->msg->read_pos = r->msg->len;
}

bool cvdb_api_reader_u8(cvdb_api_reader *r, u8 *out, int line)
{
    return cv_msg_get_u8(r->msg, out) || missing(r, line);
}

bool cvdb_api_reader_u16(cvdb_api_reader *r, u16 *out, int line)
{
    return cv_msg_get_u16(r->msg, out) || missing(r, line);
}

bool cvdb_api_reader_u32(cvdb_api_reader *r, u32 *out, int line)
{
    return cv_msg_get_u32(r->msg, out) || missing(r, line);
}

bool cvdb_api_reader_u64(cvdb_api_reader *r, u64 *out, int line)
{
    return cv_msg_get_u64(r->msg, out) || missing(r, line);
}

bool cvdb_api_reader_str_ref(cvdb_api_reader *r, const char **text, u32 *len, int line)
{
    const unsigned before = cvdb_api_reader_left(r);
    if (cv_msg_get_str_ref(r->msg, text, len))
        return true;
    if (before >= 4)
        cvdb_api_reader_fail(r, line); // the count runs past the payload
    else
        missing(r, line);
    return false;
}

bool cvdb_api_reader_str(cvdb_api_reader *r, char *dst, unsigned size, int line)
{
    if (size)
        dst[0] = '\0';
    const char *text;
    u32 len;
    if (!cvdb_api_reader_str_ref(r, &text, &len, line))
        return false;
    if (size) {
        const u32 keep = len < size - 1 ? len : size - 1;
        if (keep)
            memcpy(dst, text, keep);
        dst[keep] = '\0';
    }
    return true;
}

bool cvdb_api_reader_u64s(cvdb_api_reader *r, u64 *dst, unsigned n, int line)
{
    if (cvdb_api_reader_left(r) < 8u * n) {
        cvdb_api_reader_fail(r, line);
        return false;
    }
    for (unsigned i = 0; i < n; ++i)
        cv_msg_get_u64(r->msg, &dst[i]);
    return true;
}
