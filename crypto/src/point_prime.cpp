// Point addition, doubling and negation on y^2 = x^3 + ax + b over GF(p): affine formulas
// while both points have z = 1, the Jacobian formulas of IEEE 1363 otherwise. Results are
// computed into temporaries first, so R may be one of the inputs.
#include "ec_internal.h"

namespace korvan::ec {
namespace {

using bn::is_odd;
using bn::is_zero;

bool args_ok(const EcGroup *g, const EcPoint *r, const EcPoint *p) {
    return complete(g) && usable(r) && usable(p);
}

// a = p - 3, where the doubling has a cheaper form.
bool a_is_minus_3(const EcGroup *g, BigIntPool *pool) {
    Temp t(pool, g->modulus->used + 1);
    return t && !BN_BigInt_AddWord(t, g->a, 3) && BN_BigInt_Compare(t, g->modulus) == 0;
}

}  // namespace

int prime_negate(EcGroup *g, EcPoint *r, const EcPoint *p, BigIntPool *given) {
    if (!args_ok(g, r, p)) return kBadArgument;
    if (is_infinity(p)) return set_infinity(r);
    OwnPool own(given);
    Temp y(own.get(), g->modulus->used + 1);
    if (!y) return kNoMemory;
    int status = is_zero(p->y) ? kOk : BN_BigInt_Sub(y, g->modulus, p->y);
    return status | set_jacobian(r, p->x, y, p->z);
}

int prime_add(EcGroup *g, EcPoint *r, const EcPoint *p, const EcPoint *q, BigIntPool *given) {
    if (!args_ok(g, r, p) || !usable(q)) return kBadArgument;
    if (is_infinity(p)) return BN_EC_Point_Copy(r, q);
    if (is_infinity(q)) return BN_EC_Point_Copy(r, p);
    if (!is_one(p->z) || !is_one(q->z)) return prime_jacobian_add(g, r, p, q, given);
    OwnPool own(given);
    BigIntPool *pool = own.get();
    const Field f{g, pool};
    const int n = product_words(g);
    Temp lambda(pool, n), t(pool, n), u(pool, n), x3(pool, n), y3(pool, n);
    if (!lambda || !t || !u || !x3 || !y3) return kNoMemory;
    int status = kOk;
    if (BN_BigInt_Compare(p->x, q->x) != 0) {  // lambda = (y1 - y2) / (x1 - x2)
        status = f.sub(t, p->y, q->y) | f.sub(u, p->x, q->x);
        if (!status) status = f.inv(u, u);
        if (!status) status = f.mul(lambda, t, u);
    } else {
        if (BN_BigInt_Compare(p->y, q->y) != 0 || is_zero(p->y)) return set_infinity(r);
        // lambda = (3x^2 + a) / 2y
        status = f.sqr(t, p->x);
        status |= f.add(u, t, t);
        status |= f.add(t, u, t);
        status |= f.add(t, t, g->a);
        status |= f.add(u, p->y, p->y);
        if (!status) status = f.inv(u, u);
        if (!status) status = f.mul(lambda, t, u);
    }
    if (status) return status;
    // x3 = lambda^2 - x1 - x2, y3 = lambda (x2 - x3) - y2
    status = f.sqr(x3, lambda);
    status |= f.sub(x3, x3, p->x);
    status |= f.sub(x3, x3, q->x);
    status |= f.sub(t, q->x, x3);
    status |= f.mul(y3, lambda, t);
    status |= f.sub(y3, y3, q->y);
    return status ? status : set_affine_raw(r, x3, y3);
}

int prime_dbl(EcGroup *g, EcPoint *r, const EcPoint *p, BigIntPool *pool) {
    return prime_add(g, r, p, p, pool);
}

int prime_jacobian_dbl(EcGroup *g, EcPoint *r, const EcPoint *p, BigIntPool *given) {
    if (!args_ok(g, r, p)) return kBadArgument;
    if (is_infinity(p) || is_zero(p->y)) return set_infinity(r);
    OwnPool own(given);
    BigIntPool *pool = own.get();
    const Field f{g, pool};
    const int n = product_words(g);
    Temp m(pool, n), s(pool, n), t(pool, n), u(pool, n), x2(pool, n), y2(pool, n), z2(pool, n);
    if (!m || !s || !t || !u || !x2 || !y2 || !z2) return kNoMemory;
    int status = kOk;
    const bool affine = is_one(p->z);
    if (!affine && a_is_minus_3(g, pool)) {  // M = 3 (X + Z^2)(X - Z^2)
        status = f.sqr(t, p->z);
        status |= f.add(u, p->x, t);
        status |= f.sub(t, p->x, t);
        status |= f.mul(m, u, t);
        status |= f.add(t, m, m);
        status |= f.add(m, t, m);
    } else {  // M = 3 X^2 + a Z^4
        status = f.sqr(t, p->x);
        status |= f.add(m, t, t);
        status |= f.add(m, m, t);
        if (affine) {
            status |= f.add(m, m, g->a);
        } else if (!is_zero(g->a)) {
            status |= f.sqr(t, p->z);
            status |= f.sqr(u, t);
            status |= f.mul(t, u, g->a);
            status |= f.add(m, m, t);
        }
    }
    // Z2 = 2 Y Z, S = 4 X Y^2, X2 = M^2 - 2S, T = 8 Y^4, Y2 = M (S - X2) - T
    status |= f.add(z2, p->y, p->y);
    if (!affine) status |= f.mul(z2, z2, p->z);
    status |= f.sqr(u, p->y);
    status |= f.mul(s, p->x, u);
    status |= f.add(s, s, s);
    status |= f.add(s, s, s);
    status |= f.sqr(x2, m);
    status |= f.sub(x2, x2, s);
    status |= f.sub(x2, x2, s);
    status |= f.sqr(t, u);
    status |= f.add(t, t, t);
    status |= f.add(t, t, t);
    status |= f.add(t, t, t);
    status |= f.sub(u, s, x2);
    status |= f.mul(y2, m, u);
    status |= f.sub(y2, y2, t);
    return status ? status : set_jacobian(r, x2, y2, z2);
}

int prime_jacobian_add(EcGroup *g, EcPoint *r, const EcPoint *p, const EcPoint *q, BigIntPool *given) {
    if (!args_ok(g, r, p) || !usable(q)) return kBadArgument;
    if (is_infinity(p)) return BN_EC_Point_Copy(r, q);
    if (is_infinity(q)) return BN_EC_Point_Copy(r, p);
    if (p == q) return prime_jacobian_dbl(g, r, p, given);
    OwnPool own(given);
    BigIntPool *pool = own.get();
    const Field f{g, pool};
    const int n = product_words(g);
    Temp u0(pool, n), s0(pool, n), u1(pool, n), s1(pool, n), w(pool, n), d(pool, n), t(pool, n), m(pool, n),
        x2(pool, n), y2(pool, n), z2(pool, n), v(pool, n), e(pool, n);
    if (!u0 || !s0 || !u1 || !s1 || !w || !d || !t || !m || !x2 || !y2 || !z2 || !v || !e) return kNoMemory;
    int status = kOk;
    // U0 = X0 Z1^2, S0 = Y0 Z1^3, U1 = X1 Z0^2, S1 = Y1 Z0^3 (plain X, Y where a Z is 1)
    status = addition_terms(f, p, q, {u0, s0, u1, s1, w, d}, e);
    if (status) return status;
    if (is_zero(w)) return is_zero(d) ? prime_jacobian_dbl(g, r, p, pool) : set_infinity(r);
    status = f.add(t, u0, u1);
    status |= f.add(m, s0, s1);
    status |= is_one(p->z) ? BN_BigInt_Copy(z2, w) : f.mul(z2, p->z, w);
    if (!is_one(q->z)) status |= f.mul(z2, z2, q->z);
    // X2 = D^2 - T W^2, V = T W^2 - 2 X2, Y2 = (V D - M W^3) / 2
    status |= f.sqr(e, w);
    status |= f.mul(v, t, e);
    status |= f.sqr(x2, d);
    status |= f.sub(x2, x2, v);
    status |= f.sub(v, v, x2);
    status |= f.sub(v, v, x2);
    status |= f.mul(e, e, w);
    status |= f.mul(e, e, m);
    status |= f.mul(y2, v, d);
    status |= f.sub(y2, y2, e);
    if (status) return status;
    if (is_odd(y2)) status = BN_BigInt_Add(y2, y2, g->modulus);
    status |= BN_BigInt_ShiftRight(y2, y2, 1);
    return status ? status : set_jacobian(r, x2, y2, z2);
}

}  // namespace korvan::ec
