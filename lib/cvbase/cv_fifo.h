// Fixed-size ring of pointers: a FIFO created for n items holds exactly n.
#ifndef CV_FIFO_H
#define CV_FIFO_H

#include "cv_types.h"

typedef struct cv_fifo {
    u32 size; // slots: items + 1
    u32 head; // oldest item
    u32 tail; // next free slot
    void *slots[];
} cv_fifo_t;

size_t cv_fifo_size(unsigned items);
// f must hold cv_fifo_size(items) bytes.
void cv_fifo_init(cv_fifo_t *f, unsigned items);
cv_fifo_t *cv_fifo_new(unsigned items);
void cv_fifo_destroy(cv_fifo_t *f);
void cv_fifo_clear(cv_fifo_t *f);
bool cv_fifo_push(cv_fifo_t *f, void *item);
void *cv_fifo_pop(cv_fifo_t *f);
void *cv_fifo_peek(const cv_fifo_t *f);
unsigned cv_fifo_length(const cv_fifo_t *f);
unsigned cv_fifo_free_slots(const cv_fifo_t *f);
unsigned cv_fifo_capacity(const cv_fifo_t *f);
void cv_fifo_foreach(const cv_fifo_t *f, void (*fn)(void *item, void *user), void *user);

#endif
