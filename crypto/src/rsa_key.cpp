// RSA key objects, key-pair generation and the raw public and private operations.
#include "rsa_internal.h"

#include "bigint_montgomery.h"
#include "prime_internal.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace korvan::bn {
namespace {

constexpr int kMinModulusBytes = 64;
constexpr int kMaxModulusBytes = 2048;
constexpr uint32_t kDefaultExponent = 65537;

bool positive(const BigInt *x) {
    return valid(x) && !x->negative && !is_zero(x);
}

// Fills the CRT members and d from p, q and e; p > q is arranged by the caller.
int derive_private(RsaPrivateKey *key, BigIntPool *pool) {
    const int words = key->p->used + key->q->used + 1;
    Temp p1(pool, words), q1(pool, words), phi(pool, words), g(pool, words), lambda(pool, words), rem(pool, words);
    if (!p1 || !q1 || !phi || !g || !lambda || !rem) return kNoMemory;
    int status = BN_BigInt_SubWord(p1, key->p, 1) | BN_BigInt_SubWord(q1, key->q, 1);
    status |= BN_BigInt_Mul(phi, p1, q1);
    status |= BN_BigInt_Gcd(g, p1, q1, pool);
    status |= divide(lambda, rem, phi, g);  // lcm(p - 1, q - 1)
    if (status) return status;
    key->d = BN_BigInt_New(words);
    key->dP = BN_BigInt_New(key->p->used);
    key->dQ = BN_BigInt_New(key->q->used);
    key->qInv = BN_BigInt_New(key->p->used);
    if (!key->d || !key->dP || !key->dQ || !key->qInv) return kNoMemory;
    status = BN_BigInt_ModInverse(key->d, key->e, lambda, pool);
    status |= reduce(key->dP, key->d, p1) | reduce(key->dQ, key->d, q1);
    status |= BN_BigInt_ModInverse(key->qInv, key->q, key->p, pool);
    return status;
}

void clear_private(RsaPrivateKey *key) {
    release_precomputed(key);
    BigInt **members = private_members(key);
    for (int i = 0; i < kPrivateMembers; ++i) {
        BN_BigInt_Free(members[i]);
        members[i] = nullptr;
    }
}

}  // namespace

bool usable_public(const BigInt *n, const BigInt *e) {
    return positive(n) && positive(e) && is_odd(n) && BN_BigInt_BitLength(n) > 16;
}

bool usable_private(const RsaPrivateKey *key) {
    if (!key) return false;
    const BigInt *const *members = &key->n;
    for (int i = 0; i < kPrivateMembers; ++i)
        if (!positive(members[i])) return false;
    return usable_public(key->n, key->e) && is_odd(key->p) && is_odd(key->q);
}

int replace(BigInt **slot, const BigInt *x) {
    BN_BigInt_Free(*slot);
    *slot = nullptr;
    if (!x) return kOk;
    *slot = BN_BigInt_Dup(x);
    return *slot ? kOk : kNoMemory;
}

int rsa_public(BigInt *r, const BigInt *x, const BigInt *n, const BigInt *e) {
    if (x->negative || BN_BigInt_CompareAbs(x, n) >= 0) return BN_ERR_RSA_INPUT_RANGE;
    Montgomery mont;
    int status = mont.init(n);
    return status ? status : mont.exp(r, x, e);
}

// Blinding factors: the private operation works on x * blindE (blindE = u^-e) and multiplies
// the result by u, so its timing has nothing to do with x. A key keeps one pair and squares
// it after each use (u^2 pairs with u^-2e), drawing a fresh one every kBlindingUses uses;
// a thread that finds the pair in use by another draws a fresh one for itself.
struct RsaPrecomputed {
    static constexpr int kBlindingUses = 32;
    Montgomery montN, montP, montQ;
    BigInt *unblind = nullptr, *blindE = nullptr;
    int uses = 0;
    int busy = 0;
    ~RsaPrecomputed() {
        BN_BigInt_Free(unblind);
        BN_BigInt_Free(blindE);
    }
};

int prepare_private(RsaPrivateKey *key) {
    release_precomputed(key);
    auto *pre = new (std::nothrow) RsaPrecomputed;
    if (!pre) return kNoMemory;
    int status = pre->montN.init(key->n) | pre->montP.init(key->p) | pre->montQ.init(key->q);
    if (status) {
        delete pre;
        return status;
    }
    key->pre = pre;
    return kOk;
}

void release_precomputed(RsaPrivateKey *key) {
    delete key->pre;
    key->pre = nullptr;
}

namespace {

int fresh_blinding(BigInt *unblind, BigInt *blindE, const RsaPrivateKey *key, const Montgomery &montN,
                   BigIntPool *pool) {
    Temp inverse(pool, key->n->used + 1);
    if (!inverse) return kNoMemory;
    int status;
    do {
        status = random_below(unblind, key->n, pool);
        if (!status) status = BN_BigInt_ModInverse(inverse, unblind, key->n, pool);
    } while (status == BN_ERR_NO_INVERSE);
    return status ? status : montN.exp(blindE, inverse, key->e);
}

}  // namespace

