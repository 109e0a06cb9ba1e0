#include "cvdb_api_handle.h"

#include "cv_malloc.h"
#include "cv_string.h"

#include <errno.h>
#include <string.h>

namespace {

void put_frame_header(u8 *h, const cv_msg_t *msg)
{
    h[0] = (u8)(msg->type >> 24);
    h[1] = (u8)(msg->type >> 16);
    h[2] = (u8)(msg->type >> 8);
    h[3] = (u8)msg->type;
    h[4] = (u8)(msg->len >> 8);
    h[5] = (u8)msg->len;
}

void io_reset(cvdb_api_handle_t *handle)
{
    handle->io_state = CVDB_API_IO_OK;
    handle->io_errno = 0;
    errno = 0;
}

void io_failed(cvdb_api_handle_t *handle, int state, int err)
{
    handle->io_state = state;
    handle->io_errno = err;
}

} // namespace

cvdb_api_handle_t *cvdb_api_handle_new(void)
{
    cvdb_api_handle_t *handle = static_cast<cvdb_api_handle_t *>(
            cv_malloc("cvdb_api_handle_t", sizeof(cvdb_api_handle_t)));
    if (handle && !cvdb_api_handle_init(handle)) {
        cv_free(handle);
        return nullptr;
    }
    return handle;
}

bool cvdb_api_handle_init(cvdb_api_handle_t *handle)
{
    memset(handle, 0, sizeof *handle);
    handle->input = cv_ringbuf_new(CVDB_API_INPUT_LIMIT);
    handle->output = cv_ringbuf_new(CVDB_API_OUTPUT_LIMIT);
    if (!handle->input || !handle->output) {
        cv_ringbuf_destroy(handle->input);
        cv_ringbuf_destroy(handle->output);
        handle->input = handle->output = nullptr;
        return false;
    }
    handle->next_cid = 1;
    cv_lock_init(&handle->lock, CV_LOCK_ID_UNCHECKED);
    return true;
}

void cvdb_api_handle_deinit(cvdb_api_handle_t *handle)
{
    if (!handle || !handle->input)
        return;
    cv_ringbuf_destroy(handle->output);
    cv_ringbuf_destroy(handle->input);
    handle->output = handle->input = nullptr;
    cv_lock_destroy(&handle->lock);
}

void cvdb_api_handle_destroy(cvdb_api_handle_t *handle)
{
    if (!handle)
        return;
    cvdb_api_handle_deinit(handle);
    cv_free(handle);
}

void cvdb_api_handle_set_socket(cvdb_api_handle_t *handle, verndal_socket_t *socket)
{
    handle->socket = socket;
}

int cvdb_api_handle_state(const cvdb_api_handle_t *handle)
{
    return handle->io_state;
}

int cvdb_api_handle_errno(const cvdb_api_handle_t *handle)
{
    return handle->io_errno;
}

void cvdb_api_handle_set_user(cvdb_api_handle_t *handle, const char *name)
{
    if (handle && name)
        cv_strlcpy(handle->user, name, sizeof handle->user);
}

const char *cvdb_api_handle_user(const cvdb_api_handle_t *handle)
{
    return handle ? handle->user : nullptr;
}

void cvdb_api_handle_set_error_callback(cvdb_api_handle_t *handle,
                                        cvdb_api_error_callback_t callback, void *user_data)
{
    handle->error_callback = callback;
    handle->error_user_data = user_data;
}

cv_msg_t *cvdb_api_cmd_new(cvdb_api_handle_t *handle, u32 type, cvdb_api_session_t session,
                           cvdb_api_msg_cid_t *cid)
{
    if (!handle)
        return nullptr;
    cv_msg_t *msg = cv_msg_new(type);
    if (!msg)
        return nullptr;
    cv_lock_lock(&handle->lock);
    const cvdb_api_msg_cid_t id = handle->next_cid++;
    if (handle->next_cid == 0)
        handle->next_cid = 1;
    cv_lock_unlock(&handle->lock);
    if (cid)
        *cid = id;
    cv_msg_put_u32(msg, session);
    cv_msg_put_u32(msg, id);
    return msg;
}

bool cvdb_api_handle_queue(cvdb_api_handle_t *handle, const cv_msg_t *msg)
{
    if (!handle || !msg
        || cv_ringbuf_free_space(handle->output) < (unsigned)CV_MSG_FRAME_HEADER + msg->len)
        return false;
    u8 header[CV_MSG_FRAME_HEADER];
    put_frame_header(header, msg);
    cv_ringbuf_write(handle->output, header, sizeof header);
    cv_ringbuf_write(handle->output, msg->data, msg->len);
    return true;
}

