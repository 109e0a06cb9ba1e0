#include "verndal_random.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

namespace {

int random_fd = -1;

} // namespace

bool verndal_random_open(void)
{
    if (random_fd >= 0)
        return true;
    random_fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    return random_fd >= 0;
}

bool verndal_random_read(void *buffer, size_t n)
{
    u8 *p = static_cast<u8 *>(buffer);
    size_t done = 0;
    while (random_fd >= 0 && done < n) {
        const ssize_t got = read(random_fd, p + done, n - done);
        if (got > 0)
            done += (size_t)got;
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    if (done == n)
        return true;
    explicit_bzero(buffer, n);
    return false;
}

void verndal_random_use_fd(int fd)
{
    verndal_random_close();
    random_fd = fd;
}

void verndal_random_close(void)
{
    if (random_fd >= 0)
        close(random_fd);
    random_fd = -1;
}
