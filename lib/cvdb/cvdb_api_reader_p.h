// Field reading for the reply readers: a field the payload does not hold reads as 0 (or empty)
// and is reported once through the reply's parse-error callback; a count that runs past the end
// of the payload is such an error too, and the rest of the payload is then dropped so that no
// further record is taken from it.
#ifndef CVDB_API_READER_P_H
#define CVDB_API_READER_P_H

#include "cvdb_api_msg.h"

struct cvdb_api_reader {
    cvdb_api_msg_t *reply; // null: nothing is reported
    cv_msg_t *msg;
    const char *function;
    const char *source;
    // Faults are only noted in the reply (readers of revisions that report nothing).
    bool quiet;
};

cvdb_api_reader cvdb_api_reader_start(cvdb_api_msg_t *reply, const char *function,
                                      const char *source);
unsigned cvdb_api_reader_left(const cvdb_api_reader *r);
// Reports at line and drops what is left of the payload.
void cvdb_api_reader_fail(cvdb_api_reader *r, int line);

bool cvdb_api_reader_u8(cvdb_api_reader *r, u8 *out, int line);
bool cvdb_api_reader_u16(cvdb_api_reader *r, u16 *out, int line);
bool cvdb_api_reader_u32(cvdb_api_reader *r, u32 *out, int line);
bool cvdb_api_reader_u64(cvdb_api_reader *r, u64 *out, int line);
// A string into dst[size]: cut to size - 1 characters, the rest skipped, always terminated.
bool cvdb_api_reader_str(cvdb_api_reader *r, char *dst, unsigned size, int line);
// A whole string in place: *text points into the payload (null for the null string), *len
// counts up to its NUL.
bool cvdb_api_reader_str_ref(cvdb_api_reader *r, const char **text, u32 *len, int line);
// n big-endian u64 values; 0 without reading anything when they are not all there.
bool cvdb_api_reader_u64s(cvdb_api_reader *r, u64 *dst, unsigned n, int line);

#define CVDB_API_READER(reply, source) cvdb_api_reader_start((reply), __func__, (source))
#define CVDB_READ_U8(r, out) cvdb_api_reader_u8((r), (out), __LINE__)
#define CVDB_READ_U16(r, out) cvdb_api_reader_u16((r), (out), __LINE__)
#define CVDB_READ_U32(r, out) cvdb_api_reader_u32((r), (out), __LINE__)
#define CVDB_READ_U64(r, out) cvdb_api_reader_u64((r), (out), __LINE__)
#define CVDB_READ_STR(r, dst, size) cvdb_api_reader_str((r), (dst), (size), __LINE__)
#define CVDB_READ_STR_REF(r, text, len) cvdb_api_reader_str_ref((r), (text), (len), __LINE__)
#define CVDB_READ_U64S(r, dst, n) cvdb_api_reader_u64s((r), (dst), (n), __LINE__)
#define CVDB_READ_FAIL(r) cvdb_api_reader_fail((r), __LINE__)

#endif