cvdb_api_msg_cid_t cvdb_api_cmd_send(cvdb_api_handle_t *handle, cv_msg_t *msg,
                                     cvdb_api_msg_cid_t cid)
{
    if (!msg)
        return 0;
    const bool queued = cvdb_api_handle_queue(handle, msg);
    cv_msg_destroy(msg);
    return queued ? cid : 0;
}

cvdb_api_msg_cid_t cvdb_api_cmd_header_only(cvdb_api_handle_t *handle, u32 type,
                                            cvdb_api_session_t session)
{
    cvdb_api_msg_cid_t cid = 0;
    cv_msg_t *msg = cvdb_api_cmd_new(handle, type, session, &cid);
    return cvdb_api_cmd_send(handle, msg, cid);
}

bool cvdb_api_handle_write_pending(const cvdb_api_handle_t *handle)
{
    return cv_ringbuf_used(handle->output) > 0;
}

bool cvdb_api_handle_write(cvdb_api_handle_t *handle)
{
    io_reset(handle);
    if (!handle->socket) {
        io_failed(handle, CVDB_API_IO_ERROR, ENOTCONN);
        return false;
    }
    u8 scratch[CVDB_API_IO_CHUNK];
    bool fine = true;
    for (;;) {
        const unsigned n = cv_ringbuf_peek(handle->output, scratch, sizeof scratch);
        if (n == 0)
            break;
        const ssize_t sent = verndal_socket_send(scratch, n, handle->socket);
        if (sent > 0) {
            cv_ringbuf_skip(handle->output, (unsigned)sent);
            continue;
        }
        if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (sent < 0)
            io_failed(handle, CVDB_API_IO_ERROR, errno);
        else
            io_failed(handle, CVDB_API_IO_CLOSED, 0);
        fine = false;
        break;
    }
    // The scratch copy may hold plain text of a log-in.
    explicit_bzero(scratch, sizeof scratch);
    return fine;
}

void cvdb_api_handle_read(cvdb_api_handle_t *handle)
{
    io_reset(handle);
    if (!handle->socket) {
        io_failed(handle, CVDB_API_IO_ERROR, ENOTCONN);
        return;
    }
    u8 scratch[CVDB_API_IO_CHUNK];
    for (;;) {
        unsigned size = cv_ringbuf_free_space(handle->input);
        if (size == 0)
            break;
        if (size > sizeof scratch)
            size = sizeof scratch;
        const ssize_t got = verndal_socket_recv(scratch, size, handle->socket);
        if (got > 0) {
            cv_ringbuf_write(handle->input, scratch, (unsigned)got);
            continue;
        }
        if (got == 0)
            io_failed(handle, CVDB_API_IO_CLOSED, 0);
        else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            io_failed(handle, CVDB_API_IO_ERROR, errno);
        break;
    }
    explicit_bzero(scratch, sizeof scratch);
}

cvdb_api_msg_t *cvdb_api_handle_buffered_msg(cvdb_api_handle_t *handle)
{
    if (!handle)
        return nullptr;
    for (;;) {
        const unsigned held = cv_ringbuf_used(handle->input);
        cv_msg_t *frame = cv_msg_read_msg(handle->input);
        if (!frame) {
            if (cv_ringbuf_used(handle->input) != held)
                continue; // a broken frame was thrown away; the next may be whole
            return nullptr;
        }
        // A frame that is no reply is dropped; the ones behind it must not wait for more input.
        if (cvdb_api_msg_t *reply = cvdb_api_msg_new(frame, handle->error_callback,
                                                     handle->error_user_data))
            return reply;
    }
}

cvdb_api_msg_t *cvdb_api_handle_read_msg(cvdb_api_handle_t *handle)
{
    if (!handle)
        return nullptr;
    if (cvdb_api_msg_t *reply = cvdb_api_handle_buffered_msg(handle))
        return reply;
    cvdb_api_handle_read(handle);
    return cvdb_api_handle_buffered_msg(handle);
}

cvdb_api_msg_t *cvdb_api_msg_new(cvdb_api_handle_t *handle)
{
    return cvdb_api_handle_read_msg(handle);
}
