// What Tallyscope's build of the connection classes does in its own way: an IPv4 socket made
// with the object, and protocol handles without a parse-error callback. fetcher/connection has
// the fetcher's forms.
#include "cvdbclient.h"
#include "cvsocket.h"

#include "cvdb_api_handle.h"

#include <sys/socket.h>

void CVSocket::openInitialDescriptor()
{
    if (!openDescriptor(AF_INET)) {
        // Reported through stateString only: nobody can be listening yet.
        m_errorText = tr("Failed to create socket");
        m_state = Error;
    }
}

bool CVSocket::takeAddress(const QList<QHostAddress> &addresses)
{
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            m_hostAddress = address;
            return true;
        }
    }
    fail(tr("Host %1 has no IPv4 address").arg(m_hostName));
    return false;
}

bool CVSocket::descriptorFor(int family)
{
    if (family == AF_INET)
        return true;
    fail(tr("Unknown host address type"));
    return false;
}

cvdb_api_handle_t *CVDB::Client::newHandle()
{
    return cvdb_api_handle_new();
}
