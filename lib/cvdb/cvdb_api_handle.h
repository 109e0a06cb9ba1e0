// The client's side of one CVDB connection at the byte level: the encrypted socket, the input
// and output ring buffers, the command-id counter and the user name.
#ifndef CVDB_API_HANDLE_H
#define CVDB_API_HANDLE_H

#include "cvdb_api_msg.h"

#include "cv_lock.h"
#include "cv_ringbuf.h"
#include "verndal_socket.h"

enum {
    CVDB_API_INPUT_LIMIT = 0x20000,
    CVDB_API_OUTPUT_LIMIT = 0x4B00000,
    CVDB_API_IO_CHUNK = 4096,
    CVDB_API_USER_SIZE = 32
};

// io_state after a pump.
enum { CVDB_API_IO_OK = 0, CVDB_API_IO_CLOSED = 1, CVDB_API_IO_ERROR = 2 };

typedef struct cvdb_api_handle {
    verndal_socket_t *socket; // not owned
    cv_ringbuf_t *input;
    cv_ringbuf_t *output;
    u32 next_cid;
    int io_state;
    int io_errno;
    cvdb_api_error_callback_t error_callback;
    void *error_user_data;
    char user[CVDB_API_USER_SIZE];
    cv_lock_t lock;
} cvdb_api_handle_t;

// Null when the handle or its buffers cannot be had.
cvdb_api_handle_t *cvdb_api_handle_new(void);
bool cvdb_api_handle_init(cvdb_api_handle_t *handle);
void cvdb_api_handle_deinit(cvdb_api_handle_t *handle);
void cvdb_api_handle_destroy(cvdb_api_handle_t *handle);

void cvdb_api_handle_set_socket(cvdb_api_handle_t *handle, verndal_socket_t *socket);
int cvdb_api_handle_state(const cvdb_api_handle_t *handle);
int cvdb_api_handle_errno(const cvdb_api_handle_t *handle);
void cvdb_api_handle_set_user(cvdb_api_handle_t *handle, const char *name);
const char *cvdb_api_handle_user(const cvdb_api_handle_t *handle);
void cvdb_api_handle_set_error_callback(cvdb_api_handle_t *handle,
                                        cvdb_api_error_callback_t callback, void *user_data);

// A message of the type with the [u32 session][u32 command id] header; the id (never 0) goes
// to *cid when given. Null for a null handle or when no message can be had.
cv_msg_t *cvdb_api_cmd_new(cvdb_api_handle_t *handle, u32 type, cvdb_api_session_t session,
                           cvdb_api_msg_cid_t *cid);
// Appends msg's frame when the output buffer has room for all of it; msg stays the caller's.
bool cvdb_api_handle_queue(cvdb_api_handle_t *handle, const cv_msg_t *msg);
// The end of every command builder: queues msg, destroys it, and returns cid when queued,
// else 0.
cvdb_api_msg_cid_t cvdb_api_cmd_send(cvdb_api_handle_t *handle, cv_msg_t *msg,
                                     cvdb_api_msg_cid_t cid);
// A command that has the header and nothing else.
cvdb_api_msg_cid_t cvdb_api_cmd_header_only(cvdb_api_handle_t *handle, u32 type,
                                            cvdb_api_session_t session);

bool cvdb_api_handle_write_pending(const cvdb_api_handle_t *handle);
// Write pump, for a writable socket: 1 while the connection is fine (all sent, or the rest
// waits for the socket), 0 when the peer closed it or it failed (see io_state, io_errno).
bool cvdb_api_handle_write(cvdb_api_handle_t *handle);
// Read pump: moves what the socket holds into the input buffer, until it is full.
void cvdb_api_handle_read(cvdb_api_handle_t *handle);
// The next decoded reply: cuts a frame out of the input buffer (running the read pump once
// when none is there) and decodes it with the handle's callback. Frames that are no reply are
// dropped and the next one is taken. Null when no reply is there yet.
cvdb_api_msg_t *cvdb_api_handle_read_msg(cvdb_api_handle_t *handle);
// The same from what the input buffer already holds, without reading the socket: null when no
// whole reply is buffered.
cvdb_api_msg_t *cvdb_api_handle_buffered_msg(cvdb_api_handle_t *handle);
// The same, under the name the base revision gives it.
cvdb_api_msg_t *cvdb_api_msg_new(cvdb_api_handle_t *handle);

#endif
