// What the revisions of the lock unit share, and the points where they differ.
#ifndef CV_LOCK_P_H
#define CV_LOCK_P_H

#include "cv_lock.h"
#include "cv_log.h"

#define CV_LOCK_LOG(...) CV_LOG(CV_LOG_LOCKS, CV_LOG_WARNING, __VA_ARGS__)

// Where a revision's recursion and order assertions say they fail.
typedef struct cv_lock_assert_site {
    const char *file;
    int recursion_line;
    int order_line;
    const char *func;
} cv_lock_assert_site_t;

typedef int (*cv_rwlock_op_t)(pthread_rwlock_t *);

// The ids of the library's own list and message-pool locks in this revision (-1: unchecked).
extern const int _cv_list_lock_id;
extern const int _cv_msg_pool_lock_id;

void _cv_rwlock_setup(cv_rwlock_t *rw, int id, bool prefer_writer);
// The calling thread's held-lock bitmap (bit n: checked lock n is held).
u32 _cv_lock_bitmap_get(void);
void _cv_lock_bitmap_set(u32 bm);
u32 _cv_lock_bit(int id);
long _cv_lock_thread_number(pthread_t t);
// Checking is on and the id is not -1.
bool _cv_lock_checked(int id);
// Logs and stops the process when taking lock id would recurse or break the id order.
void _cv_lock_check_before(int id, const char *file, int line, void *prev_caller, bool has_caller,
                           const cv_lock_assert_site_t *site);
// Takes a read-write lock with op (the revision's checks around it); 0, or EBUSY for a try.
int _cv_rwlock_lock_prepare(cv_rwlock_t *rw, cv_rwlock_op_t op, const char *file, int line);

#endif
