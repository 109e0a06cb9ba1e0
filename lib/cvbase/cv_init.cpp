// Tallyscope's start and end of the library.
#include "cv_init.h"
#include "cv_init_p.h"

#include "cv_malloc.h"

bool cv_init(int flags)
{
    if (_cv_init_units(flags))
        return true;
    cv_exit();
    return false;
}

void cv_exit(void)
{
    _cv_exit_units();
    cv_malloc_report();
}
