// Shared set-up of read-write locks for the two revisions of cv_rwlock_init.
#ifndef CV_LOCK_P_H
#define CV_LOCK_P_H

#include "cv_lock.h"

void _cv_rwlock_setup(cv_rwlock_t *rw, int id, bool prefer_writer);

#endif
