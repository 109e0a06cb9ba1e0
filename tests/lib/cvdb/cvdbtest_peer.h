// The server side of the encrypted socket, written for the tests apart from the library: its
// own RC4 and an RSA key with its private exponent, so that the client's RSA step is checked by
// decrypting it.
#ifndef CVDBTEST_PEER_H
#define CVDBTEST_PEER_H

#include "verndal_socket.h"

#include <QByteArray>
#include <QList>

#include <gmp.h>

struct PeerRc4
{
    quint8 S[256];
    quint8 i = 0, j = 0;
    void init(const QByteArray &key);
    QByteArray crypt(QByteArray data);
};

class TestPeer
{
public:
    // A 1024-bit key made from the seed; bits = modulus size (a small one for failure rows).
    explicit TestPeer(unsigned seed = 1, unsigned bits = 1024);
    ~TestPeer();

    // e then N, 128 bytes each.
    QByteArray publicKey() const;
    // m = c^d mod N as 128 bytes.
    QByteArray decryptBlock(const QByteArray &block) const;

    // A connected pair: client() non-blocking for the library, server() blocking for the peer.
    bool open();
    int client() const { return m_fds[0]; }
    int server() const { return m_fds[1]; }
    void closeServer();

    bool writeRaw(const QByteArray &bytes);
    QByteArray readRaw(int n);
    // What is waiting on the server side right now (non-blocking).
    QByteArray readAvailable();

    // Runs the handshake with the client socket, the peer's messages cut into the given pieces
    // (sizes of greeting, key and stream-key pieces; empty = whole). Returns the last result of
    // negotiate (1 on success). After success the peer's ciphers are ready.
    int handshake(verndal_socket_t *sock, const QList<int> &greetingPieces = {},
                  const QList<int> &keyPieces = {}, const QList<int> &streamKeyPieces = {});

    // Encrypted traffic once the handshake is done.
    bool sendEncrypted(const QByteArray &plain);
    QByteArray receiveDecrypted(int n);

    QByteArray clientKeySeen; // the client's stream key as the peer decrypted it
    QByteArray serverStreamKey;

private:
    mpz_t m_e, m_N, m_d;
    int m_fds[2] = { -1, -1 };
    PeerRc4 m_toClient;
    PeerRc4 m_fromClient;
};

#endif
