// The base library's field-list reader: a field the message cannot supply leaves its
// destination zeroed.
#include "cv_msg.h"
#include "cv_msg_p.h"

bool cv_msg_get(cv_msg_t *msg, ...)
{
    static const cv_msg_field_readers_t readers = {
        cv_msg_get_u8, cv_msg_get_u16, cv_msg_get_u32, cv_msg_get_u64, cv_msg_get_str,
        cv_msg_get_bytes,
    };
    va_list ap;
    va_start(ap, msg);
    const bool ok = _cv_msg_get_fields(msg, &readers, ap);
    va_end(ap);
    return ok;
}
