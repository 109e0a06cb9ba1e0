// The encrypted socket of a CVDB connection: the client side of the key-exchange handshake on a
// connected TCP socket, then one RC4 stream per direction. The descriptor stays the caller's.
#ifndef VERNDAL_SOCKET_H
#define VERNDAL_SOCKET_H

#include "verndal_rc4.h"
#include "verndal_rsa.h"

#include <sys/types.h>

enum {
    VERNDAL_GREETING_SIZE = 4,
    VERNDAL_STREAM_KEY_SIZE = 64,
    VERNDAL_PUBKEY_SIZE = VERNDAL_RSA_KEYLEN / 4, // e then N, 128 bytes each
    VERNDAL_FINGERPRINT_SIZE = 32                 // SHA-256
};

// Handshake states; a failed handshake stays failed.
enum {
    VERNDAL_STATE_FAILED = -1,
    VERNDAL_STATE_GREETING = 0,
    VERNDAL_STATE_ANSWER = 1,
    VERNDAL_STATE_PUBKEY = 2,
    VERNDAL_STATE_SEND_KEY = 3,
    VERNDAL_STATE_SERVER_KEY = 4,
    VERNDAL_STATE_ESTABLISHED = 5
};

typedef struct verndal_socket {
    int fd;
    int keylen;
    u8 own_key[VERNDAL_STREAM_KEY_SIZE];
    u8 keybuf[VERNDAL_PUBKEY_SIZE];
    int received;
    int state;
    verndal_rc4_state_t recv_cipher;
    verndal_rc4_state_t send_cipher;
    verndal_rsa_key_t rsa_pubkey;
    // The greeting and the server's stream key may come in pieces like the public key does.
    u8 greeting[VERNDAL_GREETING_SIZE];
    int greeting_received;
    u8 server_key[VERNDAL_STREAM_KEY_SIZE];
    int server_key_received;
    bool has_fingerprint;
    u8 fingerprint[VERNDAL_FINGERPRINT_SIZE];
} verndal_socket_t;

// Fills a zeroed socket for fd and draws the stream key from the random source. 0 when the
// random source gave too few bytes: the socket is then failed and negotiating it gives -1.
bool verndal_socket_client_init(verndal_socket_t *sock, int fd);
// Advances the handshake as far as the readiness flags allow: 1 complete, 0 call again,
// -1 failed for good.
int verndal_socket_client_negotiate(bool readable, bool writable, verndal_socket_t *sock);
// What the handshake waits for. A failed socket asks to be written so that its owner calls
// negotiate once more and learns of the failure.
bool verndal_socket_want_read(const verndal_socket_t *sock);
bool verndal_socket_want_write(const verndal_socket_t *sock);
// Encrypts buffer in place and sends it; the keystream advances by exactly the bytes sent,
// and unsent bytes are left as plain text for the caller to send again. Result as send().
ssize_t verndal_socket_send(void *buffer, size_t n, verndal_socket_t *sock);
// Receives and decrypts in place; result as recv().
ssize_t verndal_socket_recv(void *buffer, size_t n, verndal_socket_t *sock);
// SHA-256 of the server's public key as received (e then N, 256 bytes), for pinning: 1 and the
// 32 bytes once the key has arrived, else 0.
bool verndal_socket_server_key_fingerprint(const verndal_socket_t *sock,
                                           u8 out[VERNDAL_FINGERPRINT_SIZE]);
// Clears the key material and zeroes the socket; the descriptor stays open.
void verndal_socket_destroy(verndal_socket_t *sock);

#endif
