#include "cv_init.h"
#include "cv_init_p.h"

#include "cv_list.h"
#include "cv_log.h"
#include "cv_malloc.h"
#include "cv_msg.h"
#include "cv_ringbuf.h"

namespace {

int init_flags;

} // namespace

int cv_init_flags(void)
{
    return init_flags;
}

bool cv_init_hook(void)
{
    return true;
}

bool _cv_init_units(int flags)
{
    init_flags = flags;
    if (flags & CV_INIT_LOG_ERRORS)
        cv_log_set_all_levels(CV_LOG_ERROR);
    return cv_malloc_init() && cv_list_init() && cv_ringbuf_init(0) && cv_msg_pool_init()
        && cv_init_hook();
}

void _cv_exit_units(void)
{
    cv_msg_pool_exit();
    cv_ringbuf_exit();
    cv_list_exit();
}
