// Point addition, doubling and negation on y^2 + xy = x^3 + ax^2 + b over GF(2^m): affine
// formulas while both points have z = 1, the Jacobian formulas of IEEE 1363 otherwise.
// Results are computed into temporaries first, so R may be one of the inputs.
#include "ec_internal.h"

namespace korvan::ec {
namespace {

using bn::is_zero;

bool args_ok(const EcGroup *g, const EcPoint *r, const EcPoint *p) {
    return complete(g) && usable(r) && usable(p);
}

}  // namespace

int binary_negate(EcGroup *g, EcPoint *r, const EcPoint *p, BigIntPool *given) {
    if (!args_ok(g, r, p)) return kBadArgument;
    if (is_infinity(p)) return set_infinity(r);
    OwnPool own(given);
    const Field f{g, own.get()};
    Temp y(own.get(), product_words(g));
    if (!y) return kNoMemory;
    // -(X, Y, Z) = (X, XZ + Y, Z)
    int status = is_one(p->z) ? kOk : f.mul(y, p->x, p->z);
    status |= f.add(y, is_one(p->z) ? p->x : y.get(), p->y);
    return status | set_jacobian(r, p->x, y, p->z);
}

int binary_add(EcGroup *g, EcPoint *r, const EcPoint *p, const EcPoint *q, BigIntPool *given) {
    if (!args_ok(g, r, p) || !usable(q)) return kBadArgument;
    if (is_infinity(p)) return BN_EC_Point_Copy(r, q);
    if (is_infinity(q)) return BN_EC_Point_Copy(r, p);
    if (!is_one(p->z) || !is_one(q->z)) return binary_jacobian_add(g, r, p, q, given);
    OwnPool own(given);
    BigIntPool *pool = own.get();
    const Field f{g, pool};
    const int n = product_words(g);
    Temp lambda(pool, n), t(pool, n), u(pool, n), x3(pool, n), y3(pool, n);
    if (!lambda || !t || !u || !x3 || !y3) return kNoMemory;
    int status = kOk;
    if (BN_BigInt_Compare(p->x, q->x) != 0) {
        // lambda = (y1 + y2) / (x1 + x2), x3 = lambda^2 + lambda + x1 + x2 + a
        status = f.add(t, p->y, q->y) | f.add(u, p->x, q->x);
        if (!status) status = f.inv(x3, u);
        if (!status) status = f.mul(lambda, t, x3);
        status |= f.sqr(x3, lambda);
        status |= f.add(x3, x3, lambda);
        status |= f.add(x3, x3, u);
    } else {
        if (BN_BigInt_Compare(p->y, q->y) != 0 || is_zero(p->x)) return set_infinity(r);
        // lambda = x1 + y1 / x1, x3 = lambda^2 + lambda + a
        status = f.inv(t, p->x);
        if (!status) status = f.mul(u, p->y, t);
        status |= f.add(lambda, p->x, u);
        status |= f.sqr(x3, lambda);
        status |= f.add(x3, x3, lambda);
    }
    status |= f.add(x3, x3, g->a);
    // y3 = lambda (x2 + x3) + x3 + y2
    status |= f.add(t, q->x, x3);
    status |= f.mul(y3, lambda, t);
    status |= f.add(y3, y3, x3);
    status |= f.add(y3, y3, q->y);
    return status ? status : set_affine_raw(r, x3, y3);
}

int binary_dbl(EcGroup *g, EcPoint *r, const EcPoint *p, BigIntPool *pool) {
    return binary_add(g, r, p, p, pool);
}

int binary_jacobian_dbl(EcGroup *g, EcPoint *r, const EcPoint *p, BigIntPool *given) {
    if (!args_ok(g, r, p)) return kBadArgument;
    if (is_infinity(p) || is_zero(p->x) || is_zero(p->z)) return set_infinity(r);
    OwnPool own(given);
    BigIntPool *pool = own.get();
    const Field f{g, pool};
    const int n = product_words(g);
    Temp z1sq(pool, n), x1sq(pool, n), x1four(pool, n), x2(pool, n), z2(pool, n), u(pool, n), t(pool, n);
    if (!z1sq || !x1sq || !x1four || !x2 || !z2 || !u || !t) return kNoMemory;
    // Z2 = X Z^2; X2 = (X + c Z^2)^4 = X^4 + b Z^8 (c the fourth root of b);
    // U = Z2 + X^2 + Y Z; Y2 = X^4 Z2 + U X2
    int status = f.sqr(z1sq, p->z);
    status |= f.mul(z2, p->x, z1sq);
    status |= f.sqr(x1sq, p->x);
    status |= f.sqr(x1four, x1sq);
    status |= f.sqr(t, z1sq);
    status |= f.sqr(t, t);
    status |= f.mul(t, t, g->b);
    status |= f.add(x2, x1four, t);
    status |= f.mul(u, p->y, p->z);
    status |= f.add(u, u, x1sq);
    status |= f.add(u, u, z2);
    status |= f.mul(u, u, x2);
    status |= f.mul(t, x1four, z2);
    status |= f.add(t, t, u);
    return status ? status : set_jacobian(r, x2, t, z2);
}

int binary_jacobian_add(EcGroup *g, EcPoint *r, const EcPoint *p, const EcPoint *q, BigIntPool *given) {
    if (!args_ok(g, r, p) || !usable(q)) return kBadArgument;
    if (is_infinity(p)) return BN_EC_Point_Copy(r, q);
    if (is_infinity(q)) return BN_EC_Point_Copy(r, p);
    if (p == q) return binary_jacobian_dbl(g, r, p, given);
    OwnPool own(given);
    BigIntPool *pool = own.get();
    const Field f{g, pool};
    const int n = product_words(g);
    Temp u0(pool, n), s0(pool, n), u1(pool, n), s1(pool, n), w(pool, n), d(pool, n), l(pool, n), v(pool, n),
        x2(pool, n), y2(pool, n), z2(pool, n), t(pool, n), e(pool, n);
    if (!u0 || !s0 || !u1 || !s1 || !w || !d || !l || !v || !x2 || !y2 || !z2 || !t || !e) return kNoMemory;
    int status = addition_terms(f, p, q, {u0, s0, u1, s1, w, d}, e);
    if (status) return status;
    if (is_zero(w)) return is_zero(d) ? binary_jacobian_dbl(g, r, p, pool) : set_infinity(r);
    // L = Z0 W, V = D X1 + L Y1, Z2 = L Z1, T = D + Z2,
    // X2 = W^3 + T D + a Z2^2, Y2 = T X2 + V L^2
    status = is_one(p->z) ? BN_BigInt_Copy(l, w) : f.mul(l, p->z, w);
    status |= f.mul(v, d, q->x);
    status |= f.mul(e, l, q->y);
    status |= f.add(v, v, e);
    status |= is_one(q->z) ? BN_BigInt_Copy(z2, l) : f.mul(z2, l, q->z);
    status |= f.add(t, d, z2);
    status |= f.sqr(x2, w);
    status |= f.mul(x2, x2, w);
    status |= f.mul(e, t, d);
    status |= f.add(x2, x2, e);
    if (!is_zero(g->a)) {
        status |= f.sqr(e, z2);
        status |= f.mul(e, e, g->a);
        status |= f.add(x2, x2, e);
    }
    status |= f.mul(y2, t, x2);
    status |= f.sqr(e, l);
    status |= f.mul(e, e, v);
    status |= f.add(y2, y2, e);
    return status ? status : set_jacobian(r, x2, y2, z2);
}

}  // namespace korvan::ec
