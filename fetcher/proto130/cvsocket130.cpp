// The 13.0 fetcher's socket: it connects to the server directly, through six states from Idle
// to Connected or Error; there is no proxy.
#include "cvsocket.h"

#include <QSocketNotifier>

static_assert(CVDB_CONNECTION_130, "the 13.0 socket is built with CVDB_CONNECTION_130");

QString CVSocket::stateString() const
{
    return sharedStateString();
}

void CVSocket::connectSocket()
{
    setState(Connecting);
    switch (startConnect(m_hostAddress, m_port)) {
    case ConnectDone:
        finishHostConnect();
        break;
    case ConnectPending:
        // The connection's end shows as readability: the server speaks first.
        m_readNotifier->setEnabled(true);
        break;
    case ConnectFailed:
        fail(tr("Failed to connect to host"));
        break;
    case ConnectReported:
        break;
    }
}

void CVSocket::readAble()
{
    switch (m_state) {
    case Connecting:
        finishHostConnect();
        break;
    case CryptoHandshake:
        continueHandshake(true, false);
        break;
    case Connected:
        emit readNotify();
        break;
    default:
        break;
    }
}

void CVSocket::writeAble()
{
    switch (m_state) {
    case Connecting:
        finishHostConnect();
        break;
    case CryptoHandshake:
        continueHandshake(false, true);
        break;
    case Connected:
        emit writeNotify();
        break;
    default:
        break;
    }
}
