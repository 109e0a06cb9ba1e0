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

enum : quint8 {
    Socks5Version = 5,
    Socks5NoAuthentication = 0,
    Socks5Connect = 1,
    Socks5IPv4 = 1,
    Socks5DomainName = 3,
    Socks5IPv6 = 4
};

// Version, reply code, reserved, address type.
const int proxyReplyHeadSize = 4;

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
    m_proxy.setType(QNetworkProxy::NoProxy);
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

void CVSocket::setProxy(const QNetworkProxy &proxy)
{
    m_proxy = proxy;
}

QString CVSocket::stateString() const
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
    case ProxyConnecting:
        return tr("Establishing proxy connection...");
    case ProxyRequesting:
        return tr("Requesting connection from proxy...");
    case Idle:
        break;
    }
    return tr("Idle");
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

void CVSocket::connectSocket()
{
    setState(Connecting);
    const bool viaProxy = m_proxy.type() != QNetworkProxy::NoProxy;
    QHostAddress target = m_hostAddress;
    quint16 targetPort = m_port;
    if (viaProxy) {
        target = QHostAddress(m_proxy.hostName());
        targetPort = m_proxy.port();
        if (target.protocol() != QAbstractSocket::IPv4Protocol) {
            fail(tr("Proxy address %1 is not an IPv4 address").arg(m_proxy.hostName()));
            return;
        }
    }
    sockaddr_storage address;
    socklen_t length = 0;
    if (!socketAddress(target, targetPort, &address, &length)) {
        fail(tr("Unknown host address type"));
        return;
    }
    if (!descriptorFor(address.ss_family))
        return;
    if (::connect(m_descriptor, reinterpret_cast<sockaddr *>(&address), length) == 0) {
        finishConnect();
        return;
    }
    if (errno == EINPROGRESS || errno == EINTR) {
        // A direct connection's end shows as readability: the server speaks first.
        m_readNotifier->setEnabled(true);
        if (viaProxy)
            m_writeNotifier->setEnabled(true);
        return;
    }
    fail(viaProxy ? tr("Failed to connect to proxy") : tr("Failed to connect to host"));
}

void CVSocket::readAble()
{
    switch (m_state) {
    case Connecting:
        finishConnect();
        break;
    case CryptoHandshake:
        continueHandshake(true, false);
        break;
    case Connected:
        emit readNotify();
        break;
    case ProxyConnecting:
        readProxyMethodReply();
        break;
    case ProxyRequesting:
        readProxyConnectReply();
        break;
    default:
        break;
    }
}

void CVSocket::writeAble()
{
    switch (m_state) {
    case Connecting:
        finishConnect();
        break;
    case CryptoHandshake:
        continueHandshake(false, true);
        break;
    case Connected:
        emit writeNotify();
        break;
    case ProxyRequesting:
        sendProxyConnectRequest();
        break;
    default:
        break;
    }
}

void CVSocket::finishConnect()
{
    if (m_proxy.type() == QNetworkProxy::NoProxy)
        finishHostConnect();
    else
        finishProxyConnect();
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

void CVSocket::finishProxyConnect()
{
    if (!connectSucceeded(tr("Failed to connect to proxy")))
        return;
    setState(ProxyConnecting);
    m_readNotifier->setEnabled(true);
    m_writeNotifier->setEnabled(false);
    m_proxyReply.clear();
    const quint8 greeting[] = { Socks5Version, 1, Socks5NoAuthentication };
    ::send(m_descriptor, greeting, sizeof greeting, MSG_NOSIGNAL);
}

bool CVSocket::receiveProxyReply(int total)
{
    while (m_proxyReply.size() < total) {
        char buffer[32];
        const int wanted = qMin(total - m_proxyReply.size(), int(sizeof buffer));
        const ssize_t got = ::recv(m_descriptor, buffer, size_t(wanted), 0);
        if (got > 0) {
            m_proxyReply.append(buffer, int(got));
            continue;
        }
        if (got == 0) {
            fail(tr("Connection closed"));
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            fail(systemErrorString(errno));
        return false;
    }
    return true;
}

void CVSocket::readProxyMethodReply()
{
    if (m_descriptor == -1 || !receiveProxyReply(2))
        return;
    const quint8 method = quint8(m_proxyReply.at(1));
    m_proxyReply.clear();
    if (method == Socks5NoAuthentication) {
        setState(ProxyRequesting);
        m_writeNotifier->setEnabled(true);
        m_readNotifier->setEnabled(false);
        return;
    }
    m_errorText = tr("Failed to negotiate proxy authentication method");
    disableNotifiers();
    setState(Error);
    ::close(m_descriptor);
    m_descriptor = -1;
}

void CVSocket::sendProxyConnectRequest()
{
    QByteArray request;
    request.append(char(Socks5Version)).append(char(Socks5Connect)).append('\0');
    if (m_hostAddress.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR bytes = m_hostAddress.toIPv6Address();
        request.append(char(Socks5IPv6));
        request.append(reinterpret_cast<const char *>(bytes.c), sizeof bytes.c);
    } else {
        const quint32 ip = m_hostAddress.toIPv4Address();
        request.append(char(Socks5IPv4));
        request.append(char(ip >> 24)).append(char(ip >> 16)).append(char(ip >> 8)).append(char(ip));
    }
    request.append(char(m_port >> 8)).append(char(m_port));
    ::send(m_descriptor, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    m_writeNotifier->setEnabled(false);
    m_readNotifier->setEnabled(true);
}

void CVSocket::readProxyConnectReply()
{
    if (!receiveProxyReply(proxyReplyHeadSize))
        return;
    const quint8 code = quint8(m_proxyReply.at(1));
    if (code != 0) {
        fail(proxyReplyText(code));
        return;
    }
    // The bound address that ends the reply is as long as its type says.
    int total = 0;
    switch (quint8(m_proxyReply.at(3))) {
    case Socks5IPv4:
        total = proxyReplyHeadSize + 4 + 2;
        break;
    case Socks5IPv6:
        total = proxyReplyHeadSize + 16 + 2;
        break;
    case Socks5DomainName:
        if (!receiveProxyReply(proxyReplyHeadSize + 1))
            return;
        total = proxyReplyHeadSize + 1 + quint8(m_proxyReply.at(proxyReplyHeadSize)) + 2;
        break;
    default:
        fail(tr("Proxy error: unknown address type %1")
                     .arg(quint8(m_proxyReply.at(3)), 0, 16));
        return;
    }
    if (!receiveProxyReply(total))
        return;
    m_proxyReply.clear();
    finishHostConnect();
}

QString CVSocket::proxyReplyText(quint8 code)
{
    switch (code) {
    case 1: return tr("Proxy error: General SOCKS server failure.");
    case 2: return tr("Proxy error: Connection not allowed by ruleset.");
    case 3: return tr("Proxy error: Network unreachable.");
    case 4: return tr("Proxy error: Host unreachable.");
    case 5: return tr("Proxy error: Connection refused.");
    case 6: return tr("Proxy error: TTL expired.");
    case 7: return tr("Proxy error: Command not supported.");
    case 8: return tr("Proxy error: Address type not supported.");
    default: return tr("Proxy error: %1").arg(code, 0, 16);
    }
}
