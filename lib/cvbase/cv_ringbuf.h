// Capacity-limited byte queue built from 256 KiB chunks that come from, and go back to, one
// process-wide pool of free chunks.
#ifndef CV_RINGBUF_H
#define CV_RINGBUF_H

#include "cv_types.h"

enum { CV_RINGBUF_CHUNK_SIZE = 262144 };

typedef struct cv_ringbuf_chunk {
    u8 data[CV_RINGBUF_CHUNK_SIZE];
    struct cv_ringbuf_chunk *next;
    u8 in_use;
} cv_ringbuf_chunk_t;

typedef struct cv_ringbuf {
    u32 read_pos;
    u32 write_pos;
    cv_ringbuf_chunk_t *head;
    cv_ringbuf_chunk_t *tail;
    u32 capacity;
    u32 used;
} cv_ringbuf_t;

bool cv_ringbuf_init(unsigned max_pooled);
void cv_ringbuf_exit(void);
void cv_ringbuf_set_pool_max(unsigned max_pooled);
// Chunks now waiting in the pool.
unsigned cv_ringbuf_pool_count(void);
void cv_ringbuf_prealloc(unsigned bytes);
void cv_ringbuf_recycle(cv_ringbuf_chunk_t *chunk);

// Capacity is max(1, bytes / 256 KiB) chunks; no chunk is taken yet. Null when the test hook
// of the allocator refuses.
cv_ringbuf_t *cv_ringbuf_new(unsigned bytes);
void cv_ringbuf_destroy(cv_ringbuf_t *rb);
void cv_ringbuf_clear(cv_ringbuf_t *rb);
unsigned cv_ringbuf_size(const cv_ringbuf_t *rb);
unsigned cv_ringbuf_free_space(const cv_ringbuf_t *rb);
unsigned cv_ringbuf_used(const cv_ringbuf_t *rb);

// Appends min(len, free space) bytes and returns that count.
unsigned cv_ringbuf_write(cv_ringbuf_t *rb, const void *src, unsigned len);
unsigned cv_ringbuf_read2(cv_ringbuf_t *rb, void *dst, unsigned len, bool consume, bool copy);
unsigned cv_ringbuf_read(cv_ringbuf_t *rb, void *dst, unsigned len);
unsigned cv_ringbuf_peek(cv_ringbuf_t *rb, void *dst, unsigned len);
unsigned cv_ringbuf_skip(cv_ringbuf_t *rb, unsigned len);
// Fills the buffer from fd until it is full or a read returns 0 or less.
int cv_ringbuf_read_fd(cv_ringbuf_t *rb, int fd);

#endif
