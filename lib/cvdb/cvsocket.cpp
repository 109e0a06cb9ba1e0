// What the socket of every revision does: the descriptor and its notifiers, the host look-up,
// the connect to an address and the crypto handshake.
#include "cvsocket.h"

#include "verndal_socket.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int stateTypeId = qRegisterMetaType<CVSocket::State>("CVSocket::State");

// Builds the socket address of a target; false for an address of neither family.
bool socketAddress(const QHostAddress &address, quint16 port, sockaddr_storage *out,
                   socklen_t *length)
{
    memset(out, 0, sizeof *out);
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        sockaddr_in *in = reinterpret_cast<sockaddr_in *>(out);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        *length = sizeof *in;
        return true;
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        sockaddr_in6 *in6 = reinterpret_cast<sockaddr_in6 *>(out);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
        *length = sizeof *in6;
        return true;
    }
    return false;
}

} // namespace

void CVSocket::CryptoSocketDeleter::operator()(verndal_socket_t *socket) const
{
    verndal_socket_destroy(socket);
    delete socket;
}

CVSocket::CVSocket(QObject *parent)
    : QObject(parent)
{
    Q_UNUSED(stateTypeId);
    setState(Idle);
    openInitialDescriptor();
}

CVSocket::~CVSocket()
{
    m_cryptoSocket.reset();
    if (m_descriptor != -1)
        ::close(m_descriptor);
}

void CVSocket::connectToHost(const QString &host, quint16 port, bool encrypt)
{
    // A socket serves one attempt; one that has failed (or could not make its descriptor)
    // stays failed.
    if (m_state == Error)
        return;
    m_hostName = host;
    m_port = port;
    m_encrypted = encrypt;
    QHostAddress literal;
    if (literal.setAddress(host)) {
        if (takeAddress({ literal }))
            connectSocket();
        return;
    }
    setState(LookingUpHost);
    QHostInfo::lookupHost(host, this, SLOT(dnsReady(QHostInfo)));
}

void CVSocket::setWriteNotifyEnabled(bool enabled)
{
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(enabled);
}

void CVSocket::disableNotifiers()
{
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
}

QString CVSocket::systemErrorString(int err) const
{
    return QString::fromLocal8Bit(strerror(err ? err : errno));
}

bool CVSocket::openDescriptor(int family)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return false;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_descriptor = fd;
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    m_readNotifier->setEnabled(false);
    connect(m_readNotifier, SIGNAL(activated(int)), this, SLOT(readAble()));
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, SIGNAL(activated(int)), this, SLOT(writeAble()));
    return true;
}

bool CVSocket::createSocket(int family)
{
    if (openDescriptor(family))
        return true;
    fail(tr("Failed to create socket"));
    return false;
}

void CVSocket::setState(State state)
{
    m_state = state;
    if (state == Error)
        disableNotifiers();
    emit stateChanged(state);
}

QString CVSocket::sharedStateString() const
{
    switch (m_state) {
    case LookingUpHost:
        return tr("Looking up host: %1...").arg(m_hostName);
    case Connecting:
        return tr("Connecting to %1...").arg(m_hostAddress.toString());
    case CryptoHandshake:
        return tr("Performing crypto handshake...");
    case Connected:
        return tr("Connected");
    case Error:
        return m_errorText.isEmpty() ? tr("Error") : m_errorText;
    default:
        break;
    }
    return tr("Idle");
}

void CVSocket::fail(const QString &text)
{
    m_errorText = text;
    setState(Error);
}

void CVSocket::dnsReady(const QHostInfo &info)
{
    // An answer that comes after the attempt has moved on (or failed) is stale.
    if (m_state != LookingUpHost)
        return;
    if (info.error() != QHostInfo::NoError) {
        fail(info.errorString());
        return;
    }
    if (takeAddress(info.addresses()))
        connectSocket();
}

CVSocket::ConnectStart CVSocket::startConnect(const QHostAddress &target, quint16 targetPort)
{
    sockaddr_storage address;
    socklen_t length = 0;
    if (!socketAddress(target, targetPort, &address, &length)) {
        fail(tr("Unknown host address type"));
        return ConnectReported;
    }
    if (!descriptorFor(address.ss_family))
        return ConnectReported;
    if (::connect(m_descriptor, reinterpret_cast<sockaddr *>(&address), length) == 0)
        return ConnectDone;
    if (errno == EINPROGRESS || errno == EINTR)
        return ConnectPending;
    return ConnectFailed;
}

bool CVSocket::connectSucceeded(const QString &failureText)
{
    int err = 0;
    socklen_t length = sizeof err;
    if (getsockopt(m_descriptor, SOL_SOCKET, SO_ERROR, &err, &length) != 0)
        err = errno;
    if (err == 0)
        return true;
    fail(failureText + QStringLiteral(" (") + systemErrorString(err) + QLatin1Char(')'));
    return false;
}

void CVSocket::finishHostConnect()
{
    if (!connectSucceeded(tr("Failed to connect to host")))
        return;
    if (!m_encrypted) {
        m_readNotifier->setEnabled(true);
        setState(Connected);
        return;
    }
    m_cryptoSocket.reset(new verndal_socket_t());
    verndal_socket_client_init(m_cryptoSocket.get(), m_descriptor);
    setState(CryptoHandshake);
    m_readNotifier->setEnabled(verndal_socket_want_read(m_cryptoSocket.get()));
    m_writeNotifier->setEnabled(verndal_socket_want_write(m_cryptoSocket.get()));
}

void CVSocket::continueHandshake(bool readable, bool writable)
{
    verndal_socket_t *crypto = m_cryptoSocket.get();
    switch (verndal_socket_client_negotiate(readable, writable, crypto)) {
    case -1:
        fail(tr("Crypto negotiation failed"));
        break;
    case 1:
        // The notifiers are set before the state is announced: the owner starts writing from
        // its handler and turns the write notifier on for itself.
        m_readNotifier->setEnabled(true);
        m_writeNotifier->setEnabled(false);
        setState(Connected);
        break;
    default:
        m_readNotifier->setEnabled(verndal_socket_want_read(crypto));
        m_writeNotifier->setEnabled(verndal_socket_want_write(crypto));
        break;
    }
}
