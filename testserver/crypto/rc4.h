#ifndef CVTESTSERVER_RC4_H
#define CVTESTSERVER_RC4_H

#include <QByteArray>

namespace CVTestServer {

// The RC4 stream cipher: one object per direction of a connection. The state is wiped when the
// object goes away.
class Rc4
{
public:
    Rc4();
    explicit Rc4(const QByteArray &key);
    ~Rc4();
    Rc4(const Rc4 &other) = default;
    Rc4 &operator=(const Rc4 &other) = default;

    void setKey(const QByteArray &key);
    // XORs the next n bytes of the keystream into data.
    void apply(char *data, int n);
    QByteArray apply(QByteArray data);

private:
    unsigned char m_state[256];
    unsigned char m_i = 0;
    unsigned char m_j = 0;
};

} // namespace CVTestServer

#endif
