#include "cvdbtest_peer.h"

#include "verndal_greeting.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QByteArray toBytes(const mpz_t n, int size)
{
    QByteArray out(size, '\0');
    size_t count = 0;
    QByteArray raw((int)(mpz_sizeinbase(n, 256) + 1), '\0');
    mpz_export(raw.data(), &count, 1, 1, 1, 0, n);
    raw.truncate((int)count);
    if (raw.size() > size)
        raw = raw.right(size);
    out.replace(size - raw.size(), raw.size(), raw);
    return out;
}

void fromBytes(mpz_t n, const QByteArray &bytes)
{
    mpz_import(n, (size_t)bytes.size(), 1, 1, 1, 0, bytes.constData());
}

QList<int> piecesOf(int total, const QList<int> &pieces)
{
    return pieces.isEmpty() ? QList<int> { total } : pieces;
}

} // namespace

void PeerRc4::init(const QByteArray &key)
{
    for (int k = 0; k < 256; ++k)
        S[k] = quint8(k);
    quint8 jj = 0;
    for (int k = 0; k < 256; ++k) {
        jj = quint8(jj + S[k] + quint8(key[k % key.size()]));
        std::swap(S[k], S[jj]);
    }
    i = j = 0;
}

QByteArray PeerRc4::crypt(QByteArray data)
{
    for (int k = 0; k < data.size(); ++k) {
        i = quint8(i + 1);
        j = quint8(j + S[i]);
        std::swap(S[i], S[j]);
        data[k] = char(quint8(data[k]) ^ S[quint8(S[i] + S[j])]);
    }
    return data;
}

TestPeer::TestPeer(unsigned seed, unsigned bits)
{
    mpz_inits(m_e, m_N, m_d, nullptr);
    mpz_t p, q, phi, t;
    mpz_inits(p, q, phi, t, nullptr);
    const unsigned half = bits / 2;
    mpz_set_ui(p, 3);
    mpz_mul_2exp(p, p, half - 2); // top two bits set, so N has all its bits
    mpz_set(q, p);
    mpz_add_ui(p, p, 1000003ul * seed);
    mpz_add_ui(q, q, 7000001ul * seed + 99991);
    mpz_nextprime(p, p);
    mpz_nextprime(q, q);
    mpz_mul(m_N, p, q);
    mpz_set_ui(m_e, 65537);
    mpz_sub_ui(p, p, 1);
    mpz_sub_ui(q, q, 1);
    mpz_mul(phi, p, q);
    mpz_invert(m_d, m_e, phi);
    mpz_clears(p, q, phi, t, nullptr);
    for (int k = 0; k < 64; ++k)
        serverStreamKey.append(char(quint8(seed * 31 + k * 7)));
}

TestPeer::~TestPeer()
{
    mpz_clears(m_e, m_N, m_d, nullptr);
    for (int fd : m_fds) {
        if (fd >= 0)
            ::close(fd);
    }
}

QByteArray TestPeer::publicKey() const
{
    return toBytes(m_e, 128) + toBytes(m_N, 128);
}

QByteArray TestPeer::decryptBlock(const QByteArray &block) const
{
    mpz_t c, m;
    mpz_inits(c, m, nullptr);
    fromBytes(c, block);
    mpz_powm(m, c, m_d, m_N);
    const QByteArray out = toBytes(m, 128);
    mpz_clears(c, m, nullptr);
    return out;
}

bool TestPeer::open()
{
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, m_fds) != 0)
        return false;
    return fcntl(m_fds[0], F_SETFL, fcntl(m_fds[0], F_GETFL) | O_NONBLOCK) == 0;
}

void TestPeer::closeServer()
{
    if (m_fds[1] >= 0)
        ::close(m_fds[1]);
    m_fds[1] = -1;
}

bool TestPeer::writeRaw(const QByteArray &bytes)
{
    int done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(m_fds[1], bytes.constData() + done, size_t(bytes.size() - done),
                                 MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += int(n);
    }
    return true;
}

QByteArray TestPeer::readRaw(int n)
{
    QByteArray out;
    while (out.size() < n) {
        struct pollfd pfd = { m_fds[1], POLLIN, 0 };
        if (poll(&pfd, 1, 5000) <= 0)
            break;
        char buf[65536];
        const ssize_t got = ::recv(m_fds[1], buf, size_t(qMin(n - out.size(), int(sizeof buf))), 0);
        if (got <= 0)
            break;
        out.append(buf, int(got));
    }
    return out;
}

QByteArray TestPeer::readAvailable()
{
    QByteArray out;
    char buf[65536];
    for (;;) {
        const ssize_t got = ::recv(m_fds[1], buf, sizeof buf, MSG_DONTWAIT);
        if (got <= 0)
            break;
        out.append(buf, int(got));
    }
    return out;
}

int TestPeer::handshake(verndal_socket_t *sock, const QList<int> &greetingPieces,
                        const QList<int> &keyPieces, const QList<int> &streamKeyPieces)
{
    int result = 0;
    const QByteArray greeting(reinterpret_cast<const char *>(verndal_greeting), 4);
    int at = 0;
    for (int piece : piecesOf(4, greetingPieces)) {
        writeRaw(greeting.mid(at, piece));
        at += piece;
        if ((result = verndal_socket_client_negotiate(true, true, sock)) < 0)
            return result;
    }
    if (readRaw(4) != QByteArray(reinterpret_cast<const char *>(verndal_greeting_answer), 4))
        return -1;
    const QByteArray key = publicKey();
    at = 0;
    for (int piece : piecesOf(256, keyPieces)) {
        writeRaw(key.mid(at, piece));
        at += piece;
        if ((result = verndal_socket_client_negotiate(true, true, sock)) < 0)
            return result;
    }
    const QByteArray block = readRaw(128);
    if (block.size() != 128)
        return -1;
    clientKeySeen = decryptBlock(block).right(64);
    m_toClient.init(clientKeySeen);
    const QByteArray encrypted = m_toClient.crypt(serverStreamKey);
    at = 0;
    for (int piece : piecesOf(64, streamKeyPieces)) {
        writeRaw(encrypted.mid(at, piece));
        at += piece;
        if ((result = verndal_socket_client_negotiate(true, true, sock)) < 0)
            return result;
    }
    m_fromClient.init(serverStreamKey);
    return result;
}

bool TestPeer::sendEncrypted(const QByteArray &plain)
{
    return writeRaw(m_toClient.crypt(plain));
}

QByteArray TestPeer::receiveDecrypted(int n)
{
    return m_fromClient.crypt(readRaw(n));
}
