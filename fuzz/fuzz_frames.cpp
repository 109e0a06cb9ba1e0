// Fuzz target: the bytes that arrive on a connection, after decryption. The handle cuts them
// into frames and decodes every reply until nothing whole is left.
#include "cvdb_api_handle.h"
#include "fuzz_max_len.h"

#include "cv_init.h"

#include <stddef.h>
#include <stdint.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = cv_init(0);
    (void)ready;
    cvdb_api_handle_t *handle = cvdb_api_handle_new();
    if (!handle)
        return 0;
    // What does not fit waits in the socket, as it would on a connection.
    cv_ringbuf_write(handle->input, data, size > 0xFFFFFFFFu ? 0xFFFFFFFFu : (unsigned)size);
    while (cvdb_api_msg_t *reply = cvdb_api_handle_read_msg(handle)) {
        cvdb_api_msg_reason(reply);
        cvdb_api_msg_destroy(reply);
    }
    cvdb_api_handle_destroy(handle);
    return 0;
}

// Inputs up to the largest frame: its 6-byte header and a whole payload.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static char maxLen[] = "-max_len=32774";
    cv_fuzz_default_max_len(argc, argv, maxLen);
    return 0;
}
