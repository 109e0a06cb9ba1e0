#include "cvdbtest_client.h"

#include "testserverprocess.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How long a test waits for the server before it gives up; not a speed goal.
const int waitLimitMs = 20000;

bool endsOk(const QList<cvdb_api_msg_t *> &replies)
{
    return !replies.isEmpty() && cvdb_api_msg_type(replies.last()) == CVDB_API_MSG_TYPE_OK;
}

} // namespace

PollClient::~PollClient()
{
    cvdb_api_handle_destroy(handle);
    verndal_socket_destroy(&sock);
    if (fd >= 0)
        close(fd);
}

int PollClient::connectTo(const char *ip)
{
    fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    struct sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(42000);
    inet_pton(AF_INET, ip, &sa.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 && errno != EINPROGRESS)
        return -1;
    if (!verndal_socket_client_init(&sock, fd))
        return -1;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < waitLimitMs) {
        struct pollfd pfd = { fd, 0, 0 };
        pfd.events = short((verndal_socket_want_read(&sock) ? POLLIN : 0)
                           | (verndal_socket_want_write(&sock) ? POLLOUT : 0));
        if (poll(&pfd, 1, 1000) < 0)
            return -1;
        const int result = verndal_socket_client_negotiate(
                pfd.revents & (POLLIN | POLLHUP | POLLERR), pfd.revents & POLLOUT, &sock);
        if (result != 0) {
            if (result == 1) {
                handle = cvdb_api_handle_new();
                cvdb_api_handle_set_socket(handle, &sock);
            }
            return result;
        }
    }
    return -1;
}

cvdb_api_msg_t *PollClient::next()
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (cvdb_api_handle_write_pending(handle) && !cvdb_api_handle_write(handle))
            return nullptr;
        if (cvdb_api_msg_t *reply = cvdb_api_handle_read_msg(handle))
            return reply;
        if (cvdb_api_handle_state(handle) != CVDB_API_IO_OK || clock.elapsed() > waitLimitMs)
            return nullptr;
        struct pollfd pfd = { fd, POLLIN, 0 };
        if (cvdb_api_handle_write_pending(handle))
            pfd.events |= POLLOUT;
        poll(&pfd, 1, 200);
    }
}

QList<cvdb_api_msg_t *> PollClient::untilDone(cvdb_api_msg_cid_t cid)
{
    QList<cvdb_api_msg_t *> replies;
    while (cvdb_api_msg_t *reply = next()) {
        replies << reply;
        const u32 kind = cvdb_api_msg_type(reply);
        if (cvdb_api_msg_cid(reply) == cid
            && (kind == CVDB_API_MSG_TYPE_OK || kind == CVDB_API_MSG_TYPE_ERROR))
            break;
    }
    return replies;
}

void PollClient::freeAll(QList<cvdb_api_msg_t *> &replies)
{
    for (cvdb_api_msg_t *reply : replies)
        cvdb_api_msg_destroy(reply);
    replies.clear();
}

bool PollClient::logIn(u32 *wordOut)
{
    if (!cvdb_api_auth(handle, TestServerProcess::defaultUser, TestServerProcess::defaultPassword))
        return false;
    bool accepted = false;
    for (int i = 0; i < 2; ++i) {
        cvdb_api_msg_t *reply = next();
        if (!reply)
            return false;
        char version[40], system[40];
        if (const u32 word = cvdb_api_sysinfo_handle(reply, version, system, 40)) {
            if (wordOut)
                *wordOut = word;
        }
        cvdb_api_auth_info_t info;
        accepted = accepted || cvdb_api_auth_handle(reply, &info);
        cvdb_api_msg_destroy(reply);
    }
    return accepted;
}

bool PollClient::openSession(u32 transactionKind)
{
    QList<cvdb_api_msg_t *> replies = untilDone(cvdb_api_session_new(handle));
    for (cvdb_api_msg_t *reply : replies) {
        if (cvdb_api_msg_type(reply) == CVDB_API_MSG_TYPE_DATA)
            session = cvdb_api_msg_data_u32(reply);
    }
    const bool ok = endsOk(replies);
    freeAll(replies);
    if (!ok || !session)
        return false;
    replies = untilDone(cvdb_api_transaction_begin(handle, session, transactionKind));
    const bool begun = endsOk(replies);
    freeAll(replies);
    return begun;
}
