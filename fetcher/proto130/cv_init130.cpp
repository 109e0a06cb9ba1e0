// The 13.0 revision's start and end of the library: its flags only say whether there is a
// message pool (any bit of the low byte); they neither change log levels nor the accounting.
#include "cv_init.h"
#include "cv_init_p.h"

#include "cv_malloc.h"

bool cv_init(int flags)
{
    if (_cv_init_units((flags & 0xff) ? CV_INIT_MSG_POOL : 0))
        return true;
    cv_exit();
    return false;
}

void cv_exit(void)
{
    _cv_exit_units();
    cv_malloc_report();
}
