#include "cv_msg.h"
#include "cv_msg_p.h"

#include "cv_bug.h"
#include "cv_fifo.h"
#include "cv_init.h"
#include "cv_lock.h"
#include "cv_lock_p.h"
#include "cv_log.h"
#include "cv_malloc.h"
#include "cv_ringbuf.h"

#include <errno.h>
#include <poll.h>
#include <stddef.h>
#include <string.h>
#include <unistd.h>

bool cv_msg_use_pool;

namespace {

cv_lock_t pool_lock = CV_LOCK_INITIALIZER;
cv_fifo_t *pool_fifo;
cv_msg_t *pool_block;

const char *source_name()
{
    const char *slash = strrchr(__FILE__, '/');
    return slash ? slash + 1 : __FILE__;
}

void check_memid(const cv_msg_t *msg, u32 expected, const char *expected_name, const char *func,
                 int line)
{
    if (msg->memid != expected)
        CV_LOG(CV_LOG_GENERAL, CV_LOG_ERROR, "MEMID mismatch: %X was not %X for %s check [%s:%s/%d] on %p",
               msg->memid, expected, expected_name, func, source_name(), line, (const void *)msg);
}

bool put_be(cv_msg_t *msg, u64 v, unsigned width)
{
    if (!msg || (unsigned)msg->len + width > CV_MSG_MAX_PAYLOAD)
        return false;
    for (unsigned i = 0; i < width; ++i)
        msg->data[msg->len + i] = (u8)(v >> (8 * (width - 1 - i)));
    msg->len = (u16)(msg->len + width);
    return true;
}

bool get_be(cv_msg_t *msg, u64 *v, unsigned width)
{
    *v = 0;
    if (!msg || cv_msg_unread_bytes(msg) < width)
        return false;
    for (unsigned i = 0; i < width; ++i)
        *v = (*v << 8) | msg->data[msg->read_pos + i];
    msg->read_pos = (u16)(msg->read_pos + width);
    return true;
}

template <typename T>
bool get_int(cv_msg_t *msg, T *out)
{
    u64 v;
    const bool ok = get_be(msg, &v, sizeof(T));
    if (out)
        *out = (T)v;
    return ok;
}

u32 be32(const u8 *p)
{
    return ((u32)p[0] << 24) | ((u32)p[1] << 16) | ((u32)p[2] << 8) | p[3];
}

// Peeks the frame header; false while fewer than 6 bytes are held.
bool peek_header(cv_ringbuf_t *rb, u32 *type, u32 *len)
{
    u8 h[CV_MSG_FRAME_HEADER];
    if (cv_ringbuf_used(rb) < CV_MSG_FRAME_HEADER)
        return false;
    cv_ringbuf_peek(rb, h, CV_MSG_FRAME_HEADER);
    *type = be32(h);
    *len = ((u32)h[4] << 8) | h[5];
    return true;
}

// Checks the next frame: false (after handling a broken one) unless a whole frame is held.
bool frame_ready(cv_ringbuf_t *rb, bool *broken, u32 *type, u32 *len)
{
    if (!rb || !peek_header(rb, type, len))
        return false;
    const unsigned whole = CV_MSG_FRAME_HEADER + *len;
    if (*len > CV_MSG_MAX_PAYLOAD) {
        CV_LOG(CV_LOG_GENERAL, CV_LOG_WARNING, "Totally broken message - size = %d", (int)*len);
        if (broken)
            *broken = true;
        if (cv_ringbuf_used(rb) >= whole)
            cv_ringbuf_skip(rb, whole);
        return false;
    }
    return cv_ringbuf_used(rb) >= whole;
}

void take_frame(cv_ringbuf_t *rb, cv_msg_t *msg, u32 type, u32 len)
{
    cv_ringbuf_skip(rb, CV_MSG_FRAME_HEADER);
    cv_ringbuf_read(rb, msg->data, len);
    msg->memid = CV_MEMID_MSG;
    msg->type = type;
    msg->len = (u16)len;
    msg->read_pos = 0;
}

} // namespace

