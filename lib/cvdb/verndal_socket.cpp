#include "verndal_socket.h"

#include "verndal_assert_p.h"
#include "verndal_greeting.h"
#include "verndal_random.h"

#include <errno.h>
#include <nettle/sha2.h>
#include <string.h>
#include <sys/socket.h>

namespace {

static_assert(sizeof verndal_greeting == VERNDAL_GREETING_SIZE, "4-byte greeting");
static_assert(sizeof verndal_greeting_answer == VERNDAL_GREETING_SIZE, "4-byte answer");

bool try_again(void)
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

int fail(verndal_socket_t *sock)
{
    sock->state = VERNDAL_STATE_FAILED;
    return -1;
}

// The result of a handshake receive: >0 bytes, 0 try later, -1 failed (closed or error).
int handshake_recv(verndal_socket_t *sock, u8 *dst, size_t n, bool decrypt)
{
    const ssize_t got = decrypt ? verndal_socket_recv(dst, n, sock)
                                : recv(sock->fd, dst, n, 0);
    if (got > 0)
        return (int)got;
    if (got < 0 && try_again())
        return 0;
    return -1;
}

void take_public_key(verndal_socket_t *sock)
{
    const unsigned half = VERNDAL_PUBKEY_SIZE / 2;
    verndal_io_loadmpz(sock->rsa_pubkey.e, sock->keybuf, half * 8);
    verndal_io_loadmpz(sock->rsa_pubkey.N, sock->keybuf + half, half * 8);
    struct sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, VERNDAL_PUBKEY_SIZE, sock->keybuf);
    sha256_digest(&ctx, VERNDAL_FINGERPRINT_SIZE, sock->fingerprint);
    sock->has_fingerprint = true;
}

} // namespace

bool verndal_socket_client_init(verndal_socket_t *sock, int fd)
{
    sock->keylen = VERNDAL_RSA_KEYLEN;
    VERNDAL_ASSERT(sock->keylen == 1024);
    sock->fd = fd;
    sock->received = 0;
    sock->greeting_received = 0;
    sock->server_key_received = 0;
    sock->has_fingerprint = false;
    verndal_rsa_key_init(&sock->rsa_pubkey);
    if (!verndal_random_read(sock->own_key, sizeof sock->own_key)) {
        sock->state = VERNDAL_STATE_FAILED;
        return false;
    }
    verndal_rc4_init(sock->own_key, sizeof sock->own_key, &sock->recv_cipher);
    sock->state = VERNDAL_STATE_GREETING;
    return true;
}

bool verndal_socket_want_read(const verndal_socket_t *sock)
{
    return sock->state == VERNDAL_STATE_GREETING || sock->state == VERNDAL_STATE_PUBKEY
        || sock->state == VERNDAL_STATE_SERVER_KEY;
}

bool verndal_socket_want_write(const verndal_socket_t *sock)
{
    return sock->state == VERNDAL_STATE_ANSWER || sock->state == VERNDAL_STATE_SEND_KEY
        || sock->state == VERNDAL_STATE_FAILED;
}

