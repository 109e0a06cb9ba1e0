#include "cv_ringbuf.h"

#include "cv_bug.h"
#include "cv_lock.h"
#include "cv_malloc.h"

#include <string.h>
#include <unistd.h>

namespace {

cv_lock_t pool_lock = CV_LOCK_INITIALIZER;
cv_ringbuf_chunk_t *pool;
unsigned pool_count;
unsigned pool_max;

const unsigned chunk_mask = CV_RINGBUF_CHUNK_SIZE - 1;

cv_ringbuf_chunk_t *cv_ringbuf_chunk_new()
{
    cv_lock_lock(&pool_lock);
    cv_ringbuf_chunk_t *ret = pool;
    if (ret) {
        CV_BUG_ON(ret->in_use);
        pool = ret->next;
        pool_count--;
    }
    cv_lock_unlock(&pool_lock);
    if (!ret) {
        ret = static_cast<cv_ringbuf_chunk_t *>(
            cv_malloc0("cv_ringbuf_chunk_t", sizeof(cv_ringbuf_chunk_t)));
        if (!ret)
            return nullptr;
    }
    ret->in_use = 1;
    ret->next = nullptr;
    return ret;
}

} // namespace

bool cv_ringbuf_init(unsigned max_pooled)
{
    cv_lock_lock(&pool_lock);
    pool_max = max_pooled;
    cv_lock_unlock(&pool_lock);
    return true;
}

void cv_ringbuf_exit(void)
{
    cv_lock_lock(&pool_lock);
    cv_ringbuf_chunk_t *chunks = pool;
    pool = nullptr;
    pool_count = 0;
    cv_lock_unlock(&pool_lock);
    while (chunks) {
        cv_ringbuf_chunk_t *next = chunks->next;
        cv_free(chunks);
        chunks = next;
    }
}

void cv_ringbuf_set_pool_max(unsigned max_pooled)
{
    cv_lock_lock(&pool_lock);
    pool_max = max_pooled;
    cv_lock_unlock(&pool_lock);
}

unsigned cv_ringbuf_pool_count(void)
{
    cv_lock_lock(&pool_lock);
    const unsigned n = pool_count;
    cv_lock_unlock(&pool_lock);
    return n;
}

void cv_ringbuf_recycle(cv_ringbuf_chunk_t *chunk)
{
    CV_BUG_ON(!chunk->in_use);
    chunk->in_use = 0;
    cv_lock_lock(&pool_lock);
    if (pool_max && pool_count > pool_max) {
        cv_lock_unlock(&pool_lock);
        cv_free(chunk);
        return;
    }
    chunk->next = pool;
    pool = chunk;
    pool_count++;
    cv_lock_unlock(&pool_lock);
}

void cv_ringbuf_prealloc(unsigned bytes)
{
    for (unsigned i = 0; i < bytes / CV_RINGBUF_CHUNK_SIZE + 1; ++i) {
        cv_ringbuf_chunk_t *chunk = static_cast<cv_ringbuf_chunk_t *>(
            cv_malloc0("cv_ringbuf_chunk_t", sizeof(cv_ringbuf_chunk_t)));
        if (!chunk)
            return;
        chunk->in_use = 1;
        cv_ringbuf_recycle(chunk);
    }
}

cv_ringbuf_t *cv_ringbuf_new(unsigned bytes)
{
    cv_ringbuf_t *rb = static_cast<cv_ringbuf_t *>(cv_malloc0("cv_ringbuf_t", sizeof(cv_ringbuf_t)));
    if (!rb)
        return nullptr;
    rb->capacity = bytes / CV_RINGBUF_CHUNK_SIZE;
    if (rb->capacity == 0)
        rb->capacity = 1;
    return rb;
}

void cv_ringbuf_clear(cv_ringbuf_t *rb)
{
    while (rb->head) {
        cv_ringbuf_chunk_t *next = rb->head->next;
        cv_ringbuf_recycle(rb->head);
        rb->head = next;
    }
    rb->tail = nullptr;
    rb->read_pos = rb->write_pos = 0;
    rb->used = 0;
}

