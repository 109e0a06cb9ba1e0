// The 13.x revisions' field-list reader: a field the message cannot supply leaves its
// destination as it was (a string keeps only the NUL put into its last byte first).
#include "cv_msg.h"
#include "cv_msg_p.h"

namespace {

template <typename T, bool (*get)(cv_msg_t *, T *)>
bool get_kept(cv_msg_t *msg, T *out)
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
    if (!get_kept<u32, cv_msg_get_u32>(msg, &count))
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
    static const cv_msg_field_readers_t readers = {
        get_kept<u8, cv_msg_get_u8>, get_kept<u16, cv_msg_get_u16>,
        get_kept<u32, cv_msg_get_u32>, get_kept<u64, cv_msg_get_u64>, get_str_kept,
        get_bytes_kept,
    };
    va_list ap;
    va_start(ap, msg);
    const bool ok = _cv_msg_get_fields(msg, &readers, ap);
    va_end(ap);
    return ok;
}
