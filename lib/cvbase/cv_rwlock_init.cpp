// Tallyscope's read-write lock set-up: a second initialisation only warns.
#include "cv_lock.h"
#include "cv_lock_p.h"

#include "cv_log.h"

void cv_rwlock_init(cv_rwlock_t *rw, int id)
{
    if (rw->id != 0)
        CV_LOG(CV_LOG_LOCKS, CV_LOG_WARNING, "Attempt to reinitialize inited lock %u",
               (unsigned)id);
    _cv_rwlock_setup(rw, id, false);
}
