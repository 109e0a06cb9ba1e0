// Consistency checks of the cv_ library: the fatal CV-BUG line and the soft CV-BADNESS line.
#ifndef CV_BUG_H
#define CV_BUG_H

// Logs "CV-BUG at file:line/func(): " (with the condition text and two blanks when there is a
// condition) and the formatted text under General at level Critical, then the revision's trace
// (the base library dumps the stack), and aborts.
[[noreturn]] void _cv_bug(const char *file, int line, const char *func, const char *cond);
[[noreturn]] void _cv_bug(const char *file, int line, const char *func, const char *cond,
                          const char *fmt, ...) __attribute__((format(printf, 5, 6)));
// Logs "CV-BADNESS at file:line/func(): " and the text under General at level Warning.
void _cv_badness(const char *file, int line, const char *func, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
// Logs the current call stack under General at level Critical, one line per frame (not in the
// 13.x revisions, which write no trace).
void cv_backtrace(void);

#define CV_BUG_ON(cond, ...)                                                                 \
    do {                                                                                     \
        if (__builtin_expect(!!(cond), 0))                                                   \
            _cv_bug(__FILE__, __LINE__, __func__, #cond __VA_OPT__(, ) __VA_ARGS__);          \
    } while (0)

#define CV_BUG(...) _cv_bug(__FILE__, __LINE__, __func__, nullptr __VA_OPT__(, ) __VA_ARGS__)

#define CV_BADNESS(...) _cv_badness(__FILE__, __LINE__, __func__, __VA_ARGS__)

#endif
