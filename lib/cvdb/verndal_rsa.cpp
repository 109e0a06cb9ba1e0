#include "verndal_rsa.h"

#include "verndal_assert_p.h"

#include <string.h>

namespace {

// mpz_clear does not wipe the limbs; a number that held key material is zeroed first.
void wipe_mpz(mpz_t number)
{
    const size_t limbs = mpz_size(number);
    if (limbs)
        explicit_bzero(mpz_limbs_modify(number, (mp_size_t)limbs), limbs * sizeof(mp_limb_t));
    mpz_set_ui(number, 0);
}

} // namespace

void verndal_rsa_key_init(verndal_rsa_key_t *key)
{
    key->keylen = VERNDAL_RSA_KEYLEN;
    mpz_init(key->e);
    mpz_init(key->N);
}

void verndal_rsa_key_clear(verndal_rsa_key_t *key)
{
    mpz_clear(key->e);
    mpz_clear(key->N);
    key->keylen = 0;
}

void verndal_io_loadmpz(mpz_t number, const u8 *bytes, unsigned len)
{
    VERNDAL_ASSERT((len&7) == 0);
    const unsigned n = len / 8;
    mpz_set_ui(number, 0);
    for (unsigned k = 0; k < len; ++k) {
        if (bytes[n - 1 - k / 8] & (1u << (k % 8)))
            mpz_setbit(number, k);
    }
}

void verndal_io_storempz(u8 *bytes, const mpz_t number, unsigned len)
{
    VERNDAL_ASSERT((len&7) == 0);
    const unsigned n = len / 8;
    memset(bytes, 0, n);
    for (unsigned k = 0; k < len; ++k) {
        if (mpz_tstbit(number, k))
            bytes[n - 1 - k / 8] |= (u8)(1u << (k % 8));
    }
}

bool verndal_rsa_encrypt_block(u8 *out, const u8 *data, unsigned length,
                               const verndal_rsa_key_t *key)
{
    const int len = (int)length;
    VERNDAL_ASSERT(len <= key->keylen/8);
    mpz_t m;
    mpz_init(m);
    verndal_io_loadmpz(m, data, length * 8);
    const bool fits = mpz_cmp(m, key->N) < 0;
    if (fits) {
        mpz_t c;
        mpz_init(c);
        mpz_powm(c, m, key->e, key->N);
        verndal_io_storempz(out, c, (unsigned)key->keylen);
        mpz_clear(c);
    }
    wipe_mpz(m);
    mpz_clear(m);
    return fits;
}
