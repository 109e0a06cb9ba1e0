#ifndef CVTESTSERVER_SERVERHANDSHAKE_H
#define CVTESTSERVER_SERVERHANDSHAKE_H

#include "crypto/rc4.h"

#include <QByteArray>
#include <QString>

namespace CVTestServer {

class RsaKey;

// The server's side of the key exchange, without a socket: the owner sends greeting(), feeds
// what arrives, and sends publicKey() and then encryptedStreamKey() when feed() asks for them.
//   server -> client  4 bytes    greeting
//   client -> server  4 bytes    answer
//   server -> client  256 bytes  e, N
//   client -> server  128 bytes  client stream key ^ e mod N
//   server -> client  64 bytes   server stream key, RC4-encrypted with the client's key
// Afterwards the server encrypts with the client's key (continuing that stream) and decrypts
// with its own.
class ServerHandshake
{
public:
    enum Step {
        NeedMore,
        SendPublicKey,     // the answer was right
        SendStreamKey,     // the client's key arrived; the connection is established
        Failed,
    };

    // serverStreamKey: 64 random bytes.
    ServerHandshake(const RsaKey &key, const QByteArray &serverStreamKey);

    static QByteArray greeting();
    QByteArray publicKey() const;
    QByteArray encryptedStreamKey() const { return m_encryptedStreamKey; }

    // Consumes from *input what the current step needs and no more.
    Step feed(QByteArray *input);

    bool isEstablished() const { return m_state == Established; }
    QString failure() const { return m_failure; }
    // Valid once established.
    Rc4 sendCipher() const { return m_send; }
    Rc4 receiveCipher() const { return m_receive; }

private:
    enum State { AwaitingAnswer, AwaitingClientKey, Established, Broken };

    const RsaKey &m_key;
    QByteArray m_serverStreamKey;
    QByteArray m_encryptedStreamKey;
    State m_state = AwaitingAnswer;
    QString m_failure;
    Rc4 m_send;
    Rc4 m_receive;
};

} // namespace CVTestServer

#endif
