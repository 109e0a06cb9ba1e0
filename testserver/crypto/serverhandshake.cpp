#include "crypto/serverhandshake.h"

#include "crypto/rsakey.h"
#include "verndal_greeting.h"

#include <QString>

namespace CVTestServer {

namespace {

QByteArray bytesOf(const unsigned char (&constant)[4])
{
    return QByteArray(reinterpret_cast<const char *>(constant), int(sizeof(constant)));
}

} // namespace

ServerHandshake::ServerHandshake(const RsaKey &key, const QByteArray &serverStreamKey)
    : m_key(key), m_serverStreamKey(serverStreamKey)
{
    Q_ASSERT(serverStreamKey.size() == RsaKey::StreamKeyBytes);
}

QByteArray ServerHandshake::greeting()
{
    return bytesOf(verndal_greeting);
}

QByteArray ServerHandshake::publicKey() const
{
    return m_key.publicKey();
}

ServerHandshake::Step ServerHandshake::feed(QByteArray *input)
{
    switch (m_state) {
    case AwaitingAnswer: {
        const QByteArray answer = bytesOf(verndal_greeting_answer);
        if (input->size() < answer.size())
            return NeedMore;
        if (!input->startsWith(answer)) {
            m_state = Broken;
            m_failure = QStringLiteral("wrong answer %1").arg(
                    QString::fromLatin1(input->left(answer.size()).toHex(' ')));
            return Failed;
        }
        input->remove(0, answer.size());
        m_state = AwaitingClientKey;
        return SendPublicKey;
    }
    case AwaitingClientKey: {
        if (input->size() < RsaKey::Bytes)
            return NeedMore;
        QByteArray clientStreamKey;
        const bool decrypted =
                m_key.decryptStreamKey(input->left(RsaKey::Bytes), &clientStreamKey);
        input->remove(0, RsaKey::Bytes);
        if (!decrypted) {
            m_state = Broken;
            m_failure = QStringLiteral("client key does not decrypt to 64 bytes");
            return Failed;
        }
        m_send.setKey(clientStreamKey);
        m_encryptedStreamKey = m_send.apply(m_serverStreamKey);
        m_receive.setKey(m_serverStreamKey);
        m_serverStreamKey.fill('\0');
        clientStreamKey.fill('\0');
        m_state = Established;
        return SendStreamKey;
    }
    case Established:
        return NeedMore;
    case Broken:
        break;
    }
    return Failed;
}

} // namespace CVTestServer
