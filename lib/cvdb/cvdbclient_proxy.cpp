// How the client of every build but the 13.0 fetcher's connects: five arguments, the SOCKS5
// proxy of the settings, and a switch that lets a server of another protocol version pass.
#include "cvdbclient.h"

#include <QSettings>

namespace CVDB {

int Client::connectionProgress(CVSocket::State state)
{
    switch (state) {
    case CVSocket::Connecting:
        return 25;
    case CVSocket::ProxyConnecting:
        return 30;
    case CVSocket::ProxyRequesting:
        return 40;
    case CVSocket::CryptoHandshake:
        return 50;
    default:
        return 0;
    }
}

void Client::connectToServer(const QString &host, const QString &user, const QString &password,
                             bool reserved, bool useProxy)
{
    Q_UNUSED(reserved);
    if (!prepareConnection(host, user, password))
        return;
    if (useProxy) {
        QSettings settings;
        const QString proxyHost = settings.value(QStringLiteral("Proxy/Host")).toString();
        if (!proxyHost.isEmpty()) {
            const quint16 proxyPort =
                    quint16(settings.value(QStringLiteral("Proxy/Port"), 1080).toUInt());
            m_socket->setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, proxyHost, proxyPort));
        }
    }
    startConnection();
}

bool Client::ignoresVersionMismatch() const
{
    return m_ignoreVersionMismatch;
}

} // namespace CVDB
