// One protocol message (type and a payload of at most 32,768 bytes with a read position), its
// big-endian put and get functions, and the wire frame: u32 type, u16 length, payload.
#ifndef CV_MSG_H
#define CV_MSG_H

#include "cv_types.h"

#include <sys/types.h>

typedef struct cv_ringbuf cv_ringbuf_t;

enum {
    CV_MSG_MAX_PAYLOAD = 32768,
    CV_MSG_FRAME_HEADER = 6,
    CV_MSG_POOL_SIZE = 1000,
    CV_MEMID_MSG = 0x12345,
    CV_MEMID_MSG_FREE = 0x12346
};

// Field codes of cv_msg_get; the signed and unsigned code of one width read alike.
typedef enum cv_msg_field {
    CV_MSG_END = 0,
    CV_MSG_U8 = 1,
    CV_MSG_S8 = 2,
    CV_MSG_U16 = 3,
    CV_MSG_S16 = 4,
    CV_MSG_U32 = 5,
    CV_MSG_S32 = 6,
    CV_MSG_U64 = 7,
    CV_MSG_S64 = 8,
    CV_MSG_STRING = 9,
    CV_MSG_BYTES = 10
} cv_msg_field_t;

typedef struct cv_msg {
    u32 memid;
    u32 type;
    u16 read_pos;
    u16 len;
    u8 data[CV_MSG_MAX_PAYLOAD];
} cv_msg_t;

extern bool cv_msg_use_pool;

// Null only when the pool is exhausted (or the allocator's test hook refuses).
cv_msg_t *cv_msg_new(u32 type);
void cv_msg_destroy(cv_msg_t *msg);
void cv_msg_reset(cv_msg_t *msg, u32 type);
bool cv_msg_is_empty(const cv_msg_t *msg);
cv_msg_t *cv_msg_dup(const cv_msg_t *msg);
unsigned cv_msg_free_bytes(const cv_msg_t *msg);
// Bytes between the read position and the end of the payload.
unsigned cv_msg_unread_bytes(const cv_msg_t *msg);

// Writers append at len; a value that does not fit is not written at all (result 0).
bool cv_msg_put_u8(cv_msg_t *msg, u8 v);
bool cv_msg_put_u16(cv_msg_t *msg, u16 v);
bool cv_msg_put_u32(cv_msg_t *msg, u32 v);
bool cv_msg_put_u64(cv_msg_t *msg, u64 v);
// Address of the copy inside the payload, or null.
u8 *cv_msg_put_bytes(cv_msg_t *msg, const void *src, unsigned n);
// u32 count (characters + 1), the text and its NUL; a null text is the u32 0. Never cut.
char *cv_msg_put_str(cv_msg_t *msg, const char *text);

// Readers: on a short read the output is zeroed, read_pos stays and the result is 0.
// A null out only advances.
bool cv_msg_get_u8(cv_msg_t *msg, u8 *out);
bool cv_msg_get_u16(cv_msg_t *msg, u16 *out);
bool cv_msg_get_u32(cv_msg_t *msg, u32 *out);
bool cv_msg_get_u64(cv_msg_t *msg, u64 *out);
// A null dst only skips; when short, dst is zero-filled over n bytes.
bool cv_msg_get_bytes(cv_msg_t *msg, void *dst, unsigned n);
// Reads a string into dst[size], always terminated; a longer string is cut to size - 1
// characters and its rest skipped. A null string reads as the empty text.
bool cv_msg_get_str(cv_msg_t *msg, char *dst, unsigned size);
// Reads a whole string without copying: *text points into the payload (null for a null
// string), *len is its length up to its NUL. A count beyond the payload fails and leaves
// read_pos where it was. The text lives as long as the message.
bool cv_msg_get_str_ref(cv_msg_t *msg, const char **text, u32 *len);
// As cv_msg_get_str_ref, but *out is a NUL-terminated cv_malloc copy under the usage name
// (null for a null string) that the caller frees with cv_free.
bool cv_msg_get_str_dup(cv_msg_t *msg, const char *usage, char **out, u32 *len);
// Reads a list of fields: each code is followed by its destination's address; CV_MSG_STRING by
// the buffer size (unsigned int) and the buffer; CV_MSG_BYTES by the length (unsigned int) and
// the destination. CV_MSG_END (0) ends the list with result 1; the first short field ends the
// call with result 0.
bool cv_msg_get(cv_msg_t *msg, ...);

// Frames in a ring buffer. A length field above 32,768 is a broken frame: logged, flagged,
// discarded once it is wholly held, never returned.
cv_msg_t *_cv_msg_read_msg(cv_ringbuf_t *rb, bool *broken);
cv_msg_t *cv_msg_read_msg(cv_ringbuf_t *rb);
bool cv_msg_read_msg_into(cv_ringbuf_t *rb, cv_msg_t *msg);
// A message holding exactly the frame's payload; it must never be written to.
cv_msg_t *cv_msg_read_msg_slimmed(cv_ringbuf_t *rb);
bool cv_msg_available(cv_ringbuf_t *rb);

bool cv_msg_write_fd(int fd, const cv_msg_t *msg);
// Writes n bytes, waiting with poll on EAGAIN; the count written, or -1 on an error.
ssize_t _cv_msg_write_full(int fd, const void *data, size_t n);

bool cv_msg_pool_init(void);
void cv_msg_pool_exit(void);

#endif