cv_msg_t *cv_msg_new(u32 type)
{
    cv_msg_t *msg;
    if (cv_msg_use_pool) {
        cv_lock_lock(&pool_lock);
        msg = static_cast<cv_msg_t *>(cv_fifo_pop(pool_fifo));
        cv_lock_unlock(&pool_lock);
        if (!msg)
            return nullptr;
        check_memid(msg, CV_MEMID_MSG_FREE, "CV_MEMID_MSG_FREE", __func__, __LINE__);
    } else {
        msg = static_cast<cv_msg_t *>(cv_malloc("cv_msg_t", sizeof(cv_msg_t)));
        if (!msg)
            return nullptr;
    }
    msg->memid = CV_MEMID_MSG;
    cv_msg_reset(msg, type);
    return msg;
}

void cv_msg_destroy(cv_msg_t *msg)
{
    if (!msg)
        return;
    check_memid(msg, CV_MEMID_MSG, "CV_MEMID_MSG", __func__, __LINE__);
    if (!cv_msg_use_pool) {
        cv_free(msg);
        return;
    }
    msg->memid = CV_MEMID_MSG_FREE;
    cv_lock_lock(&pool_lock);
    cv_fifo_push(pool_fifo, msg);
    cv_lock_unlock(&pool_lock);
}

void cv_msg_reset(cv_msg_t *msg, u32 type)
{
    msg->type = type;
    msg->read_pos = 0;
    msg->len = 0;
}

bool cv_msg_is_empty(const cv_msg_t *msg)
{
    return msg->len == 0;
}

cv_msg_t *cv_msg_dup(const cv_msg_t *msg)
{
    cv_msg_t *copy = cv_msg_new(msg->type);
    if (!copy)
        return nullptr;
    memcpy(copy->data, msg->data, msg->len);
    copy->len = msg->len;
    copy->read_pos = msg->read_pos;
    return copy;
}

unsigned cv_msg_free_bytes(const cv_msg_t *msg)
{
    return CV_MSG_MAX_PAYLOAD - msg->len;
}

unsigned cv_msg_unread_bytes(const cv_msg_t *msg)
{
    return msg->read_pos < msg->len ? msg->len - msg->read_pos : 0;
}

bool cv_msg_put_u8(cv_msg_t *msg, u8 v)
{
    return put_be(msg, v, 1);
}

bool cv_msg_put_u16(cv_msg_t *msg, u16 v)
{
    return put_be(msg, v, 2);
}

bool cv_msg_put_u32(cv_msg_t *msg, u32 v)
{
    return put_be(msg, v, 4);
}

bool cv_msg_put_u64(cv_msg_t *msg, u64 v)
{
    return put_be(msg, v, 8);
}

u8 *cv_msg_put_bytes(cv_msg_t *msg, const void *src, unsigned n)
{
    if (!msg || n > cv_msg_free_bytes(msg))
        return nullptr;
    u8 *at = msg->data + msg->len;
    if (n)
        memcpy(at, src, n);
    msg->len = (u16)(msg->len + n);
    return at;
}

char *cv_msg_put_str(cv_msg_t *msg, const char *text)
{
    if (!msg)
        return nullptr;
    if (!text) {
        put_be(msg, 0, 4);
        return nullptr;
    }
    const size_t count = strlen(text) + 1;
    if (4 + count > cv_msg_free_bytes(msg))
        return nullptr;
    put_be(msg, count, 4);
    return reinterpret_cast<char *>(cv_msg_put_bytes(msg, text, (unsigned)count));
}

bool cv_msg_get_u8(cv_msg_t *msg, u8 *out)
{
    return get_int(msg, out);
}

bool cv_msg_get_u16(cv_msg_t *msg, u16 *out)
{
    return get_int(msg, out);
}

bool cv_msg_get_u32(cv_msg_t *msg, u32 *out)
{
    return get_int(msg, out);
}

