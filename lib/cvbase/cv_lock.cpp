// How the base library takes its locks: a deadlock reported by the mutex is fatal, and taking
// an uninitialised read-write lock or unlocking one the thread does not hold stops the process.
#include "cv_lock.h"
#include "cv_lock_p.h"

#include "cv_bug.h"
#include "cv_log.h"

#include <errno.h>
#include <stdlib.h>

namespace {

const cv_lock_assert_site_t assert_site = {__FILE__, __LINE__, __LINE__, "check_before_lock"};

} // namespace

const int _cv_list_lock_id = CV_LOCK_ID_UNCHECKED;
const int _cv_msg_pool_lock_id = CV_LOCK_ID_UNCHECKED;

void _cv_lock_lock(cv_lock_t *lock, const char *file, int line)
{
    void *caller = __builtin_return_address(0);
    if (!_cv_lock_checked(lock->id)) {
        if (pthread_mutex_lock(&lock->mutex) == EDEADLK)
            CV_BUG("Locking mutex %d at %s:%u resulted in a deadlock", lock->id, file,
                   (unsigned)line);
        lock->locker = pthread_self();
        lock->caller = caller;
        return;
    }
    _cv_lock_check_before(lock->id, file, line, lock->caller, true, &assert_site);
    if (pthread_mutex_lock(&lock->mutex) == EDEADLK)
        CV_BUG("Locking mutex %u at %s:%u resulted in a deadlock, mutex unlocked",
               (unsigned)lock->id, file, (unsigned)line);
    lock->locker = pthread_self();
    lock->caller = caller;
    _cv_lock_bitmap_set(_cv_lock_bitmap_get() | _cv_lock_bit(lock->id));
}

int _cv_lock_trylock(cv_lock_t *lock, const char *file, int line)
{
    void *caller = __builtin_return_address(0);
    if (!_cv_lock_checked(lock->id))
        return pthread_mutex_trylock(&lock->mutex) == 0;
    _cv_lock_check_before(lock->id, file, line, lock->caller, true, &assert_site);
    if (pthread_mutex_trylock(&lock->mutex) != 0)
        return false;
    lock->locker = pthread_self();
    lock->caller = caller;
    _cv_lock_bitmap_set(_cv_lock_bitmap_get() | _cv_lock_bit(lock->id));
    return true;
}

int _cv_rwlock_lock_prepare(cv_rwlock_t *rw, cv_rwlock_op_t op, const char *file, int line)
{
    if (!rw->inited) {
        CV_LOCK_LOG("Tried to lock uninitialized rwlock");
        abort();
    }
    const bool check = _cv_lock_checked(rw->id);
    if (check)
        _cv_lock_check_before(rw->id, file, line, nullptr, false, &assert_site);
    const int r = op(&rw->lock);
    if (r == EBUSY)
        return EBUSY;
    if (check)
        _cv_lock_bitmap_set(_cv_lock_bitmap_get() | _cv_lock_bit(rw->id));
    return 0;
}

void _cv_rwlock_unlock(cv_rwlock_t *rw, const char *file, int line)
{
    if (_cv_lock_checked(rw->id)) {
        const u32 bm = _cv_lock_bitmap_get();
        if (!(bm & _cv_lock_bit(rw->id))) {
            CV_LOCK_LOG("%p: Thread %ld tried to unlock lock %u without locking it %s:%d",
                        (void *)rw, _cv_lock_thread_number(pthread_self()), (unsigned)rw->id,
                        file, line);
            abort();
        }
        _cv_lock_bitmap_set(bm & ~_cv_lock_bit(rw->id));
    }
    pthread_rwlock_unlock(&rw->lock);
}

