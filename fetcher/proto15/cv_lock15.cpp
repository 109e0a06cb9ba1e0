// The fetcher's lock set-up: re-initialising a read-write lock is fatal; writer-preferring and
// unchecked variants.
#include "cv_ext15.h"
#include "cv_lock.h"
#include "cv_lock_p.h"

#include "cv_bug.h"

void cv_rwlock_init(cv_rwlock_t *lock, int id)
{
    CV_BUG_ON(lock->id != 0, "Attempt to reinitialize inited rwlock %u", (unsigned)id);
    _cv_rwlock_setup(lock, id, false);
}

void cv_rwlock_init_prefer_writer(cv_rwlock_t *lock, int id)
{
    CV_BUG_ON(lock->id != 0, "Attempt to reinitialize inited rwlock %u", (unsigned)id);
    _cv_rwlock_setup(lock, id, true);
}

void cv_rwlock_init_unchecked(cv_rwlock_t *rw)
{
    _cv_rwlock_setup(rw, CV_LOCK_ID_UNCHECKED, false);
}

void cv_rwlock_init_unchecked_prefer_writer(cv_rwlock_t *rw)
{
    _cv_rwlock_setup(rw, CV_LOCK_ID_UNCHECKED, true);
}

void cv_lock_init_unchecked(cv_lock_t *lock)
{
    lock->id = 0;
    cv_lock_init(lock, CV_LOCK_ID_UNCHECKED);
}
