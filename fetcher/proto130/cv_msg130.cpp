/*
 * Reads a float by taking a u32 from the message and copying its bits unchanged into the float.
 */
#include "cv_msg130.h"

#include <string.h>

bool cv_msg_get_float(cv_msg_t *msg, float *out)
{
    if (!msg || cv_msg_unread_bytes(msg) < 4)
        return false;
    u32 bits;
    cv_msg_get_u32(msg, &bits);
    if (out)
        memcpy(out, &bits, sizeof *out);
    return true;
}