bool cv_msg_get_u64(cv_msg_t *msg, u64 *out)
{
    return get_int(msg, out);
}

bool cv_msg_get_bytes(cv_msg_t *msg, void *dst, unsigned n)
{
    if (!msg || cv_msg_unread_bytes(msg) < n) {
        if (dst && n)
            memset(dst, 0, n);
        return false;
    }
    if (dst && n)
        memcpy(dst, msg->data + msg->read_pos, n);
    msg->read_pos = (u16)(msg->read_pos + n);
    return true;
}

bool cv_msg_get_str(cv_msg_t *msg, char *dst, unsigned size)
{
    if (size > 0) {
        dst[size - 1] = '\0';
        dst[0] = '\0';
    }
    u32 count;
    if (!cv_msg_get_u32(msg, &count))
        return false;
    if (count == 0)
        return true;
    const unsigned copy = size == 0 ? 0 : (count < size - 1 ? count : size - 1);
    if (!cv_msg_get_bytes(msg, dst, copy))
        return false;
    // A string without its NUL on the wire still ends inside the buffer.
    if (size > 0)
        dst[copy] = '\0';
    if (count > copy && !cv_msg_get_bytes(msg, nullptr, count - copy))
        return false;
    return true;
}

bool cv_msg_get_str_ref(cv_msg_t *msg, const char **text, u32 *len)
{
    *text = nullptr;
    *len = 0;
    if (!msg)
        return false;
    const u16 start = msg->read_pos;
    u32 count;
    if (!cv_msg_get_u32(msg, &count))
        return false;
    if (count > cv_msg_unread_bytes(msg)) {
        msg->read_pos = start;
        return false;
    }
    if (count == 0)
        return true;
    *text = reinterpret_cast<const char *>(msg->data + msg->read_pos);
    *len = (u32)strnlen(*text, count);
    msg->read_pos = (u16)(msg->read_pos + count);
    return true;
}

bool cv_msg_get_str_dup(cv_msg_t *msg, const char *usage, char **out, u32 *len)
{
    *out = nullptr;
    const u16 start = msg ? msg->read_pos : 0;
    const char *text;
    if (!cv_msg_get_str_ref(msg, &text, len))
        return false;
    if (!text)
        return true;
    char *copy = static_cast<char *>(cv_malloc(usage, (size_t)*len + 1));
    if (!copy) {
        msg->read_pos = start;
        *len = 0;
        return false;
    }
    memcpy(copy, text, *len);
    copy[*len] = '\0';
    *out = copy;
    return true;
}

bool _cv_msg_get_fields(cv_msg_t *msg, const cv_msg_field_readers_t *readers, va_list ap)
{
    bool ok = true;
    for (bool more = true; more && ok;) {
        const int code = va_arg(ap, int);
        switch (code) {
        case CV_MSG_END:
            more = false;
            break;
        case CV_MSG_U8:
        case CV_MSG_S8:
            ok = readers->get_u8(msg, va_arg(ap, u8 *));
            break;
        case CV_MSG_U16:
        case CV_MSG_S16:
            ok = readers->get_u16(msg, va_arg(ap, u16 *));
            break;
        case CV_MSG_U32:
        case CV_MSG_S32:
            ok = readers->get_u32(msg, va_arg(ap, u32 *));
            break;
        case CV_MSG_U64:
        case CV_MSG_S64:
            ok = readers->get_u64(msg, va_arg(ap, u64 *));
            break;
        case CV_MSG_STRING: {
            const unsigned size = va_arg(ap, unsigned);
            char *buf = va_arg(ap, char *);
            ok = readers->get_str(msg, buf, size);
            break;
        }
        case CV_MSG_BYTES: {
            const unsigned n = va_arg(ap, unsigned);
            void *dst = va_arg(ap, void *);
            ok = readers->get_bytes(msg, dst, n);
            break;
        }
        default:
            // Unknown codes are passed over; the next argument is taken as a code.
            break;
        }
    }
    return ok;
}

