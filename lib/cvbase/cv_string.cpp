#include "cv_string.h"
#include "cv_string_p.h"

#include "cv_malloc.h"

#include <stdio.h>
#include <string.h>

namespace {

bool is_upper(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDE);
}

// Value of a digit candidate, or -1 when the character is neither a digit nor a hex letter.
int digit_value(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

const char hex_digits[] = "0123456789abcdef0123456789ABCDEF";

bool is_escaped(unsigned char c)
{
    return c == ' ' || (c >= '!' && c <= '/' && c != '"' && c != ',')
        || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '}');
}

u64 parse_unsigned(const char *s, char **end, unsigned base, u64 mask)
{
    const char *p = s;
    if (base == 0) {
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit_value((unsigned char)p[2]) >= 0) {
            base = 16;
            p += 2;
        } else if (p[0] == '0') {
            base = 8;
            p += 1;
        } else {
            base = 10;
        }
    } else if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
    }
    u64 value = 0;
    for (;; ++p) {
        const int d = digit_value((unsigned char)*p);
        if (d < 0 || (unsigned)d >= base)
            break;
        value = (value * base + (unsigned)d) & mask;
    }
    if (end)
        *end = const_cast<char *>(p);
    return value;
}

s64 parse_signed(const char *s, char **end, unsigned base, u64 mask)
{
    if (*s == '-')
        return (s64)(0 - parse_unsigned(s + 1, end, base, mask));
    return (s64)parse_unsigned(s, end, base, mask);
}

} // namespace

unsigned char _cv_tolower(unsigned char c)
{
    return is_upper(c) ? (unsigned char)(c + 32) : c;
}

size_t cv_strlcpy(char *dst, const char *src, size_t size)
{
    const size_t len = strlen(src);
    if (size > 0) {
        const size_t n = len < size - 1 ? len : size - 1;
        memcpy(dst, src, n);
        dst[n] = '\0';
    }
    return len;
}

char *cv_strdup(const char *usage, const char *s)
{
    if (!s)
        return nullptr;
    return static_cast<char *>(cv_memdup(usage, s, strlen(s) + 1));
}

void cv_strtolower(char *s)
{
    for (; *s; ++s)
        *s = (char)_cv_tolower((unsigned char)*s);
}

