// The system random source that every stream key comes from.
#ifndef VERNDAL_RANDOM_H
#define VERNDAL_RANDOM_H

#include "cv_types.h"

// Opens "/dev/urandom" once for the process; 1 on success.
bool verndal_random_open(void);
// 1 only when exactly n bytes arrived; a short or failed read gives 0 and wipes buffer.
bool verndal_random_read(void *buffer, size_t n);
// Replaces the source by fd (taking it over), for tests that need a source that runs dry.
void verndal_random_use_fd(int fd);
void verndal_random_close(void);

#endif
