// Fuzz target: every reply reader. Input: [u8 reader][u16 split][payload]; the payload's first
// split bytes are one reply of the reader's wire type, the rest a later reply of the same
// command.
#include "cvdbtest_readers.h"
#include "fuzz_max_len.h"

#include "cv_init.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

namespace {

// The readers whose parse-error path an input reached.
bool faulted[256];

cvdb_api_msg_t *reply_of(u32 type, const uint8_t *data, size_t size)
{
    cv_msg_t *frame = cv_msg_new(type);
    if (!frame)
        return nullptr;
    cv_msg_put_bytes(frame, data, size > (size_t)CV_MSG_MAX_PAYLOAD ? (unsigned)CV_MSG_MAX_PAYLOAD : (unsigned)size);
    return cvdb_api_msg_new(frame, nullptr, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = cv_init(0);
    (void)ready;
    if (size < 3)
        return 0;
    const int which = data[0] % cvdbtest_reader_count();
    size_t split = ((size_t)data[1] << 8) | data[2];
    data += 3;
    size -= 3;
    if (split > size)
        split = size;
    const u32 type = cvdbtest_reader_wire_type(which);
    cvdb_api_msg_t *first = reply_of(type, data, split);
    cvdb_api_msg_t *second = split < size ? reply_of(type, data + split, size - split) : nullptr;
    if (first)
        cvdbtest_run_reader(which, first, second);
    if (cvdb_api_msg_has_fault(first) || cvdb_api_msg_has_fault(second))
        faulted[which] = true;
    cvdb_api_msg_destroy(first);
    cvdb_api_msg_destroy(second);
    return 0;
}

// The corpus must reach the parse error of every reader that reads anything in this build.
extern "C" int CvFuzzReplayFinished(void)
{
    int missing = 0;
    for (int which = 0; which < cvdbtest_reader_count(); ++which) {
        if (!faulted[which] && cvdbtest_reader_reads(which)) {
            printf("no input reaches the parse error of %s\n", cvdbtest_reader_name(which));
            ++missing;
        }
    }
    return missing;
}

// Inputs up to the largest reply pair: the payloads of two whole frames and the 3 leading
// bytes.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static char maxLen[] = "-max_len=65539";
    cv_fuzz_default_max_len(argc, argv, maxLen);
    return 0;
}
