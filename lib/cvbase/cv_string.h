// String functions of the cv_ library: bounded copies, case handling with ISO 8859-1 classes,
// number parsing with base prefixes, hex dumps, escaping, field splitting, nibble encoding.
#ifndef CV_STRING_H
#define CV_STRING_H

#include "cv_types.h"

size_t cv_strlcpy(char *dst, const char *src, size_t size);
// A cv_malloc copy under the usage name; null for null.
char *cv_strdup(const char *usage, const char *s);
void cv_strtolower(char *s);
int cv_strcasecmp(const char *a, const char *b);

// Base 0: "0x"/"0X" before a hex digit selects 16, a leading '0' selects 8, else 10.
// No white space, no '+', no overflow report (the value wraps).
u32 cv_strtoul(const char *s, char **end, unsigned base);
u64 cv_strtoull(const char *s, char **end, unsigned base);
s32 cv_strtol(const char *s, char **end, unsigned base);
s64 cv_strtoll(const char *s, char **end, unsigned base);

// Calls line(text, user) for every line of 16 bytes: offset, hex part, characters.
void cv_hexdump(const u8 *data, unsigned len, int (*line)(const char *text, void *user),
                void *user);
// out must hold 3 * len + 1 bytes.
void cv_str_escape(char *out, const char *in, size_t len);
int cv_strcount(const char *s, char c);
char *cv_strtrim(char *s, const char *set);

char *cv_nibble_encode(const char *usage, const u8 *data, unsigned len);
char *cv_nibble_encode_str(const char *usage, const char *s);
// Null for a text of odd length or with a character of code 0x40 or above.
u8 *cv_nibble_decode(const char *usage, const char *text);

enum { CV_STRSPLIT_WINDOW = 50 };

// Destructive splitter that cuts the string into NUL-terminated fields a window at a time.
typedef struct cv_strsplit {
    char *fields[CV_STRSPLIT_WINDOW];
    char *cuts[CV_STRSPLIT_WINDOW + 1];
    int last;
    char *str;
    char sep;
    char *pos;
    int wstart;
    int wend;
} cv_strsplit_t;

// Returns the number of fields (0 for a null string).
int cv_strsplit_init(char *s, cv_strsplit_t *ctx, char sep, int max);
// Fields must be asked for in ascending order; a field behind the window gives null.
char *cv_strsplit_get(cv_strsplit_t *ctx, int n);
// Writes the separators of the current window back.
void cv_strsplit_restore(cv_strsplit_t *ctx);

#endif
