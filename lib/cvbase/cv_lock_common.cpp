// What every revision of the lock unit shares: the held-lock bitmap and its recursion and order
// checks, lock set-up, unlocking, assertions and condition waits. A revision adds how a lock is
// taken (cv_lock.cpp, and the 13.0 revision's own).
#include "cv_lock.h"
#include "cv_lock_p.h"

#include "cv_log.h"

// Lock misuse stops the process with the standard assertion report in every build type,
// release builds included.
#undef NDEBUG
#include <assert.h>
#include <stdlib.h>

namespace {

pthread_once_t bitmap_once = PTHREAD_ONCE_INIT;
pthread_key_t bitmap_key;
bool check_on;

void create_bitmap_key()
{
    pthread_key_create(&bitmap_key, nullptr);
}

void ensure_bitmap_key()
{
    pthread_once(&bitmap_once, create_bitmap_key);
}

} // namespace

u32 _cv_lock_bitmap_get(void)
{
    ensure_bitmap_key();
    return (u32)(uintptr_t)pthread_getspecific(bitmap_key);
}

void _cv_lock_bitmap_set(u32 bm)
{
    pthread_setspecific(bitmap_key, (void *)(uintptr_t)bm);
}

u32 _cv_lock_bit(int id)
{
    return 1u << ((unsigned)id % 32);
}

long _cv_lock_thread_number(pthread_t t)
{
    return (long)t;
}

bool _cv_lock_checked(int id)
{
    return check_on && id != CV_LOCK_ID_UNCHECKED;
}

void _cv_lock_check_before(int id, const char *file, int line, void *prev_caller, bool has_caller,
                           const cv_lock_assert_site_t *site)
{
    const u32 bm = _cv_lock_bitmap_get();
    if (id == 0)
        CV_LOCK_LOG("Locking unknown lock at %s:%u", file, (unsigned)line);
    if (bm & _cv_lock_bit(id)) {
        if (cv_log_enabled(CV_LOG_LOCKS, CV_LOG_WARNING)) {
            cv_log(CV_LOG_LOCKS, CV_LOG_WARNING,
                   "Thread %ld tried to recursively lock lock %u at %s:%u",
                   _cv_lock_thread_number(pthread_self()), (unsigned)id, file, (unsigned)line);
            if (has_caller)
                cv_log(CV_LOG_LOCKS, CV_LOG_WARNING, "Previously locked from address: %p",
                       prev_caller);
        }
        __assert_fail("!(bm & (1 << lock->id))", site->file, site->recursion_line, site->func);
    }
    if (bm > _cv_lock_bit(id)) {
        CV_LOCK_LOG("Thread %ld tried to lock lock %u out of order at %s:%u, lock_bm: %u",
                    _cv_lock_thread_number(pthread_self()), (unsigned)id, file, (unsigned)line, bm);
        for (unsigned i = 0; i < 32; ++i) {
            if (bm & (1u << i))
                CV_LOCK_LOG("Previously held lock %u", i);
        }
        __assert_fail("bm <= (1 << lock->id)", site->file, site->order_line, site->func);
    }
}

void cv_lock_set_check(bool on)
{
    check_on = on;
}

bool cv_lock_get_check(void)
{
    return check_on;
}

u32 cv_lock_held_bitmap(void)
{
    return _cv_lock_bitmap_get();
}

void cv_lock_init(cv_lock_t *lock, int id)
{
    ensure_bitmap_key();
    if (lock->id != 0)
        CV_LOCK_LOG("Attempt to reinitialize inited lock %u", (unsigned)id);
    lock->id = id;
    lock->locker = (pthread_t)-1;
    lock->caller = nullptr;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
    pthread_mutex_init(&lock->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

void cv_lock_destroy(cv_lock_t *lock)
{
    pthread_mutex_destroy(&lock->mutex);
}

void _cv_lock_unlock(cv_lock_t *lock, const char *file, int line)
{
    if (_cv_lock_checked(lock->id)) {
        if (!pthread_equal(lock->locker, pthread_self())) {
            CV_LOCK_LOG("%p: Thread %ld tried to unlock lock %u without being owner at %s:%u, "
                        "owner: %ld",
                        (void *)lock, _cv_lock_thread_number(pthread_self()), (unsigned)lock->id,
                        file, (unsigned)line, _cv_lock_thread_number(lock->locker));
            abort();
        }
        _cv_lock_bitmap_set(_cv_lock_bitmap_get() & ~_cv_lock_bit(lock->id));
    }
    lock->locker = (pthread_t)-1;
    lock->caller = nullptr;
    pthread_mutex_unlock(&lock->mutex);
}

void _cv_lock_assert(cv_lock_t *lock, const char *file, int line)
{
    if (!check_on)
        return;
    if (!pthread_equal(lock->locker, pthread_self())) {
        CV_LOCK_LOG("Asserting lock %u failed for %u at %s:%d", (unsigned)lock->id,
                    (unsigned)pthread_self(), file, line);
        __assert_fail("lock->locker == pthread_self ()", __FILE__, __LINE__, __func__);
    }
}

void _cv_cond_wait(pthread_cond_t *cond, cv_lock_t *lock, const char *file, int line)
{
    _cv_lock_assert(lock, file, line);
    lock->locker = (pthread_t)-1;
    pthread_cond_wait(cond, &lock->mutex);
    lock->locker = pthread_self();
}

void _cv_rwlock_setup(cv_rwlock_t *rw, int id, bool prefer_writer)
{
    ensure_bitmap_key();
    rw->inited = 1;
    rw->id = id;
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    if (prefer_writer)
        pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(&rw->lock, &attr);
    pthread_rwlockattr_destroy(&attr);
}

void cv_rwlock_destroy(cv_rwlock_t *rw)
{
    pthread_rwlock_destroy(&rw->lock);
}

int _cv_rwlock_wrlock(cv_rwlock_t *rw, const char *file, int line)
{
    return _cv_rwlock_lock_prepare(rw, pthread_rwlock_wrlock, file, line);
}

int _cv_rwlock_trywrlock(cv_rwlock_t *rw, const char *file, int line)
{
    return _cv_rwlock_lock_prepare(rw, pthread_rwlock_trywrlock, file, line);
}

int _cv_rwlock_rdlock(cv_rwlock_t *rw, const char *file, int line)
{
    return _cv_rwlock_lock_prepare(rw, pthread_rwlock_rdlock, file, line);
}

int _cv_rwlock_tryrdlock(cv_rwlock_t *rw, const char *file, int line)
{
    return _cv_rwlock_lock_prepare(rw, pthread_rwlock_tryrdlock, file, line);
}

void _cv_rwlock_assert(cv_rwlock_t *rw, const char *file, int line)
{
    if (!_cv_lock_checked(rw->id))
        return;
    if (!(_cv_lock_bitmap_get() & _cv_lock_bit(rw->id))) {
        CV_LOCK_LOG("Asserting lock %u failed for %u at %s:%d", (unsigned)rw->id,
                    (unsigned)pthread_self(), file, line);
        __assert_fail("bm & (1 << lock->id)", __FILE__, __LINE__, __func__);
    }
}
