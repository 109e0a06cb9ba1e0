#include "verndal_rc4.h"

#include <string.h>

void verndal_rc4_init(const u8 *key, unsigned keylen, verndal_rc4_state_t *state)
{
    for (unsigned k = 0; k < 256; ++k)
        state->S[k] = (u8)k;
    u8 j = 0;
    for (unsigned k = 0; k < 256; ++k) {
        j = (u8)(j + state->S[k] + key[k % keylen]);
        const u8 t = state->S[k];
        state->S[k] = state->S[j];
        state->S[j] = t;
    }
    state->i = 0;
    state->j = 0;
}

void verndal_cipher_crypt(u8 *buf, size_t n, verndal_rc4_state_t *state)
{
    u8 i = state->i;
    u8 j = state->j;
    u8 *S = state->S;
    for (size_t k = 0; k < n; ++k) {
        i = (u8)(i + 1);
        j = (u8)(j + S[i]);
        const u8 t = S[i];
        S[i] = S[j];
        S[j] = t;
        buf[k] ^= S[(u8)(S[i] + S[j])];
    }
    state->i = i;
    state->j = j;
}

void verndal_rc4_wipe(verndal_rc4_state_t *state)
{
    explicit_bzero(state, sizeof *state);
}
