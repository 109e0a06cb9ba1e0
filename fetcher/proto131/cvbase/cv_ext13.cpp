/*
 * Formats text into a stack buffer and appends it to a ring buffer.
 */
#include "cv_ext13.h"

#include <stdarg.h>
#include <stdio.h>

unsigned cv_ringbuf_printf(cv_ringbuf_t *rb, const char *fmt, ...)
{
    char text[4096];
    va_list ap;
    va_start(ap, fmt);
    const int n = vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    // An error or empty output writes nothing.
    if (n <= 0)
        return 0;
    // A 5000-character result is cut to 4095.
    const unsigned len = (unsigned)n < sizeof text ? (unsigned)n : sizeof text - 1;
    return cv_ringbuf_write(rb, text, len);
}
