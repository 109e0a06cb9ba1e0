#include "cv_fifo.h"

#include "cv_malloc.h"

#include <stddef.h>
#include <string.h>

size_t cv_fifo_size(unsigned items)
{
    return offsetof(cv_fifo_t, slots) + ((size_t)items + 1) * sizeof(void *);
}

void cv_fifo_init(cv_fifo_t *f, unsigned items)
{
    memset(f, 0, cv_fifo_size(items));
    f->size = items + 1;
}

cv_fifo_t *cv_fifo_new(unsigned items)
{
    cv_fifo_t *f = static_cast<cv_fifo_t *>(cv_malloc("cv_fifo_t", cv_fifo_size(items)));
    if (f)
        cv_fifo_init(f, items);
    return f;
}

void cv_fifo_destroy(cv_fifo_t *f)
{
    cv_free(f);
}

void cv_fifo_clear(cv_fifo_t *f)
{
    f->head = f->tail = 0;
}

bool cv_fifo_push(cv_fifo_t *f, void *item)
{
    if (!f || (f->tail + 1) % f->size == f->head)
        return false;
    f->slots[f->tail] = item;
    f->tail = (f->tail + 1) % f->size;
    return true;
}

void *cv_fifo_pop(cv_fifo_t *f)
{
    if (!f || f->head == f->tail)
        return nullptr;
    void *item = f->slots[f->head];
    f->head = (f->head + 1) % f->size;
    return item;
}

void *cv_fifo_peek(const cv_fifo_t *f)
{
    if (!f || f->head == f->tail)
        return nullptr;
    return f->slots[f->head];
}

unsigned cv_fifo_length(const cv_fifo_t *f)
{
    return f ? (f->tail + f->size - f->head) % f->size : 0;
}

unsigned cv_fifo_free_slots(const cv_fifo_t *f)
{
    return f ? f->size - 1 - cv_fifo_length(f) : 0;
}

unsigned cv_fifo_capacity(const cv_fifo_t *f)
{
    return f ? f->size - 1 : 0;
}

void cv_fifo_foreach(const cv_fifo_t *f, void (*fn)(void *item, void *user), void *user)
{
    if (!f || !fn)
        return;
    for (u32 i = f->head; i != f->tail; i = (i + 1) % f->size)
        fn(f->slots[i], user);
}
