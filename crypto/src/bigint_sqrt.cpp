// Square roots modulo an odd prime and the Lucas sequences they use for p = 1 mod 8.
#include "bigint_internal.h"

namespace korvan::bn {
namespace {

constexpr int kLucasAttempts = 128;  // each attempt succeeds for a square with probability >= 1/2

// r = a^((p+1)/4)
int sqrt_3_mod_4(BigInt *r, const BigInt *a, const BigInt *p, BigIntPool *pool) {
    Temp e(pool, p->used + 1);
    if (!e) return kNoMemory;
    int status = BN_BigInt_AddWord(e, p, 1);
    status |= BN_BigInt_ShiftRight(e, e, 2);
    return status | BN_BigInt_ModExp(r, a, e, p, pool);
}

// Atkin: d = (p-5)/8, v = (2a)^d, i = 2a*v^2, r = a*v*(i - 1).
int sqrt_5_mod_8(BigInt *r, const BigInt *a, const BigInt *p, BigIntPool *pool) {
    const int n = 2 * p->used + 2;
    Temp d(pool, n), twoA(pool, n), v(pool, n), i(pool, n), t(pool, n);
    if (!d || !twoA || !v || !i || !t) return kNoMemory;
    int status = BN_BigInt_ShiftRight(d, p, 3);
    status |= BN_BigInt_ModAdd(twoA, a, a, p, pool);
    status |= BN_BigInt_ModExp(v, twoA, d, p, pool);
    status |= BN_BigInt_ModSqr(t, v, p, pool);
    status |= BN_BigInt_ModMul(i, twoA, t, p, pool);
    status |= BN_BigInt_SubWord(i, i, 1);
    status |= BN_BigInt_ModMul(t, a, v, p, pool);
    status |= BN_BigInt_ModMul(r, t, i, p, pool);
    return status;
}

// Lucas method: with Q = a and k = (p+1)/2, V_k(P, a)/2 is a root when P^2 - 4a is a non-residue.
// a^((p-1)/4) (what the sequence loop yields besides V) tells a non-square apart: for a square it
// is 1 or p-1, for a non-square a square root of -1.
int sqrt_1_mod_8(BigInt *r, const BigInt *a, const BigInt *p, BigIntPool *pool) {
    const int n = 2 * p->used + 2;
    Temp k(pool, n), P(pool, n), V(pool, n), q0(pool, n), check(pool, n), pMinus1(pool, n);
    if (!k || !P || !V || !q0 || !check || !pMinus1) return kNoMemory;
    int status = BN_BigInt_AddWord(k, p, 1);
    status |= BN_BigInt_ShiftRight(k, k, 1);
    status |= BN_BigInt_SubWord(pMinus1, p, 1);
    for (int attempt = 0; attempt < kLucasAttempts && !status; ++attempt) {
        status |= random_below(P, p, pool);
        status |= BN_BigInt_Lucas(V, q0, P, a, p, k, pool);
        if (status) break;
        // V / 2 mod p: an odd V is first made even by adding p.
        if (is_odd(V)) status |= BN_BigInt_Add(V, V, p);
        status |= BN_BigInt_ShiftRight(r, V, 1);
        status |= BN_BigInt_ModSqr(check, r, p, pool);
        if (status) break;
        if (BN_BigInt_Compare(check, a) == 0) return kOk;
        const bool plusMinusOne = (q0->used == 1 && q0->words[0] == 1) || BN_BigInt_Compare(q0, pMinus1) == 0;
        if (!plusMinusOne) return BN_ERR_NO_SQUARE_ROOT;
    }
    return status ? status : BN_ERR_NO_SQUARE_ROOT;
}

}  // namespace
}  // namespace korvan::bn

using namespace korvan::bn;

extern "C" {

int BN_BigInt_Lucas(BigInt *v, BigInt *qOut, const BigInt *P, const BigInt *Q, const BigInt *n, const BigInt *k,
                    BigIntPool *pool) {
    if (!valid(v) || !valid(P) || !valid(Q) || !valid(n) || !valid(k) || !pool) return kBadArgument;
    if (!is_odd(n) || n->negative || (n->used == 1 && n->words[0] == 1) || k->negative || is_zero(k))
        return kBadArgument;
    const int w = 2 * n->used + 2;
    Temp v0(pool, w), v1(pool, w), q0(pool, w), q1(pool, w), t(pool, w), u(pool, w), Pm(pool, w), Qm(pool, w);
    if (!v0 || !v1 || !q0 || !q1 || !t || !u || !Pm || !Qm) return kNoMemory;
    int status = reduce(Pm, P, n) | reduce(Qm, Q, n);
    status |= BN_BigInt_SetInt(v0, 2) | BN_BigInt_Copy(v1, Pm) | BN_BigInt_SetInt(q0, 1) | BN_BigInt_SetInt(q1, 1);
    for (int i = BN_BigInt_BitLength(k) - 1; i >= 0 && !status; --i) {
        status |= BN_BigInt_ModMul(t, q0, q1, n, pool);
        status |= BN_BigInt_Copy(q0, t);
        // t = v0*v1 - P*q0, shared by both branches
        status |= BN_BigInt_ModMul(t, v0, v1, n, pool);
        status |= BN_BigInt_ModMul(u, Pm, q0, n, pool);
        status |= BN_BigInt_ModSub(t, t, u, n, pool);
        if (BN_BigInt_TestBit(k, i)) {
            status |= BN_BigInt_ModMul(q1, q0, Qm, n, pool);
            status |= BN_BigInt_Copy(v0, t);
            status |= BN_BigInt_ModSqr(u, v1, n, pool);
            status |= BN_BigInt_ModSub(u, u, q1, n, pool);
            status |= BN_BigInt_ModSub(v1, u, q1, n, pool);
        } else {
            status |= BN_BigInt_Copy(q1, q0);
            status |= BN_BigInt_Copy(v1, t);
            status |= BN_BigInt_ModSqr(u, v0, n, pool);
            status |= BN_BigInt_ModSub(u, u, q0, n, pool);
            status |= BN_BigInt_ModSub(v0, u, q0, n, pool);
        }
    }
    if (!status) status = BN_BigInt_Copy(v, v0);
    if (!status && qOut) status = BN_BigInt_Copy(qOut, q0);
    return status;
}

int BN_BigInt_ModSqrt(BigInt *r, const BigInt *a, const BigInt *p, BigIntPool *pool) {
    if (!valid(r) || !valid(a) || !valid(p) || !pool || !is_odd(p) || p->negative || (p->used == 1 && p->words[0] < 3))
        return kBadArgument;
    Temp reduced(pool, p->used), check(pool, 2 * p->used);
    if (!reduced || !check) return kNoMemory;
    int status = reduce(reduced, a, p);
    if (status) return status;
    if (is_zero(reduced)) {
        set_zero(r);
        return kOk;
    }
    switch (p->words[0] & 7) {
    case 3:
    case 7:
        status = sqrt_3_mod_4(r, reduced, p, pool);
        break;
    case 5:
        status = sqrt_5_mod_8(r, reduced, p, pool);
        break;
    default:
        status = sqrt_1_mod_8(r, reduced, p, pool);
        break;
    }
    if (status) return status;
    status = BN_BigInt_ModSqr(check, r, p, pool);
    if (status) return status;
    return BN_BigInt_Compare(check, reduced);  // non-zero: a has no root
}

}  // extern "C"
