// How the 13.0 revision takes its locks: every locking is counted, a deadlock reported by the
// mutex ends the process with exit code 1, a try returns 0 or EBUSY, and read-write locks are
// neither tested for their set-up nor for being held when unlocked.
#include "cv_lock130.h"
#include "cv_lock_p.h"

#include "cv_log.h"
#include "cv_malloc130.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

// The site handed to every mutex check before locking; the read-write lock path hands rwlock_site
// instead.
const cv_lock_assert_site_t mutex_site = {"lock", 141, 151, "_cv_lock_lock"};
const cv_lock_assert_site_t rwlock_site = {"lock", 306, 316, "_cv_rwlock_lock_prepare"};

// The server's component names of the checked lock ids; empty slots are named on demand.
cv_lock_usage_t usage = {
    {},
    {"Config", "Database", nullptr, "Statistics", nullptr, "Session", "Transaction", nullptr,
     "Notice", "FileServer", nullptr, "Auth", "Users", nullptr, "Subscribers", nullptr, "Shaping",
     "Classifier", nullptr, "Rules", "Objects", nullptr, "Pipes", "Message Pool", "List", nullptr,
     "Tunnels", "Timers", nullptr, "Events", "Alarms", nullptr, "Unchecked"},
};

// Plain additions: the library is used from one thread.
void count_locking(int id)
{
    // A checked id counts in slot id % 32, so a checked id 23 counts in slot 23; an unchecked lock
    // counts in slot 32, whatever its id.
    usage.count[_cv_lock_checked(id) ? (unsigned)id % 32 : (unsigned)CV_LOCK_USAGE_UNCHECKED]++;
}

// Reached only when pthread_mutex_lock returns EDEADLK. exit rather than abort, so exit handlers
// still run.
[[noreturn]] void deadlock(const cv_lock_t *lock, const char *file, int line)
{
    if (_cv_lock_checked(lock->id))
        CV_LOCK_LOG("Locking mutex %u at %s:%u resulted in a deadlock, mutex unlocked",
                    (unsigned)lock->id, file, (unsigned)line);
    else
        CV_LOCK_LOG("Locking mutex %d at %s:%u resulted in a deadlock", lock->id, file,
                    (unsigned)line);
    exit(1);
}

} // namespace

const int _cv_list_lock_id = 24;
const int _cv_msg_pool_lock_id = 23;

void _cv_lock_lock(cv_lock_t *lock, const char *file, int line)
{
    // The code address this function returns to, taken first; it becomes lock->caller only once
    // the mutex is held.
    void *caller = __builtin_return_address(0);
    const bool check = _cv_lock_checked(lock->id);
    if (check)
        _cv_lock_check_before(lock->id, file, line, lock->caller, true, &mutex_site);
    if (pthread_mutex_lock(&lock->mutex) == EDEADLK)
        deadlock(lock, file, line);
    // The owner is written only after the mutex is held, so the fields always describe the current
    // holder.
    lock->locker = pthread_self();
    lock->caller = caller;
    if (check)
        _cv_lock_bitmap_set(_cv_lock_bitmap_get() | _cv_lock_bit(lock->id));
    count_locking(lock->id);
}

int _cv_lock_trylock(cv_lock_t *lock, const char *file, int line)
{
    void *caller = __builtin_return_address(0);
    const bool check = _cv_lock_checked(lock->id);
    if (check)
        _cv_lock_check_before(lock->id, file, line, lock->caller, true, &mutex_site);
    // Any nonzero result is reported as EBUSY; on that path nothing is recorded, marked or
    // counted.
    if (pthread_mutex_trylock(&lock->mutex) != 0)
        return EBUSY;
    lock->locker = pthread_self();
    lock->caller = caller;
    if (check)
        _cv_lock_bitmap_set(_cv_lock_bitmap_get() | _cv_lock_bit(lock->id));
    count_locking(lock->id);
    return 0;
}

int _cv_rwlock_lock_prepare(cv_rwlock_t *rw, cv_rwlock_op_t op, const char *file, int line)
{
    const bool check = _cv_lock_checked(rw->id);
    if (check)
        _cv_lock_check_before(rw->id, file, line, nullptr, false, &rwlock_site);
    // op is the pthread read or write lock call chosen by the caller; only EBUSY counts as
    // failure. No owner is recorded for read-write locks.
    if (op(&rw->lock) == EBUSY)
        return EBUSY;
    if (check)
        _cv_lock_bitmap_set(_cv_lock_bitmap_get() | _cv_lock_bit(rw->id));
    count_locking(rw->id);
    return 0;
}

void _cv_rwlock_unlock(cv_rwlock_t *rw, const char *, int)
{
    // The bit is cleared before the unlock, so it is already clear when another thread gets the
    // lock.
    if (_cv_lock_checked(rw->id))
        _cv_lock_bitmap_set(_cv_lock_bitmap_get() & ~_cv_lock_bit(rw->id));
    pthread_rwlock_unlock(&rw->lock);
}

const cv_lock_usage_t *cv_lock_usage(void)
{
    // Only slots 0 to 31 are named here, since slot 32 is already "Unchecked". A slot named once
    // is skipped later, so each name is allocated once; slot 2, for example, becomes "Unused lock
    // 2".
    for (unsigned slot = 0; slot < CV_LOCK_USAGE_UNCHECKED; ++slot) {
        if (usage.name[slot])
            continue;
        char text[32];
        snprintf(text, sizeof text, "Unused lock %u", slot);
        usage.name[slot] = cv_strdup(CV_MALLOC_ID_STRING, text);
    }
    return &usage;
}
