// A client of cvdb-testserver over the plain C API, driven with poll the way a plain C program
// would: handshake, log-in, session and transaction, then commands and their replies. It works
// with either revision of the client library; the test program links the one it checks.
#ifndef CVDBTEST_CLIENT_H
#define CVDBTEST_CLIENT_H

#include "cvdb_api.h"

#include <QList>

class PollClient
{
public:
    PollClient() = default;
    ~PollClient();
    PollClient(const PollClient &) = delete;
    PollClient &operator=(const PollClient &) = delete;

    // Connects to port 42000 of the IPv4 address and runs the handshake: 1, or -1 when it
    // failed.
    int connectTo(const char *ip);

    // The next reply, pumping the socket with poll; null when none came in time or the
    // connection ended.
    cvdb_api_msg_t *next();

    // Every reply up to the ok or error of cid, in order (replies of other commands too).
    QList<cvdb_api_msg_t *> untilDone(cvdb_api_msg_cid_t cid);
    static void freeAll(QList<cvdb_api_msg_t *> &replies);

    // Logs in as the server's default user; the system information's version word goes to
    // *wordOut when given.
    bool logIn(u32 *wordOut = nullptr);
    // A new session with an open transaction of the kind (10 file server, 5 statistics).
    bool openSession(u32 transactionKind = 10);

    int fd = -1;
    verndal_socket_t sock = {};
    cvdb_api_handle_t *handle = nullptr;
    cvdb_api_session_t session = 0;
};

#endif
