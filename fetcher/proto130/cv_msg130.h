// What the 13.0 revision adds to the message unit: 32-bit floats as the 13.0 statistics send them.
#ifndef CV_MSG130_H
#define CV_MSG130_H

#include "cv_msg.h"

// Takes the next 4 bytes as the big-endian bit pattern of a float; a null out only skips them.
// With fewer than 4 bytes left: 0, and neither out nor the read position change.
bool cv_msg_get_float(cv_msg_t *msg, float *out);

#endif