int cv_strcasecmp(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        const int ca = _cv_tolower((unsigned char)*a);
        const int cb = _cv_tolower((unsigned char)*b);
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

u32 cv_strtoul(const char *s, char **end, unsigned base)
{
    return (u32)parse_unsigned(s, end, base, 0xffffffffu);
}

u64 cv_strtoull(const char *s, char **end, unsigned base)
{
    return parse_unsigned(s, end, base, ~(u64)0);
}

s32 cv_strtol(const char *s, char **end, unsigned base)
{
    return (s32)(u32)parse_signed(s, end, base, 0xffffffffu);
}

s64 cv_strtoll(const char *s, char **end, unsigned base)
{
    return parse_signed(s, end, base, ~(u64)0);
}

void cv_hexdump(const u8 *data, unsigned len, int (*line)(const char *text, void *user),
                void *user)
{
    for (unsigned off = 0; off < len; off += 16) {
        const unsigned n = len - off < 16 ? len - off : 16;
        char text[80];
        int p = snprintf(text, sizeof text, "%08x: ", off);
        const int hex_start = p;
        for (unsigned i = 0; i < n; ++i) {
            text[p++] = hex_digits[data[off + i] >> 4];
            text[p++] = hex_digits[data[off + i] & 15];
            if (i % 2 == 1)
                text[p++] = ' ';
            if (i == 7)
                text[p++] = ' ';
        }
        while (p < hex_start + 41)
            text[p++] = ' ';
        text[p++] = ' ';
        for (unsigned i = 0; i < n; ++i) {
            const u8 c = data[off + i];
            text[p++] = c >= 32 && c <= 126 ? (char)c : '.';
            if (i == 7)
                text[p++] = ' ';
        }
        text[p] = '\0';
        line(text, user);
    }
}

void cv_str_escape(char *out, const char *in, size_t len)
{
    for (size_t i = 0; i < len; ++i) {
        const unsigned char c = (unsigned char)in[i];
        if (is_escaped(c)) {
            *out++ = '%';
            *out++ = hex_digits[16 + (c >> 4)];
            *out++ = hex_digits[16 + (c & 15)];
        } else {
            *out++ = (char)c;
        }
    }
    *out = '\0';
}

int cv_strcount(const char *s, char c)
{
    int n = 0;
    if (c == '\0')
        return 0;
    for (; *s; ++s)
        n += *s == c;
    return n;
}

char *cv_strtrim(char *s, const char *set)
{
    while (*s && strchr(set, *s))
        ++s;
    char *last = nullptr;
    for (char *p = s; *p; ++p) {
        if (!strchr(set, *p))
            last = p;
    }
    if (last)
        last[1] = '\0';
    return s;
}

char *cv_nibble_encode(const char *usage, const u8 *data, unsigned len)
{
    char *text = static_cast<char *>(cv_malloc(usage, (size_t)len * 2 + 1));
    if (!text)
        return nullptr;
    for (unsigned i = 0; i < len; ++i) {
        text[2 * i] = (char)('0' + (data[i] & 15));
        text[2 * i + 1] = (char)('0' + (data[i] >> 4));
    }
    text[2 * (size_t)len] = '\0';
    return text;
}

char *cv_nibble_encode_str(const char *usage, const char *s)
{
    static const u8 nul = 0;
    if (!s)
        return cv_nibble_encode(usage, &nul, 1);
    return cv_nibble_encode(usage, reinterpret_cast<const u8 *>(s), (unsigned)strlen(s) + 1);
}

u8 *cv_nibble_decode(const char *usage, const char *text)
{
    const size_t len = strlen(text);
    if (len % 2)
        return nullptr;
    u8 *out = static_cast<u8 *>(cv_malloc(usage, len / 2));
    if (!out)
        return nullptr;
    for (size_t i = 0; i < len; i += 2) {
        const unsigned char c1 = (unsigned char)text[i];
        const unsigned char c2 = (unsigned char)text[i + 1];
        if (c1 >= 0x40 || c2 >= 0x40) {
            cv_free(out);
            return nullptr;
        }
        out[i / 2] = (u8)((c1 - '0') | (c2 << 4));
    }
    return out;
}

namespace {

// Cuts fields from the current position, starting at field k, at most 49 of them.
void strsplit_cut(cv_strsplit_t *ctx, int k)
{
    int ncuts = 0;
    ctx->wstart = k;
    ctx->wend = k;
    for (int i = k;; ++i) {
        ctx->fields[i % CV_STRSPLIT_WINDOW] = ctx->pos;
        if (i == k + CV_STRSPLIT_WINDOW - 1 || i >= ctx->last) {
            ctx->wend = i >= ctx->last ? ctx->last : i - 1;
            break;
        }
        char *sep = strchr(ctx->pos, ctx->sep);
        if (!sep) {
            ctx->wend = i;
            break;
        }
        ctx->cuts[ncuts++] = sep;
        *sep = '\0';
        ctx->pos = sep + 1;
    }
    ctx->cuts[ncuts] = nullptr;
}

} // namespace

int cv_strsplit_init(char *s, cv_strsplit_t *ctx, char sep, int max)
{
    memset(ctx, 0, sizeof *ctx);
    if (!s)
        return 0;
    ctx->str = s;
    ctx->sep = sep;
    ctx->pos = s;
    ctx->last = cv_strcount(s, sep);
    if (max > 0 && ctx->last > max - 1)
        ctx->last = max - 1;
    strsplit_cut(ctx, 0);
    return ctx->last + 1;
}

void cv_strsplit_restore(cv_strsplit_t *ctx)
{
    for (int i = 0; i <= CV_STRSPLIT_WINDOW && ctx->cuts[i]; ++i) {
        *ctx->cuts[i] = ctx->sep;
        ctx->cuts[i] = nullptr;
    }
}

char *cv_strsplit_get(cv_strsplit_t *ctx, int n)
{
    if (!ctx->str || n > ctx->last || n < ctx->wstart)
        return nullptr;
    while (n > ctx->wend) {
        cv_strsplit_restore(ctx);
        strsplit_cut(ctx, ctx->wend + 1);
    }
    return ctx->fields[n % CV_STRSPLIT_WINDOW];
}
