// The RSA step of the key exchange: the server's public key and the unpadded encryption of the
// client's stream key, over GMP.
#ifndef VERNDAL_RSA_H
#define VERNDAL_RSA_H

#include "cv_types.h"

#include <gmp.h>

enum { VERNDAL_RSA_KEYLEN = 1024 };

typedef struct verndal_rsa_key {
    int keylen; // bits
    mpz_t e;
    mpz_t N;
} verndal_rsa_key_t;

void verndal_rsa_key_init(verndal_rsa_key_t *key);
void verndal_rsa_key_clear(verndal_rsa_key_t *key);
// out (keylen/8 bytes) = m^e mod N, m = data read as a big-endian number. 0, with out
// untouched, when N is not larger than m; len above keylen/8 is fatal.
bool verndal_rsa_encrypt_block(u8 *out, const u8 *data, unsigned len, const verndal_rsa_key_t *key);
// Big-endian conversions over bits/8 bytes (bits must be a multiple of 8); the store
// zero-fills its output first and drops bits above the count.
void verndal_io_loadmpz(mpz_t number, const u8 *bytes, unsigned bits);
void verndal_io_storempz(u8 *bytes, const mpz_t number, unsigned bits);

#endif
