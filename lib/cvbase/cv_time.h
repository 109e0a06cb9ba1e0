// The millisecond wall clock of the cv_ library.
#ifndef CV_TIME_H
#define CV_TIME_H

#include "cv_types.h"

// Milliseconds since 1970-01-01 UTC; a null out does nothing.
void cv_time_ms(u64 *out);

#endif
