// RC4 stream cipher of the encrypted socket: one state per direction, applied in place.
#ifndef VERNDAL_RC4_H
#define VERNDAL_RC4_H

#include "cv_types.h"

typedef struct verndal_rc4_state {
    u8 i;
    u8 j;
    u8 S[256];
} verndal_rc4_state_t;

// The key schedule; i and j start at 0.
void verndal_rc4_init(const u8 *key, unsigned keylen, verndal_rc4_state_t *state);
// XORs the keystream into buf and keeps the state's place in the stream.
void verndal_cipher_crypt(u8 *buf, size_t n, verndal_rc4_state_t *state);
// Overwrites the state so that no keystream can be recovered from freed memory.
void verndal_rc4_wipe(verndal_rc4_state_t *state);

#endif
