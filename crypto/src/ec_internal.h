// Internals shared by the curve, binary-field and signature sources.
#pragma once

#include "KorvanEC.h"
#include "bigint_internal.h"

#include <memory>

namespace korvan::ec {

using bn::kBadArgument;
using bn::kNoMemory;
using bn::kOk;
using bn::OwnPool;
using bn::Temp;

// Words a temporary needs to hold a product of two field elements.
inline int product_words(const EcGroup *g) {
    return 2 * g->modulus->used + 2;
}

inline bool is_infinity(const EcPoint *p) {
    return (p->flags & BN_EC_POINT_INFINITY) != 0;
}
inline bool is_one(const BigInt *x) {
    return x->used == 1 && x->words[0] == 1 && !x->negative;
}
inline bool usable(const EcPoint *p) {
    return p && bn::valid(p->x) && bn::valid(p->y) && bn::valid(p->z);
}
inline bool complete(const EcGroup *g) {
    return g && (g->fieldType == BN_EC_FIELD_PRIME || g->fieldType == BN_EC_FIELD_BINARY) && bn::valid(g->modulus) &&
           bn::valid(g->a) && bn::valid(g->b) && g->methods.marker == BN_EC_METHODS_MARKER;
}

// A point owned by one operation, wiped when released.
struct PointDeleter {
    void operator()(EcPoint *p) const {
        if (p) BN_EC_Point_Wipe(p);
        BN_EC_Point_Free(p);
    }
};
using Point = std::unique_ptr<EcPoint, PointDeleter>;

int set_infinity(EcPoint *p);
// r = (x, y, z) as given (finite); the values are already field elements.
int set_jacobian(EcPoint *r, const BigInt *x, const BigInt *y, const BigInt *z);
int set_affine_raw(EcPoint *r, const BigInt *x, const BigInt *y);
// Brings p to z = 1 in place (the point at infinity stays as it is).
int make_affine(EcGroup *g, EcPoint *p, BigIntPool *pool);

// The field operations of a group over one pool; each returns a status.
struct Field {
    EcGroup *g;
    BigIntPool *pool;
    int mul(BigInt *r, const BigInt *x, const BigInt *y) const {
        return g->methods.fieldMul(r, x, y, g->modulus, pool);
    }
    int sqr(BigInt *r, const BigInt *x) const { return g->methods.fieldSqr(r, x, g->modulus, pool); }
    int inv(BigInt *r, const BigInt *x) const { return g->methods.fieldInv(r, x, g->modulus, pool); }
    int reduce(BigInt *r, const BigInt *x) const { return g->methods.fieldReduce(r, x, g->modulus, pool); }
    bool binary() const { return g->fieldType == BN_EC_FIELD_BINARY; }
    // Addition and subtraction: modular over GF(p), exclusive-or over GF(2^m).
    int add(BigInt *r, const BigInt *x, const BigInt *y) const;
    int sub(BigInt *r, const BigInt *x, const BigInt *y) const;
};

// u = X z^2 and s = Y z^3 of point a (plain X, Y when z is 1): brings two Jacobian points
// to a common denominator. scratch is a temporary of the field's product size.
int scale_to(const Field &f, BigInt *u, BigInt *s, const EcPoint *a, const BigInt *z, BigInt *scratch);
// The common start of the Jacobian additions of P and Q: U0, S0 of P scaled by Q's z, U1, S1
// of Q scaled by P's z, W = U0 - U1 and D = S0 - S1 (sums over GF(2^m)).
struct AdditionTerms {
    BigInt *u0, *s0, *u1, *s1, *w, *d;
};
int addition_terms(const Field &f, const EcPoint *p, const EcPoint *q, const AdditionTerms &t, BigInt *scratch);

// Point arithmetic (point_prime.cpp, point_binary.cpp). The affine additions turn to the
// Jacobian formulas when a z is not 1.
int prime_add(EcGroup *g, EcPoint *r, const EcPoint *p, const EcPoint *q, BigIntPool *pool);
int prime_dbl(EcGroup *g, EcPoint *r, const EcPoint *p, BigIntPool *pool);
int prime_negate(EcGroup *g, EcPoint *r, const EcPoint *p, BigIntPool *pool);
int prime_jacobian_add(EcGroup *g, EcPoint *r, const EcPoint *p, const EcPoint *q, BigIntPool *pool);
int prime_jacobian_dbl(EcGroup *g, EcPoint *r, const EcPoint *p, BigIntPool *pool);
int binary_add(EcGroup *g, EcPoint *r, const EcPoint *p, const EcPoint *q, BigIntPool *pool);
int binary_dbl(EcGroup *g, EcPoint *r, const EcPoint *p, BigIntPool *pool);
int binary_negate(EcGroup *g, EcPoint *r, const EcPoint *p, BigIntPool *pool);
int binary_jacobian_add(EcGroup *g, EcPoint *r, const EcPoint *p, const EcPoint *q, BigIntPool *pool);
int binary_jacobian_dbl(EcGroup *g, EcPoint *r, const EcPoint *p, BigIntPool *pool);

// Scalar multiplications (scalar_mul.cpp).
int mul_add_sub(EcGroup *g, EcPoint *r, const EcPoint *p, const BigInt *k, BigIntPool *pool);
int mul_window(EcGroup *g, EcPoint *r, const EcPoint *p, const BigInt *k, BigIntPool *pool);
int mul_comb(EcGroup *g, EcPoint *r, const EcPoint *p, const BigInt *k, BigIntPool *pool);
// Signed base-32 digits of k >= 0, least significant first, each odd in -15..15 or 0.
int recode_window(signed char *digits, int capacity, const BigInt *k, BigIntPool *pool);
// Frees the cached comb tables.
void clear_comb_cache(EcGroup *g);

// Binary-field operations of the default tables: the fast reduction for the 163-bit
// pentanomial, the general one otherwise.
int gf2m_reduce_fast(BigInt *r, const BigInt *x, const BigInt *f, BigIntPool *pool);
int gf2m_mul_fast(BigInt *r, const BigInt *x, const BigInt *y, const BigInt *f, BigIntPool *pool);
int gf2m_sqr_fast(BigInt *r, const BigInt *x, const BigInt *f, BigIntPool *pool);

// The default method table of a field type.
const EcMethods *default_methods(int fieldType);
// The field type a built-in table serves (0 for a table of the caller's own).
int methods_field_type(const EcMethods &m);

// Scalar in [1, n - 1] from the FIPS 186 generator keyed with fresh random octets.
int random_scalar(BigInt *k, const BigInt *n);

// Shared steps of ECDSA and EC-KCDSA.
int check_public_point(const EcPoint *q, EcParams *params, BigIntPool *pool);
// R = s*Q + e*G.
int combine(EcGroup *g, EcPoint *r, const BigInt *e, const BigInt *s, const EcPoint *q, BigIntPool *pool);

// Signing with a given nonce: the tests reproduce published signatures with it.
int ecdsa_sign_with_k(EcdsaSignature *sig, const uint8_t *digest, EcParams *params, const BigInt *d, const BigInt *k);
int eckcdsa_sign_with_k(EckcdsaSignature *sig, int hashId, const uint8_t *h, EcParams *params, const BigInt *x,
                        const BigInt *k);
int dsa_sign_with_k(DsaSignature *sig, const uint8_t *digest, const DsaParams *params, const BigInt *x,
                    const BigInt *k);

}  // namespace korvan::ec