cv_msg_t *_cv_msg_read_msg(cv_ringbuf_t *rb, bool *broken)
{
    u32 type, len;
    if (!frame_ready(rb, broken, &type, &len))
        return nullptr;
    cv_msg_t *msg = cv_msg_new(type);
    if (msg)
        take_frame(rb, msg, type, len);
    return msg;
}

cv_msg_t *cv_msg_read_msg(cv_ringbuf_t *rb)
{
    return _cv_msg_read_msg(rb, nullptr);
}

bool cv_msg_read_msg_into(cv_ringbuf_t *rb, cv_msg_t *msg)
{
    u32 type, len;
    if (!msg || !frame_ready(rb, nullptr, &type, &len))
        return false;
    take_frame(rb, msg, type, len);
    return true;
}

cv_msg_t *cv_msg_read_msg_slimmed(cv_ringbuf_t *rb)
{
    CV_BUG_ON(cv_msg_use_pool);
    u32 type, len;
    if (!frame_ready(rb, nullptr, &type, &len))
        return nullptr;
    cv_msg_t *msg = static_cast<cv_msg_t *>(cv_malloc("cv_msg_t", offsetof(cv_msg_t, data) + len));
    if (msg)
        take_frame(rb, msg, type, len);
    return msg;
}

bool cv_msg_available(cv_ringbuf_t *rb)
{
    u32 type, len;
    return rb && peek_header(rb, &type, &len)
        && cv_ringbuf_used(rb) >= CV_MSG_FRAME_HEADER + len;
}

ssize_t _cv_msg_write_full(int fd, const void *data, size_t n)
{
    const u8 *p = static_cast<const u8 *>(data);
    size_t done = 0;
    while (done < n) {
        const ssize_t w = write(fd, p + done, n - done);
        if (w > 0) {
            done += (size_t)w;
            continue;
        }
        if (w == 0)
            return (ssize_t)done;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return -1;
        struct pollfd pfd = {fd, POLLOUT, 0};
        if (poll(&pfd, 1, -1) < 0 && errno != EINTR)
            return -1;
        if (pfd.revents & POLLERR)
            return -1;
    }
    return (ssize_t)done;
}

bool cv_msg_write_fd(int fd, const cv_msg_t *msg)
{
    u8 h[CV_MSG_FRAME_HEADER] = {(u8)(msg->type >> 24), (u8)(msg->type >> 16),
                                 (u8)(msg->type >> 8), (u8)msg->type,
                                 (u8)(msg->len >> 8), (u8)msg->len};
    if (_cv_msg_write_full(fd, h, 4) != 4)
        return false;
    if (_cv_msg_write_full(fd, h + 4, 2) != 2)
        return false;
    return _cv_msg_write_full(fd, msg->data, msg->len) == (ssize_t)msg->len;
}

bool cv_msg_pool_init(void)
{
    cv_msg_use_pool = (cv_init_flags() & CV_INIT_MSG_POOL) != 0;
    if (!cv_msg_use_pool)
        return true;
    cv_lock_init(&pool_lock, _cv_msg_pool_lock_id);
    pool_fifo = cv_fifo_new(CV_MSG_POOL_SIZE);
    pool_block = static_cast<cv_msg_t *>(cv_malloc("cv_msg_t", sizeof(cv_msg_t) * CV_MSG_POOL_SIZE));
    if (!pool_fifo || !pool_block)
        return false;
    for (unsigned i = 0; i < CV_MSG_POOL_SIZE; ++i) {
        pool_block[i].memid = CV_MEMID_MSG_FREE;
        cv_fifo_push(pool_fifo, &pool_block[i]);
    }
    return true;
}

void cv_msg_pool_exit(void)
{
    if (!cv_msg_use_pool)
        return;
    cv_free(pool_block);
    cv_fifo_destroy(pool_fifo);
    pool_block = nullptr;
    pool_fifo = nullptr;
    cv_msg_use_pool = false;
}
