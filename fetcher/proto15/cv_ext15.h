// Functions the fetcher's library revision adds to the lock, time, list, ring-buffer and string
// units.
#ifndef CV_EXT15_H
#define CV_EXT15_H

#include "cv_list.h"
#include "cv_lock.h"
#include "cv_ringbuf.h"
#include "cv_types.h"

// Writers waiting block new readers.
void cv_rwlock_init_prefer_writer(cv_rwlock_t *lock, int id);
// Id -1 and no re-initialisation check.
void cv_rwlock_init_unchecked(cv_rwlock_t *rw);
void cv_rwlock_init_unchecked_prefer_writer(cv_rwlock_t *rw);
void cv_lock_init_unchecked(cv_lock_t *lock);

// Reads "%F %T%z" as UTC and writes it in local time in the same form; a text that cannot be
// read is copied unchanged.
void cv_time_utc_to_local(char *buf, size_t size, const char *text);
// The low 16 bits of cv_time_ms.
void cv_time_ms_u16(u16 *out);

// The node n steps from the head, or null when the list is shorter.
cv_list_t *cv_list_nth(cv_list_t *list, unsigned n);

// Writes up to len (at most 262144) buffered bytes to fd once and consumes what was written:
// the count, 0 when nothing was buffered, -errno on a failed write, -1 for bad arguments.
int cv_ringbuf_write_fd(cv_ringbuf_t *rb, int fd, unsigned len);

// Compares at most n characters ignoring case; a prefix compares equal.
int cv_strncasecmp(const char *a, const char *b, size_t n);
// 1 for well-formed UTF-8 of one to four bytes per character without overlong forms.
bool cv_utf8_validate(const u8 *text);
// Tokenizer: skips delimiters, cuts the next token with a NUL, leaves the cursor behind it.
char *cv_strtok_start(char *s, char **cursor, const char *delims);
char *cv_strtok(char **cursor, const char *delims);

#endif
