#include "cv_time.h"

#include <sys/time.h>

void cv_time_ms(u64 *out)
{
    if (!out)
        return;
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    *out = (u64)tv.tv_sec * 1000 + (u64)tv.tv_usec / 1000;
}
