#ifndef CVTESTSERVER_RSAKEY_H
#define CVTESTSERVER_RSAKEY_H

#include <QByteArray>

#include <gmp.h>

namespace CVTestServer {

// The server's 1024-bit RSA key of the key exchange. The client encrypts its 64-byte stream key
// with the public half (e, N) as a plain number, without padding; the server decrypts it here.
class RsaKey
{
public:
    static constexpr int Bits = 1024;
    static constexpr int Bytes = Bits / 8;
    static constexpr int StreamKeyBytes = 64;

    RsaKey();
    ~RsaKey();
    RsaKey(const RsaKey &) = delete;
    RsaKey &operator=(const RsaKey &) = delete;

    // The same seed always gives the same key.
    void generate(quint64 seed);
    // A key nobody can predict, seeded from the system random source.
    void generateRandom();

    // e then N, each 128 big-endian bytes: what the server sends in the handshake.
    QByteArray publicKey() const;
    // SHA-256 of publicKey(), as lowercase hex.
    QByteArray fingerprint() const;

    // Turns the client's 128-byte block back into its 64-byte stream key. False when the block
    // is not below N or does not decrypt to a number of at most 512 bits.
    bool decryptStreamKey(const QByteArray &block, QByteArray *streamKey) const;

private:
    void generateFrom(gmp_randstate_t random);
    void clearPrivate();

    mpz_t m_e;
    mpz_t m_n;
    mpz_t m_d;
};

} // namespace CVTestServer

#endif