void cv_ringbuf_destroy(cv_ringbuf_t *rb)
{
    if (!rb)
        return;
    cv_ringbuf_clear(rb);
    cv_free(rb);
}

unsigned cv_ringbuf_size(const cv_ringbuf_t *rb)
{
    return rb->capacity * CV_RINGBUF_CHUNK_SIZE;
}

unsigned cv_ringbuf_free_space(const cv_ringbuf_t *rb)
{
    return cv_ringbuf_size(rb) - rb->used;
}

unsigned cv_ringbuf_used(const cv_ringbuf_t *rb)
{
    return rb->used;
}

unsigned cv_ringbuf_write(cv_ringbuf_t *rb, const void *src, unsigned len)
{
    const unsigned space = cv_ringbuf_free_space(rb);
    const unsigned n = len < space ? len : space;
    const u8 *from = static_cast<const u8 *>(src);
    unsigned done = 0;
    while (done < n) {
        const unsigned offset = rb->write_pos & chunk_mask;
        if (offset == 0 || !rb->tail) {
            cv_ringbuf_chunk_t *chunk = cv_ringbuf_chunk_new();
            // Only the allocator's test hook gets here: keep what was written.
            if (!chunk)
                break;
            if (rb->tail)
                rb->tail->next = chunk;
            else
                rb->head = chunk;
            rb->tail = chunk;
        }
        unsigned step = CV_RINGBUF_CHUNK_SIZE - offset;
        if (step > n - done)
            step = n - done;
        memcpy(rb->tail->data + offset, from + done, step);
        rb->write_pos += step;
        done += step;
    }
    rb->used += done;
    return done;
}

unsigned cv_ringbuf_read2(cv_ringbuf_t *rb, void *dst, unsigned len, bool consume, bool copy)
{
    const unsigned e = len < rb->used ? len : rb->used;
    const u32 start_pos = rb->read_pos;
    cv_ringbuf_chunk_t *rd_chunk = rb->head;
    u8 *to = static_cast<u8 *>(dst);
    unsigned done = 0;
    while (done < e) {
        CV_BUG_ON(!rd_chunk);
        const unsigned offset = rb->read_pos & chunk_mask;
        unsigned step = CV_RINGBUF_CHUNK_SIZE - offset;
        if (step > e - done)
            step = e - done;
        if (copy)
            memcpy(to + done, rd_chunk->data + offset, step);
        rb->read_pos += step;
        done += step;
        if ((rb->read_pos & chunk_mask) == 0) {
            cv_ringbuf_chunk_t *next = rd_chunk->next;
            if (consume) {
                rb->head = next;
                if (!next)
                    rb->tail = nullptr;
                cv_ringbuf_recycle(rd_chunk);
            }
            rd_chunk = next;
        }
    }
    if (consume)
        rb->used -= done;
    else
        rb->read_pos = start_pos;
    return done;
}

unsigned cv_ringbuf_read(cv_ringbuf_t *rb, void *dst, unsigned len)
{
    return cv_ringbuf_read2(rb, dst, len, true, true);
}

unsigned cv_ringbuf_peek(cv_ringbuf_t *rb, void *dst, unsigned len)
{
    return cv_ringbuf_read2(rb, dst, len, false, true);
}

unsigned cv_ringbuf_skip(cv_ringbuf_t *rb, unsigned len)
{
    return cv_ringbuf_read2(rb, nullptr, len, true, false);
}

int cv_ringbuf_read_fd(cv_ringbuf_t *rb, int fd)
{
    if (fd < 0 || !rb)
        return -1;
    u8 buf[CV_RINGBUF_CHUNK_SIZE];
    int total = 0;
    for (;;) {
        unsigned want = cv_ringbuf_free_space(rb);
        if (want == 0)
            return total;
        if (want > sizeof buf)
            want = sizeof buf;
        const ssize_t got = read(fd, buf, want);
        if (got <= 0)
            return total > 0 ? total : (int)got;
        total += (int)cv_ringbuf_write(rb, buf, (unsigned)got);
    }
}
