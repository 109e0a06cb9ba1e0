// Start and end of the cv_ library.
#ifndef CV_INIT_H
#define CV_INIT_H

enum {
    CV_INIT_MSG_POOL = 1,        // the message unit pre-allocates a pool of 1000 messages
    CV_INIT_NO_MALLOC_USAGE = 2, // the allocator keeps no per-name accounting
    CV_INIT_LOG_ERRORS = 4       // every log facility is set to Error before anything starts
};

// Starts the allocator, lists, ring-buffer pool and message pool; on failure runs cv_exit
// and returns 0.
bool cv_init(int flags);
void cv_exit(void);
int cv_init_flags(void);
bool cv_init_hook(void);

#endif
