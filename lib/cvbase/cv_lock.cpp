#include "cv_lock.h"
#include "cv_lock_p.h"

#include "cv_bug.h"
#include "cv_log.h"

// Lock misuse stops the process with the standard assertion report in every build type,
// release builds included.
#undef NDEBUG
#include <assert.h>
#include <errno.h>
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

u32 bitmap_get()
{
    ensure_bitmap_key();
    return (u32)(uintptr_t)pthread_getspecific(bitmap_key);
}

void bitmap_set(u32 bm)
{
    pthread_setspecific(bitmap_key, (void *)(uintptr_t)bm);
}

u32 bit_of(int id)
{
    return 1u << ((unsigned)id % 32);
}

long thread_number(pthread_t t)
{
    return (long)t;
}

bool checked(int id)
{
    return check_on && id != CV_LOCK_ID_UNCHECKED;
}

#define LOCK_LOG(...) CV_LOG(CV_LOG_LOCKS, CV_LOG_WARNING, __VA_ARGS__)

// Recursion and order checks shared by mutexes and read-write locks; the process stops on a
// violation.
void check_before_lock(int id, const char *file, int line, void *prev_caller, bool has_caller)
{
    const u32 bm = bitmap_get();
    if (id == 0)
        LOCK_LOG("Locking unknown lock at %s:%u", file, (unsigned)line);
    if (bm & bit_of(id)) {
        if (cv_log_enabled(CV_LOG_LOCKS, CV_LOG_WARNING)) {
            cv_log(CV_LOG_LOCKS, CV_LOG_WARNING, "Thread %ld tried to recursively lock lock %u at %s:%u",
                   thread_number(pthread_self()), (unsigned)id, file, (unsigned)line);
            if (has_caller)
                cv_log(CV_LOG_LOCKS, CV_LOG_WARNING, "Previously locked from address: %p",
                       prev_caller);
        }
        __assert_fail("!(bm & (1 << lock->id))", __FILE__, __LINE__, __func__);
    }
    if (bm > bit_of(id)) {
        LOCK_LOG("Thread %ld tried to lock lock %u out of order at %s:%u, lock_bm: %u",
                 thread_number(pthread_self()), (unsigned)id, file, (unsigned)line, bm);
        for (unsigned i = 0; i < 32; ++i) {
            if (bm & (1u << i))
                LOCK_LOG("Previously held lock %u", i);
        }
        __assert_fail("bm <= (1 << lock->id)", __FILE__, __LINE__, __func__);
    }
}

typedef int (*rw_op_t)(pthread_rwlock_t *);

int rwlock_lock_prepare(cv_rwlock_t *rw, rw_op_t op, const char *file, int line)
{
    if (!rw->inited) {
        LOCK_LOG("Tried to lock uninitialized rwlock");
        abort();
    }
    const bool check = checked(rw->id);
    if (check)
        check_before_lock(rw->id, file, line, nullptr, false);
    const int r = op(&rw->lock);
    if (r == EBUSY)
        return EBUSY;
    if (check)
        bitmap_set(bitmap_get() | bit_of(rw->id));
    return 0;
}

} // namespace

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
    return bitmap_get();
}

void cv_lock_init(cv_lock_t *lock, int id)
{
    ensure_bitmap_key();
    if (lock->id != 0)
        LOCK_LOG("Attempt to reinitialize inited lock %u", (unsigned)id);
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

void _cv_lock_lock(cv_lock_t *lock, const char *file, int line)
{
    void *caller = __builtin_return_address(0);
    if (!checked(lock->id)) {
        if (pthread_mutex_lock(&lock->mutex) == EDEADLK)
            CV_BUG("Locking mutex %d at %s:%u resulted in a deadlock", lock->id, file,
                   (unsigned)line);
        lock->locker = pthread_self();
        lock->caller = caller;
        return;
    }
    check_before_lock(lock->id, file, line, lock->caller, true);
    if (pthread_mutex_lock(&lock->mutex) == EDEADLK)
        CV_BUG("Locking mutex %u at %s:%u resulted in a deadlock, mutex unlocked",
               (unsigned)lock->id, file, (unsigned)line);
    lock->locker = pthread_self();
    lock->caller = caller;
    bitmap_set(bitmap_get() | bit_of(lock->id));
}

bool _cv_lock_trylock(cv_lock_t *lock, const char *file, int line)
{
    void *caller = __builtin_return_address(0);
    if (!checked(lock->id))
        return pthread_mutex_trylock(&lock->mutex) == 0;
    check_before_lock(lock->id, file, line, lock->caller, true);
    if (pthread_mutex_trylock(&lock->mutex) != 0)
        return false;
    lock->locker = pthread_self();
    lock->caller = caller;
    bitmap_set(bitmap_get() | bit_of(lock->id));
    return true;
}

void _cv_lock_unlock(cv_lock_t *lock, const char *file, int line)
{
    if (checked(lock->id)) {
        if (!pthread_equal(lock->locker, pthread_self())) {
            LOCK_LOG("%p: Thread %ld tried to unlock lock %u without being owner at %s:%u, "
                     "owner: %ld",
                     (void *)lock, thread_number(pthread_self()), (unsigned)lock->id, file,
                     (unsigned)line, thread_number(lock->locker));
            abort();
        }
        bitmap_set(bitmap_get() & ~bit_of(lock->id));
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
        LOCK_LOG("Asserting lock %u failed for %u at %s:%d", (unsigned)lock->id,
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
    return rwlock_lock_prepare(rw, pthread_rwlock_wrlock, file, line);
}

int _cv_rwlock_trywrlock(cv_rwlock_t *rw, const char *file, int line)
{
    return rwlock_lock_prepare(rw, pthread_rwlock_trywrlock, file, line);
}

int _cv_rwlock_rdlock(cv_rwlock_t *rw, const char *file, int line)
{
    return rwlock_lock_prepare(rw, pthread_rwlock_rdlock, file, line);
}

int _cv_rwlock_tryrdlock(cv_rwlock_t *rw, const char *file, int line)
{
    return rwlock_lock_prepare(rw, pthread_rwlock_tryrdlock, file, line);
}

void _cv_rwlock_unlock(cv_rwlock_t *rw, const char *file, int line)
{
    if (checked(rw->id)) {
        const u32 bm = bitmap_get();
        if (!(bm & bit_of(rw->id))) {
            LOCK_LOG("%p: Thread %ld tried to unlock lock %u without locking it %s:%d",
                     (void *)rw, thread_number(pthread_self()), (unsigned)rw->id, file, line);
            abort();
        }
        bitmap_set(bm & ~bit_of(rw->id));
    }
    pthread_rwlock_unlock(&rw->lock);
}

void _cv_rwlock_assert(cv_rwlock_t *rw, const char *file, int line)
{
    if (!checked(rw->id))
        return;
    if (!(bitmap_get() & bit_of(rw->id))) {
        LOCK_LOG("Asserting lock %u failed for %u at %s:%d", (unsigned)rw->id,
                 (unsigned)pthread_self(), file, line);
        __assert_fail("bm & (1 << lock->id)", __FILE__, __LINE__, __func__);
    }
}
