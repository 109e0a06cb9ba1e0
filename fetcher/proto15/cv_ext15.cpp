#include "cv_ext15.h"

#include "cv_string.h"
#include "cv_string_p.h"
#include "cv_time.h"

#include <errno.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

void cv_time_utc_to_local(char *buf, size_t size, const char *text)
{
    struct tm tm = {};
    const char *end = strptime(text, "%F %T%z", &tm);
    if (!end || *end) {
        cv_strlcpy(buf, text, size);
        return;
    }
    // The zone written in the text is not applied: the fields are read as UTC.
    const time_t t = timegm(&tm);
    struct tm local;
    if (!localtime_r(&t, &local) || strftime(buf, size, "%F %T%z", &local) == 0)
        cv_strlcpy(buf, text, size);
}

void cv_time_ms_u16(u16 *out)
{
    if (!out)
        return;
    u64 ms;
    cv_time_ms(&ms);
    *out = (u16)ms;
}

cv_list_t *cv_list_nth(cv_list_t *list, unsigned n)
{
    for (; list && n > 0; --n)
        list = list->next;
    return list;
}

int cv_ringbuf_write_fd(cv_ringbuf_t *rb, int fd, unsigned len)
{
    if (fd < 0 || !rb || len == 0)
        return -1;
    if (len > CV_RINGBUF_CHUNK_SIZE)
        len = CV_RINGBUF_CHUNK_SIZE;
    u8 buf[CV_RINGBUF_CHUNK_SIZE];
    const unsigned n = cv_ringbuf_peek(rb, buf, len);
    if (n == 0)
        return 0;
    const ssize_t w = write(fd, buf, n);
    if (w < 0)
        return -errno;
    cv_ringbuf_skip(rb, (unsigned)w);
    return (int)w;
}

int cv_strncasecmp(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (!a[i] || !b[i])
            return 0;
        const int ca = _cv_tolower((unsigned char)a[i]);
        const int cb = _cv_tolower((unsigned char)b[i]);
        if (ca != cb)
            return ca - cb;
    }
    return 0;
}

bool cv_utf8_validate(const u8 *text)
{
    while (*text) {
        const u8 c = *text;
        unsigned extra;
        u32 cp, min;
        if (c < 0x80) {
            ++text;
            continue;
        } else if (c >= 0xC0 && c <= 0xDF) {
            extra = 1, cp = c & 0x1F, min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, cp = c & 0x0F, min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF7) {
            extra = 3, cp = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        for (unsigned i = 1; i <= extra; ++i) {
            if (text[i] < 0x80 || text[i] > 0xBF)
                return false;
            cp = (cp << 6) | (text[i] & 0x3F);
        }
        if (cp < min)
            return false;
        text += extra + 1;
    }
    return true;
}

char *cv_strtok_start(char *s, char **cursor, const char *delims)
{
    *cursor = s;
    return cv_strtok(cursor, delims);
}

char *cv_strtok(char **cursor, const char *delims)
{
    char *p = *cursor;
    if (!p)
        return nullptr;
    p += strspn(p, delims);
    if (!*p) {
        *cursor = p;
        return nullptr;
    }
    char *end = p + strcspn(p, delims);
    if (*end)
        *end++ = '\0';
    *cursor = end;
    return p;
}
