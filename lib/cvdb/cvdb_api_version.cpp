#include "cvdb_api_version.h"

void cvdb_api_version_decode(u32 word, unsigned *major, unsigned *minor, unsigned *patch)
{
    const unsigned v = word & 0xffff;
    if (v <= 11) {
        *major = v;
        *minor = 0;
        *patch = 0;
    } else if (v <= 124) {
        *major = v / 10;
        *minor = v % 10;
        *patch = 0;
    } else {
        const unsigned top = v >> 12;
        *major = top ? top + 11 : 0;
        *minor = (v >> 7) & 31;
        *patch = v & 127;
    }
}
