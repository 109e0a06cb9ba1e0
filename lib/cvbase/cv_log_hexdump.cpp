// The hex dump into the log, which the base and 14.0 revisions have.
#include "cv_log.h"

#include "cv_string.h"

namespace {

int hexdump_line(const char *text, void *user)
{
    const int *where = static_cast<const int *>(user);
    cv_log(where[0], (unsigned)where[1], "%s", text);
    return 0;
}

} // namespace

void cv_log_hexdump(int facility, unsigned level, const u8 *data, unsigned len)
{
    int where[2] = {facility, (int)level};
    cv_hexdump(data, len, hexdump_line, where);
}
