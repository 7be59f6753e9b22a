// Modular addition, subtraction, multiplication, squaring and exponentiation.
#include "bigint_montgomery.h"

namespace korvan::bn {
namespace {

int max_words(const BigInt *a, const BigInt *b) {
    return a->used > b->used ? a->used : b->used;
}

// Left-to-right square and multiply for even moduli, where Montgomery form does not exist.
int exp_plain(BigInt *r, const BigInt *base, const BigInt *e, const BigInt *m, BigIntPool *pool) {
    Temp acc(pool, 2 * m->used + 1), b(pool, m->used), t(pool, 2 * m->used + 1);
    if (!acc || !b || !t) return kNoMemory;
    int status = reduce(b, base, m);
    status |= BN_BigInt_SetInt(acc, 1);
    status |= reduce(t, acc, m);
    status |= BN_BigInt_Copy(acc, t);
    for (int i = BN_BigInt_BitLength(e) - 1; i >= 0 && !status; --i) {
        status |= BN_BigInt_Sqr(t, acc);
        status |= reduce(acc, t, m);
        if (BN_BigInt_TestBit(e, i)) {
            status |= BN_BigInt_Mul(t, acc, b);
            status |= reduce(acc, t, m);
        }
    }
    if (!status) status = BN_BigInt_Copy(r, acc);
    return status;
}

}  // namespace
}  // namespace korvan::bn

using namespace korvan::bn;

extern "C" {

int BN_BigInt_ModAdd(BigInt *r, const BigInt *x, const BigInt *y, const BigInt *m, BigIntPool *pool) {
    if (!valid(r) || !valid(x) || !valid(y) || !valid(m) || !pool) return kBadArgument;
    Temp t(pool, max_words(x, y) + 1);
    if (!t) return kNoMemory;
    return BN_BigInt_Add(t, x, y) | reduce(r, t, m);
}

int BN_BigInt_ModSub(BigInt *r, const BigInt *x, const BigInt *y, const BigInt *m, BigIntPool *pool) {
    if (!valid(r) || !valid(x) || !valid(y) || !valid(m) || !pool) return kBadArgument;
    Temp t(pool, max_words(x, y) + 1);
    if (!t) return kNoMemory;
    return BN_BigInt_Sub(t, x, y) | reduce(r, t, m);
}

int BN_BigInt_ModMul(BigInt *r, const BigInt *x, const BigInt *y, const BigInt *m, BigIntPool *pool) {
    if (!valid(r) || !valid(x) || !valid(y) || !valid(m) || !pool) return kBadArgument;
    Temp t(pool, x->used + y->used);
    if (!t) return kNoMemory;
    return BN_BigInt_Mul(t, x, y) | reduce(r, t, m);
}

int BN_BigInt_ModSqr(BigInt *r, const BigInt *x, const BigInt *m, BigIntPool *pool) {
    if (!valid(r) || !valid(x) || !valid(m) || !pool) return kBadArgument;
    Temp t(pool, 2 * x->used);
    if (!t) return kNoMemory;
    return BN_BigInt_Sqr(t, x) | reduce(r, t, m);
}

int BN_BigInt_ModExp(BigInt *r, const BigInt *base, const BigInt *exponent, const BigInt *m, BigIntPool *pool) {
    if (!valid(r) || !valid(base) || !valid(exponent) || !valid(m) || exponent->negative || m->negative || is_zero(m))
        return kBadArgument;
    if (!pool) return kNoMemory;
    if (BN_HookModExp(r, base, exponent, m) == 0) return kOk;
    if (m->used == 1 && m->words[0] == 1) {
        set_zero(r);
        return kOk;
    }
    if (!is_odd(m)) return exp_plain(r, base, exponent, m, pool);
    if (is_zero(exponent)) return BN_BigInt_SetInt(r, 1);
    Montgomery mont;
    int status = mont.init(m);
    if (!status) status = mont.exp(r, base, exponent);
    return status;
}

}  // extern "C"
