#include "crypto/rsakey.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <cstring>

namespace CVTestServer {

namespace {

const unsigned long publicExponent = 65537;

QByteArray toBytes(const mpz_t number, int size)
{
    QByteArray bytes(size, '\0');
    size_t written = 0;
    const size_t needed = (mpz_sizeinbase(number, 2) + 7) / 8;
    if (mpz_sgn(number) != 0 && needed <= size_t(size))
        mpz_export(bytes.data() + size - needed, &written, 1, 1, 1, 0, number);
    return bytes;
}

// A random prime of exactly `bits` bits whose top two bits are set, so that the product of two
// of them has exactly twice as many bits, and for which e is a valid exponent.
void randomPrime(mpz_t prime, gmp_randstate_t random, int bits)
{
    mpz_t step;
    mpz_init(step);
    for (;;) {
        mpz_urandomb(prime, random, mp_bitcnt_t(bits));
        mpz_setbit(prime, mp_bitcnt_t(bits - 1));
        mpz_setbit(prime, mp_bitcnt_t(bits - 2));
        mpz_setbit(prime, 0);
        mpz_nextprime(prime, prime);
        mpz_sub_ui(step, prime, 1);
        if (mpz_sizeinbase(prime, 2) == size_t(bits) && mpz_fdiv_ui(step, publicExponent) != 0)
            break;
    }
    mpz_clear(step);
}

} // namespace

RsaKey::RsaKey()
{
    mpz_init(m_e);
    mpz_init(m_n);
    mpz_init(m_d);
}

RsaKey::~RsaKey()
{
    clearPrivate();
    mpz_clear(m_e);
    mpz_clear(m_n);
    mpz_clear(m_d);
}

void RsaKey::clearPrivate()
{
    const size_t limbs = mpz_size(m_d);
    if (limbs > 0)
        std::memset(mpz_limbs_modify(m_d, mp_size_t(limbs)), 0, limbs * sizeof(mp_limb_t));
    mpz_set_ui(m_d, 0);
}

void RsaKey::generate(quint64 seed)
{
    gmp_randstate_t random;
    gmp_randinit_mt(random);
    mpz_t seedNumber;
    mpz_init(seedNumber);
    mpz_import(seedNumber, 1, 1, sizeof(seed), 0, 0, &seed);
    gmp_randseed(random, seedNumber);
    mpz_clear(seedNumber);
    generateFrom(random);
    gmp_randclear(random);
}

void RsaKey::generateRandom()
{
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    gmp_randstate_t random;
    gmp_randinit_mt(random);
    mpz_t seedNumber;
    mpz_init(seedNumber);
    mpz_import(seedNumber, 8, 1, sizeof(words[0]), 0, 0, words);
    gmp_randseed(random, seedNumber);
    mpz_clear(seedNumber);
    std::memset(words, 0, sizeof(words));
    generateFrom(random);
    gmp_randclear(random);
}

void RsaKey::generateFrom(gmp_randstate_t random)
{
    clearPrivate();
    mpz_t p, q, phi, pMinus1, qMinus1;
    mpz_inits(p, q, phi, pMinus1, qMinus1, nullptr);
    randomPrime(p, random, Bits / 2);
    do {
        randomPrime(q, random, Bits / 2);
    } while (mpz_cmp(p, q) == 0);
    mpz_mul(m_n, p, q);
    mpz_set_ui(m_e, publicExponent);
    mpz_sub_ui(pMinus1, p, 1);
    mpz_sub_ui(qMinus1, q, 1);
    mpz_mul(phi, pMinus1, qMinus1);
    const int inverted = mpz_invert(m_d, m_e, phi);
    Q_ASSERT(inverted != 0);
    Q_UNUSED(inverted);
    mpz_clears(p, q, phi, pMinus1, qMinus1, nullptr);
}

QByteArray RsaKey::publicKey() const
{
    return toBytes(m_e, Bytes) + toBytes(m_n, Bytes);
}

QByteArray RsaKey::fingerprint() const
{
    return QCryptographicHash::hash(publicKey(), QCryptographicHash::Sha256).toHex();
}

bool RsaKey::decryptStreamKey(const QByteArray &block, QByteArray *streamKey) const
{
    if (block.size() != Bytes || mpz_sgn(m_n) == 0)
        return false;
    mpz_t c, m;
    mpz_inits(c, m, nullptr);
    mpz_import(c, size_t(block.size()), 1, 1, 1, 0, block.constData());
    bool ok = mpz_cmp(c, m_n) < 0;
    if (ok) {
        mpz_powm(m, c, m_d, m_n);
        ok = mpz_sizeinbase(m, 2) <= size_t(StreamKeyBytes * 8);
        if (ok)
            *streamKey = toBytes(m, StreamKeyBytes);
    }
    mpz_set_ui(m, 0);
    mpz_clears(c, m, nullptr);
    return ok;
}

} // namespace CVTestServer
