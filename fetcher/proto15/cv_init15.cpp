// The fetcher's start and end of the library: pointer-array pools, and an exit that also
// releases the allocator's usage names.
#include "cv_init.h"
#include "cv_init_p.h"

#include "cv_malloc.h"
#include "cv_malloc_p.h"
#include "cv_ptrarray.h"

bool cv_init(int flags)
{
    if (_cv_init_units(flags) && cv_ptrarray_init())
        return true;
    cv_exit();
    return false;
}

void cv_exit(void)
{
    cv_ptrarray_exit();
    _cv_exit_units();
    cv_malloc_report();
    _cv_malloc_release_names();
}
