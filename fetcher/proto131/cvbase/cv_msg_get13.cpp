// The 13.x revisions' field-list reader: a field the message cannot supply leaves its
// destination as it was (a string keeps only the NUL put into its last byte first).
#include "cv_msg.h"

#include <stdarg.h>
#include <string.h>

namespace {

template <typename T>
bool get_kept(cv_msg_t *msg, T *out, bool (*get)(cv_msg_t *, T *))
{
    T v;
    if (!get(msg, &v))
        return false;
    if (out)
        *out = v;
    return true;
}

bool get_bytes_kept(cv_msg_t *msg, void *dst, unsigned n)
{
    if (!msg || cv_msg_unread_bytes(msg) < n)
        return false;
    return cv_msg_get_bytes(msg, dst, n);
}

bool get_str_kept(cv_msg_t *msg, char *dst, unsigned size)
{
    if (size > 0)
        dst[size - 1] = '\0';
    u32 count;
    if (!get_kept(msg, &count, cv_msg_get_u32))
        return false;
    if (count == 0) {
        if (size > 0)
            dst[0] = '\0';
        return true;
    }
    const unsigned copy = size == 0 ? 0 : (count < size - 1 ? count : size - 1);
    if (!get_bytes_kept(msg, dst, copy))
        return false;
    if (size > 0)
        dst[copy] = '\0';
    return count == copy || get_bytes_kept(msg, nullptr, count - copy);
}

} // namespace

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
            ok = get_kept(msg, va_arg(ap, u8 *), cv_msg_get_u8);
            break;
        case CV_MSG_U16:
        case CV_MSG_S16:
            ok = get_kept(msg, va_arg(ap, u16 *), cv_msg_get_u16);
            break;
        case CV_MSG_U32:
        case CV_MSG_S32:
            ok = get_kept(msg, va_arg(ap, u32 *), cv_msg_get_u32);
            break;
        case CV_MSG_U64:
        case CV_MSG_S64:
            ok = get_kept(msg, va_arg(ap, u64 *), cv_msg_get_u64);
            break;
        case CV_MSG_STRING: {
            const unsigned size = va_arg(ap, unsigned);
            char *buf = va_arg(ap, char *);
            ok = get_str_kept(msg, buf, size);
            break;
        }
        case CV_MSG_BYTES: {
            const unsigned n = va_arg(ap, unsigned);
            void *dst = va_arg(ap, void *);
            ok = get_bytes_kept(msg, dst, n);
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
