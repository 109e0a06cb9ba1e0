// The 13.0 revision's flags of cv_init only say whether there is a message pool (any bit of the
// low byte); they neither change log levels nor the accounting.
#include "cv_init.h"
#include "cv_init_p.h"

int _cv_init_unit_flags(int flags)
{
    return (flags & 0xff) ? CV_INIT_MSG_POOL : 0;
}