int rsa_private(BigInt *r, const BigInt *x, const RsaPrivateKey *key) {
    if (x->negative || BN_BigInt_CompareAbs(x, key->n) >= 0) return BN_ERR_RSA_INPUT_RANGE;
    OwnPool pool(nullptr);
    if (!pool.get()) return kNoMemory;
    RsaPrecomputed local;
    RsaPrecomputed *pre = key->pre;
    if (!pre) {  // a key that could not be prepared when it was made
        int status = local.montN.init(key->n) | local.montP.init(key->p) | local.montQ.init(key->q);
        if (status) return status;
        pre = &local;
    }
    const int words = 2 * key->n->used + 2;
    Temp unblind(pool.get(), words), blindE(pool.get(), words), blinded(pool.get(), words), m1(pool.get(), words),
        m2(pool.get(), words), h(pool.get(), words), t(pool.get(), words), check(pool.get(), words);
    if (!unblind || !blindE || !blinded || !m1 || !m2 || !h || !t || !check) return kNoMemory;

    int status = kOk;
    const bool owner = pre != &local && __atomic_exchange_n(&pre->busy, 1, __ATOMIC_ACQUIRE) == 0;
    if (owner && pre->unblind && pre->uses < RsaPrecomputed::kBlindingUses) {
        status = BN_BigInt_Copy(unblind, pre->unblind) | BN_BigInt_Copy(blindE, pre->blindE);
        status |= BN_BigInt_ModSqr(pre->unblind, unblind, key->n, pool.get());
        status |= BN_BigInt_ModSqr(pre->blindE, blindE, key->n, pool.get());
        ++pre->uses;
    } else {
        status = fresh_blinding(unblind, blindE, key, pre->montN, pool.get());
        if (!status && owner) {
            if (!pre->unblind) pre->unblind = BN_BigInt_New(words);
            if (!pre->blindE) pre->blindE = BN_BigInt_New(words);
            if (pre->unblind && pre->blindE) {
                status |= BN_BigInt_ModSqr(pre->unblind, unblind, key->n, pool.get());
                status |= BN_BigInt_ModSqr(pre->blindE, blindE, key->n, pool.get());
                pre->uses = 1;
            }
        }
    }
    if (owner) {
        if (status) pre->uses = RsaPrecomputed::kBlindingUses;  // draw afresh next time
        __atomic_store_n(&pre->busy, 0, __ATOMIC_RELEASE);
    }
    if (status) return status;
    status = BN_BigInt_ModMul(blinded, x, blindE, key->n, pool.get());

    // CRT: m1 = c^dP mod p, m2 = c^dQ mod q, h = qInv*(m1 - m2) mod p, m = m2 + h*q.
    status |= pre->montP.exp(m1, blinded, key->dP) | pre->montQ.exp(m2, blinded, key->dQ);
    status |= BN_BigInt_ModSub(t, m1, m2, key->p, pool.get());
    status |= BN_BigInt_ModMul(h, t, key->qInv, key->p, pool.get());
    status |= BN_BigInt_Mul(t, h, key->q);
    status |= BN_BigInt_Add(t, t, m2);
    status |= BN_BigInt_ModMul(r, t, unblind, key->n, pool.get());
    if (status) return status;

    // A fault in the CRT halves would leak a factor of n through the result: check it.
    status = pre->montN.exp(check, r, key->e);
    if (status) return status;
    return BN_BigInt_Compare(check, x) == 0 ? kOk : BN_ERR_RSA_FAULT;
}

}  // namespace korvan::bn

using namespace korvan::bn;

extern "C" {

RsaPublicKey *BN_RSA_PublicKey_New(void) {
    return static_cast<RsaPublicKey *>(std::calloc(1, sizeof(RsaPublicKey)));
}

int BN_RSA_PublicKey_Free(RsaPublicKey *key) {
    if (!key) return kOk;
    BN_BigInt_Free(key->modulus);
    BN_BigInt_Free(key->exponent);
    std::free(key);
    return kOk;
}

RsaPrivateKey *BN_RSA_PrivateKey_New(void) {
    return static_cast<RsaPrivateKey *>(std::calloc(1, sizeof(RsaPrivateKey)));
}

int BN_RSA_PrivateKey_Free(RsaPrivateKey *key) {
    if (!key) return kOk;
    clear_private(key);
    std::free(key);
    return kOk;
}

int BN_RSA_GenerateKey(RsaPrivateKey *priv, RsaPublicKey *pub, int modulusBytes, int publicExponent) {
    if (!priv || !pub) return kBadArgument;
    if (modulusBytes < kMinModulusBytes || modulusBytes > kMaxModulusBytes) return BN_ERR_RSA_KEY_SIZE;
    const uint32_t e = publicExponent == 0 ? kDefaultExponent : static_cast<uint32_t>(publicExponent);
    if (publicExponent < 0 || e < 3 || !(e & 1)) return BN_ERR_RSA_KEY_SIZE;
    OwnPool pool(nullptr);
    if (!pool.get()) return kNoMemory;
    clear_private(priv);

    const int bits = 8 * modulusBytes, pBits = (bits + 1) / 2, qBits = bits - pBits;
    const int words = bits / 32 + 2;
    priv->n = BN_BigInt_New(words);
    priv->e = BN_BigInt_New(1);
    priv->p = BN_BigInt_New(words);
    priv->q = BN_BigInt_New(words);
    int status = (priv->n && priv->e && priv->p && priv->q) ? kOk : kNoMemory;
    if (!status) status = BN_BigInt_SetWord(priv->e, e);
    // p and q with their top two bits set give n exactly `bits` bits.
    while (!status) {
        status = generate_prime(priv->p, pBits, true, e, pool.get());
        status |= generate_prime(priv->q, qBits, true, e, pool.get());
        if (status || BN_BigInt_Compare(priv->p, priv->q) != 0) break;
    }
    if (!status && BN_BigInt_Compare(priv->p, priv->q) < 0) std::swap(priv->p, priv->q);
    if (!status) status = BN_BigInt_Mul(priv->n, priv->p, priv->q);
    if (!status) status = derive_private(priv, pool.get());
    if (!status) status = prepare_private(priv);
    if (!status) status = replace(&pub->modulus, priv->n) | replace(&pub->exponent, priv->e);
    if (status) clear_private(priv);
    return status;
}

}  // extern "C"
