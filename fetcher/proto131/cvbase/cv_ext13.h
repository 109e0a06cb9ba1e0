// What the 13.x revisions of the cv_ library add to the ring-buffer unit.
#ifndef CV_EXT13_H
#define CV_EXT13_H

#include "cv_ringbuf.h"

// Formats into 4096 bytes (cut at 4095 characters) and appends the text without its NUL;
// the count written.
unsigned cv_ringbuf_printf(cv_ringbuf_t *rb, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));

#endif
