// The base library's field-list reader: a field the message cannot supply leaves its
// destination zeroed.
#include "cv_msg.h"

#include <stdarg.h>

bool cv_msg_get(cv_msg_t *msg, ...)
{
    va_list ap;
    va_start(ap, msg);
    bool ok = true;
    for (bool more = true; more && ok;) {
        const int code = va_arg(ap, int);
        switch (code) {
        case CV_MSG_END:
            more = false;
            break;
        case CV_MSG_U8:
        case CV_MSG_S8:
            ok = cv_msg_get_u8(msg, va_arg(ap, u8 *));
            break;
        case CV_MSG_U16:
        case CV_MSG_S16:
            ok = cv_msg_get_u16(msg, va_arg(ap, u16 *));
            break;
        case CV_MSG_U32:
        case CV_MSG_S32:
            ok = cv_msg_get_u32(msg, va_arg(ap, u32 *));
            break;
        case CV_MSG_U64:
        case CV_MSG_S64:
            ok = cv_msg_get_u64(msg, va_arg(ap, u64 *));
            break;
        case CV_MSG_STRING: {
            const unsigned size = va_arg(ap, unsigned);
            char *buf = va_arg(ap, char *);
            ok = cv_msg_get_str(msg, buf, size);
            break;
        }
        case CV_MSG_BYTES: {
            const unsigned n = va_arg(ap, unsigned);
            void *dst = va_arg(ap, void *);
            ok = cv_msg_get_bytes(msg, dst, n);
            break;
        }
        default:
            // Unknown codes are passed over; the next argument is taken as a code.
            break;
        }
    }
    va_end(ap);
    return ok;
}
