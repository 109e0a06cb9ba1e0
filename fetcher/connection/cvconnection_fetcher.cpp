// What every fetcher build does with the connection classes in its own way: the socket is made
// at connect time for the target's address family, so that servers are reached over IPv6 as
// well as IPv4, and every protocol handle reports the replies it cannot parse.
#include "cvdbclient.h"
#include "cvsocket.h"

#include "cvdb_api_handle.h"

#include <QtDebug>

namespace {

void logCvdbParseError(cv_msg_t *message, const char *function, const char *file, int line,
                       void *userData)
{
    Q_UNUSED(message);
    Q_UNUSED(function);
    Q_UNUSED(userData);
    qDebug() << "Error parsing CVDB message " << file << ":" << line;
}

} // namespace

void CVSocket::openInitialDescriptor()
{
}

bool CVSocket::takeAddress(const QList<QHostAddress> &addresses)
{
    if (addresses.isEmpty()) {
        fail(tr("Host %1 has no address").arg(m_hostName));
        return false;
    }
    m_hostAddress = addresses.first();
    return true;
}

bool CVSocket::descriptorFor(int family)
{
    return createSocket(family);
}

cvdb_api_handle_t *CVDB::Client::newHandle()
{
    cvdb_api_handle_t *handle = cvdb_api_handle_new();
    if (handle)
        cvdb_api_handle_set_error_callback(handle, logCvdbParseError, nullptr);
    return handle;
}
