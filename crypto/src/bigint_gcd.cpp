// Greatest common divisor, extended gcd and modular inverse (Euclid's algorithm with
// long division: a handful of steps per word instead of one per bit).
#include "bigint_internal.h"

using namespace korvan::bn;

extern "C" {

int BN_BigInt_Gcd(BigInt *r, const BigInt *x, const BigInt *y, BigIntPool *pool) {
    if (!valid(r) || !valid(x) || !valid(y) || !pool) return kBadArgument;
    if (is_zero(x) || is_zero(y)) return kBadArgument;  // gcd(x, 0) is not defined here
    Temp a(pool, x->used), b(pool, y->used), t(pool, y->used);
    if (!a || !b || !t) return kNoMemory;
    int status = BN_BigInt_Copy(a, x) | BN_BigInt_Copy(b, y);
    a->negative = b->negative = 0;
    while (!status && !is_zero(b)) {
        status = divide(nullptr, t, a, b);
        status |= BN_BigInt_Copy(a, b) | BN_BigInt_Copy(b, t);
    }
    if (!status) status = BN_BigInt_Copy(r, a);
    return status;
}

int BN_BigInt_ExtGcd(BigInt *v, BigInt *a, BigInt *b, const BigInt *x, const BigInt *y, BigIntPool *pool) {
    if (!valid(v) || !valid(a) || !valid(b) || !valid(x) || !valid(y) || !pool) return kBadArgument;
    if (is_zero(x) || is_zero(y) || x->negative || y->negative) return kBadArgument;
    const int n = (x->used > y->used ? x->used : y->used) + 1;
    // Invariants: oldR = oldS*x + oldT*y and r = s*x + t*y.
    Temp oldR(pool, n), r(pool, n), oldS(pool, n), s(pool, n), oldT(pool, n), t(pool, n), q(pool, n), prod(pool, 2 * n),
        next(pool, 2 * n);
    if (!oldR || !r || !oldS || !s || !oldT || !t || !q || !prod || !next) return kNoMemory;
    int status = BN_BigInt_Copy(oldR, x) | BN_BigInt_Copy(r, y);
    status |= BN_BigInt_SetInt(oldS, 1) | BN_BigInt_SetInt(s, 0) | BN_BigInt_SetInt(oldT, 0) | BN_BigInt_SetInt(t, 1);
    while (!status && !is_zero(r)) {
        status |= divide(q, next, oldR, r);
        status |= BN_BigInt_Copy(oldR, r) | BN_BigInt_Copy(r, next);
        BigInt *pairs[2][2] = {{oldS, s}, {oldT, t}};
        for (auto &pair : pairs) {
            status |= BN_BigInt_Mul(prod, q, pair[1]);
            status |= BN_BigInt_Sub(next, pair[0], prod);
            status |= BN_BigInt_Copy(pair[0], pair[1]) | BN_BigInt_Copy(pair[1], next);
        }
    }
    if (!status) status = BN_BigInt_Copy(v, oldR) | BN_BigInt_Copy(a, oldS) | BN_BigInt_Copy(b, oldT);
    return status;
}

int BN_BigInt_ModInverse(BigInt *r, const BigInt *x, const BigInt *m, BigIntPool *pool) {
    if (!valid(r) || !valid(x) || !valid(m) || !pool || m->negative || is_zero(m)) return kBadArgument;
    Temp reduced(pool, m->used), g(pool, m->used), coefM(pool, m->used + 1), coefX(pool, m->used + 1);
    if (!reduced || !g || !coefM || !coefX) return kNoMemory;
    int status = reduce(reduced, x, m);
    if (status) return status;
    if (m->used == 1 && m->words[0] == 1) {  // everything is 0 modulo 1
        set_zero(r);
        return kOk;
    }
    if (is_zero(reduced)) return BN_ERR_NO_INVERSE;
    status = BN_BigInt_ExtGcd(g, coefM, coefX, m, reduced, pool);
    if (status) return status;
    if (!(g->used == 1 && g->words[0] == 1)) return BN_ERR_NO_INVERSE;
    return reduce(r, coefX, m);
}

}  // extern "C"
