// How the 13.0 fetcher's client connects: host, user and password, no proxy, and a server of
// another protocol version always ends the log-in.
#include "cvdbclient.h"

static_assert(CVDB_CONNECTION_130, "the 13.0 client is built with CVDB_CONNECTION_130");

namespace CVDB {

int Client::connectionProgress(CVSocket::State state)
{
    switch (state) {
    case CVSocket::Connecting:
        return 25;
    case CVSocket::CryptoHandshake:
        return 50;
    default:
        return 0;
    }
}

void Client::connectToServer(const QString &host, const QString &user, const QString &password)
{
    if (prepareConnection(host, user, password))
        startConnection();
}

bool Client::ignoresVersionMismatch() const
{
    return false;
}

} // namespace CVDB
