// The start and end of the library in Tallyscope's revision and in the 13.x ones.
#include "cv_init.h"
#include "cv_init_p.h"

#include "cv_malloc.h"

bool cv_init(int flags)
{
    if (_cv_init_units(_cv_init_unit_flags(flags)))
        return true;
    cv_exit();
    return false;
}

void cv_exit(void)
{
    _cv_exit_units();
    cv_malloc_report();
}
