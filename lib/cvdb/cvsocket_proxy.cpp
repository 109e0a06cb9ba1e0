// The socket of every build but the 13.0 fetcher's: it connects directly or through a SOCKS5
// proxy, which adds two states between Connecting and CryptoHandshake.
#include "cvsocket.h"

#include <QSocketNotifier>

#include <errno.h>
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

} // namespace

void CVSocket::setProxy(const QNetworkProxy &proxy)
{
    m_proxy = proxy;
}

QString CVSocket::stateString() const
{
    switch (m_state) {
    case ProxyConnecting:
        return tr("Establishing proxy connection...");
    case ProxyRequesting:
        return tr("Requesting connection from proxy...");
    default:
        return sharedStateString();
    }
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
    switch (startConnect(target, targetPort)) {
    case ConnectDone:
        finishConnect();
        break;
    case ConnectPending:
        // A direct connection's end shows as readability: the server speaks first.
        m_readNotifier->setEnabled(true);
        if (viaProxy)
            m_writeNotifier->setEnabled(true);
        break;
    case ConnectFailed:
        fail(viaProxy ? tr("Failed to connect to proxy") : tr("Failed to connect to host"));
        break;
    case ConnectReported:
        break;
    }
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
        request.append(char(ip >> 24)).append(char(ip >> 16)).append(char(ip >> 8))
                .append(char(ip));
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
