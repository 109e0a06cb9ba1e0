// The start-up steps take cv_init's flags as they are, but in the 13.0 revision.
#include "cv_init_p.h"

int _cv_init_unit_flags(int flags)
{
    return flags;
}
