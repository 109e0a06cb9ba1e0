#include "crypto/rc4.h"

#include <utility>

namespace CVTestServer {

Rc4::Rc4()
{
    setKey(QByteArray(1, '\0'));
}

Rc4::Rc4(const QByteArray &key)
{
    setKey(key);
}

Rc4::~Rc4()
{
    volatile unsigned char *wipe = m_state;
    for (int k = 0; k < 256; ++k)
        wipe[k] = 0;
    m_i = m_j = 0;
}

void Rc4::setKey(const QByteArray &key)
{
    Q_ASSERT(!key.isEmpty());
    for (int k = 0; k < 256; ++k)
        m_state[k] = static_cast<unsigned char>(k);
    unsigned char j = 0;
    const int keyLength = key.size();
    for (int k = 0; k < 256; ++k) {
        j = static_cast<unsigned char>(j + m_state[k]
                                       + static_cast<unsigned char>(key.at(k % keyLength)));
        std::swap(m_state[k], m_state[j]);
    }
    m_i = m_j = 0;
}

void Rc4::apply(char *data, int n)
{
    // The indexes live in locals: stores through data may alias the members.
    unsigned char i = m_i;
    unsigned char j = m_j;
    for (int k = 0; k < n; ++k) {
        i = static_cast<unsigned char>(i + 1);
        j = static_cast<unsigned char>(j + m_state[i]);
        std::swap(m_state[i], m_state[j]);
        const unsigned char pad = m_state[static_cast<unsigned char>(m_state[i] + m_state[j])];
        data[k] = static_cast<char>(static_cast<unsigned char>(data[k]) ^ pad);
    }
    m_i = i;
    m_j = j;
}

QByteArray Rc4::apply(QByteArray data)
{
    apply(data.data(), data.size());
    return data;
}

} // namespace CVTestServer