int verndal_socket_client_negotiate(bool readable, bool writable, verndal_socket_t *sock)
{
    for (;;) {
        switch (sock->state) {
        case VERNDAL_STATE_GREETING: {
            if (!readable)
                return 0;
            const int have = sock->greeting_received;
            const int got = handshake_recv(sock, sock->greeting + have,
                                           VERNDAL_GREETING_SIZE - have, false);
            if (got <= 0)
                return got < 0 ? fail(sock) : 0;
            if (memcmp(sock->greeting + have, verndal_greeting + have, (size_t)got) != 0)
                return fail(sock);
            sock->greeting_received += got;
            if (sock->greeting_received < VERNDAL_GREETING_SIZE)
                return 0;
            sock->state = VERNDAL_STATE_ANSWER;
            break;
        }
        case VERNDAL_STATE_ANSWER: {
            if (!writable)
                return 0;
            const ssize_t sent = send(sock->fd, verndal_greeting_answer, VERNDAL_GREETING_SIZE,
                                      MSG_NOSIGNAL);
            if (sent < 0 && try_again())
                return 0;
            if (sent != VERNDAL_GREETING_SIZE)
                return fail(sock);
            sock->state = VERNDAL_STATE_PUBKEY;
            return 0;
        }
        case VERNDAL_STATE_PUBKEY: {
            if (!readable)
                return 0;
            const int got = handshake_recv(sock, sock->keybuf + sock->received,
                                           (size_t)(sock->keylen / 4 - sock->received), false);
            if (got <= 0)
                return got < 0 ? fail(sock) : 0;
            sock->received += got;
            if (sock->received < sock->keylen / 4)
                return 0;
            take_public_key(sock);
            sock->state = VERNDAL_STATE_SEND_KEY;
            break;
        }
        case VERNDAL_STATE_SEND_KEY: {
            if (!writable)
                return 0;
            u8 block[VERNDAL_RSA_KEYLEN / 8];
            // A modulus not larger than the key cannot carry it.
            if (!verndal_rsa_encrypt_block(block, sock->own_key, sizeof sock->own_key,
                                           &sock->rsa_pubkey))
                return fail(sock);
            const ssize_t sent = send(sock->fd, block, sizeof block, MSG_NOSIGNAL);
            explicit_bzero(block, sizeof block);
            if (sent < 0 && try_again())
                return 0;
            if (sent != (ssize_t)sizeof block)
                return fail(sock);
            sock->state = VERNDAL_STATE_SERVER_KEY;
            return 0;
        }
        case VERNDAL_STATE_SERVER_KEY: {
            if (!readable)
                return 0;
            const int have = sock->server_key_received;
            const int got = handshake_recv(sock, sock->server_key + have,
                                           VERNDAL_STREAM_KEY_SIZE - have, true);
            if (got <= 0)
                return got < 0 ? fail(sock) : 0;
            sock->server_key_received += got;
            if (sock->server_key_received < VERNDAL_STREAM_KEY_SIZE)
                return 0;
            verndal_rc4_init(sock->server_key, VERNDAL_STREAM_KEY_SIZE, &sock->send_cipher);
            explicit_bzero(sock->server_key, sizeof sock->server_key);
            sock->state = VERNDAL_STATE_ESTABLISHED;
            break;
        }
        case VERNDAL_STATE_ESTABLISHED:
            return 1;
        default:
            return -1;
        }
    }
}

ssize_t verndal_socket_send(void *buffer, size_t n, verndal_socket_t *sock)
{
    u8 *data = static_cast<u8 *>(buffer);
    verndal_rc4_state_t before = sock->send_cipher;
    verndal_cipher_crypt(data, n, &sock->send_cipher);
    const ssize_t sent = send(sock->fd, data, n, MSG_NOSIGNAL);
    if (sent < (ssize_t)n) {
        const int saved_errno = errno;
        // Back to plain text and to the keystream position before the call, then forward over
        // what the peer really received.
        sock->send_cipher = before;
        verndal_cipher_crypt(data, n, &sock->send_cipher);
        sock->send_cipher = before;
        if (sent > 0)
            verndal_cipher_crypt(data, (size_t)sent, &sock->send_cipher);
        errno = saved_errno;
    }
    verndal_rc4_wipe(&before);
    return sent;
}

ssize_t verndal_socket_recv(void *buffer, size_t n, verndal_socket_t *sock)
{
    const ssize_t got = recv(sock->fd, buffer, n, 0);
    if (got > 0)
        verndal_cipher_crypt(static_cast<u8 *>(buffer), (size_t)got, &sock->recv_cipher);
    return got;
}

bool verndal_socket_server_key_fingerprint(const verndal_socket_t *sock,
                                           u8 out[VERNDAL_FINGERPRINT_SIZE])
{
    if (!sock || !sock->has_fingerprint)
        return false;
    memcpy(out, sock->fingerprint, VERNDAL_FINGERPRINT_SIZE);
    return true;
}

void verndal_socket_destroy(verndal_socket_t *sock)
{
    if (!sock)
        return;
    if (sock->keylen)
        verndal_rsa_key_clear(&sock->rsa_pubkey);
    explicit_bzero(sock, sizeof *sock);
}
