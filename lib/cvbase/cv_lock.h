// Numbered locks of the cv_ library: error-checking mutexes, read-write locks and condition
// waits. While the check switch is on, each thread's held checked locks are tracked so that
// recursion, id-order violations and unlocks by non-holders stop the process.
#ifndef CV_LOCK_H
#define CV_LOCK_H

#include "cv_types.h"

#include <pthread.h>

enum { CV_LOCK_ID_UNCHECKED = -1 };

typedef struct cv_lock {
    int id;
    pthread_t locker;
    void *caller;
    pthread_mutex_t mutex;
} cv_lock_t;

typedef struct cv_rwlock {
    int inited;
    int id;
    pthread_rwlock_t lock;
} cv_rwlock_t;

// A lock usable without cv_lock_init (id -1, free).
#define CV_LOCK_INITIALIZER                                                                  \
    { CV_LOCK_ID_UNCHECKED, (pthread_t)-1, nullptr, PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP }

void cv_lock_set_check(bool on);
bool cv_lock_get_check(void);
// The held-lock bitmap of the calling thread (bit n: checked lock n is held).
u32 cv_lock_held_bitmap(void);

void cv_lock_init(cv_lock_t *lock, int id);
void cv_lock_destroy(cv_lock_t *lock);
void _cv_lock_lock(cv_lock_t *lock, const char *file, int line);
// Base library: 1 when the lock was taken, 0 when it is busy (the 13.0 revision: 0 and EBUSY).
int _cv_lock_trylock(cv_lock_t *lock, const char *file, int line);
void _cv_lock_unlock(cv_lock_t *lock, const char *file, int line);
void _cv_lock_assert(cv_lock_t *lock, const char *file, int line);
void _cv_cond_wait(pthread_cond_t *cond, cv_lock_t *lock, const char *file, int line);

void cv_rwlock_init(cv_rwlock_t *rw, int id);
void cv_rwlock_destroy(cv_rwlock_t *rw);
int _cv_rwlock_wrlock(cv_rwlock_t *rw, const char *file, int line);
int _cv_rwlock_trywrlock(cv_rwlock_t *rw, const char *file, int line);
int _cv_rwlock_rdlock(cv_rwlock_t *rw, const char *file, int line);
int _cv_rwlock_tryrdlock(cv_rwlock_t *rw, const char *file, int line);
void _cv_rwlock_unlock(cv_rwlock_t *rw, const char *file, int line);
void _cv_rwlock_assert(cv_rwlock_t *rw, const char *file, int line);

#define cv_lock_lock(l) _cv_lock_lock((l), __FILE__, __LINE__)
#define cv_lock_trylock(l) _cv_lock_trylock((l), __FILE__, __LINE__)
#define cv_lock_unlock(l) _cv_lock_unlock((l), __FILE__, __LINE__)
#define cv_lock_assert(l) _cv_lock_assert((l), __FILE__, __LINE__)
#define cv_cond_wait(c, l) _cv_cond_wait((c), (l), __FILE__, __LINE__)
#define cv_rwlock_wrlock(l) _cv_rwlock_wrlock((l), __FILE__, __LINE__)
#define cv_rwlock_trywrlock(l) _cv_rwlock_trywrlock((l), __FILE__, __LINE__)
#define cv_rwlock_rdlock(l) _cv_rwlock_rdlock((l), __FILE__, __LINE__)
#define cv_rwlock_tryrdlock(l) _cv_rwlock_tryrdlock((l), __FILE__, __LINE__)
#define cv_rwlock_unlock(l) _cv_rwlock_unlock((l), __FILE__, __LINE__)
#define cv_rwlock_assert(l) _cv_rwlock_assert((l), __FILE__, __LINE__)

#endif
