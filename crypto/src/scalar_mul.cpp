// Scalar multiplication: the addition-subtraction method, the signed window of width 5,
// and the fixed-base comb whose tables the group caches. The running sum stays in
// Jacobian coordinates, so no step needs an inversion; table points are kept affine.
#include "ec_internal.h"

#include <memory>
#include <vector>

namespace korvan::ec {
namespace {

using bn::is_zero;
using bn::valid;

constexpr int kWindowEntries = 8;  // (2i + 1)P for i = 0..7
constexpr int kCombEntries = 16;
constexpr int kDigitSlack = 8;

Point new_point(const EcGroup *g) {
    return Point(BN_EC_Point_New(g));
}

// Addition, doubling and negation in the field type's Jacobian formulas.
struct Ops {
    EcGroup *g;
    BigIntPool *pool;
    bool binary() const { return g->fieldType == BN_EC_FIELD_BINARY; }
    int add(EcPoint *r, const EcPoint *p, const EcPoint *q) const {
        return binary() ? binary_jacobian_add(g, r, p, q, pool) : prime_jacobian_add(g, r, p, q, pool);
    }
    int dbl(EcPoint *r, const EcPoint *p) const {
        return binary() ? binary_jacobian_dbl(g, r, p, pool) : prime_jacobian_dbl(g, r, p, pool);
    }
    int neg(EcPoint *r, const EcPoint *p) const {
        return binary() ? binary_negate(g, r, p, pool) : prime_negate(g, r, p, pool);
    }
    // Sum of two table points, brought back to z = 1.
    int add_affine(EcPoint *r, const EcPoint *p, const EcPoint *q) const {
        int status = add(r, p, q);
        return status ? status : make_affine(g, r, pool);
    }
};

bool args_ok(const EcGroup *g, const EcPoint *r, const EcPoint *p, const BigInt *k) {
    return complete(g) && usable(r) && usable(p) && valid(k);
}

// k reduced modulo the order when the group has one (k = 0 stays 0).
int reduced_scalar(BigInt *out, const EcGroup *g, const BigInt *k, BigIntPool *pool) {
    if (valid(g->order) && !is_zero(g->order)) return BN_BigInt_Mod(out, k, g->order, pool);
    int status = BN_BigInt_Copy(out, k);
    out->negative = 0;
    return status;
}

}  // namespace

int recode_window(signed char *digits, int capacity, const BigInt *k, BigIntPool *pool) {
    Temp v(pool, k->used + 1);
    if (!v) return kNoMemory;
    int status = BN_BigInt_Copy(v, k);
    v->negative = 0;
    int count = 0;
    while (!status && !is_zero(v)) {
        if (count == capacity) return kBadArgument;
        int d = 0;
        if (bn::is_odd(v)) {
            d = 2 - static_cast<int>(v->words[0] & 31u);
            if (d > 16) d -= 32;
            if (d < -16) d += 32;
            status = d > 0 ? BN_BigInt_SubWord(v, v, static_cast<uint32_t>(d))
                           : BN_BigInt_AddWord(v, v, static_cast<uint32_t>(-d));
        }
        digits[count++] = static_cast<signed char>(d);
        status |= BN_BigInt_ShiftRight(v, v, 1);
    }
    return status ? status : count;
}

int mul_add_sub(EcGroup *g, EcPoint *r, const EcPoint *p, const BigInt *k, BigIntPool *given) {
    if (!args_ok(g, r, p, k)) return kBadArgument;
    if (is_zero(k) || is_infinity(p)) return set_infinity(r);
    OwnPool own(given);
    BigIntPool *pool = own.get();
    const Ops ops{g, pool};
    Point base = new_point(g), negBase = new_point(g), q = new_point(g);
    Temp e(pool, k->used + 1), h(pool, k->used + 2);
    if (!base || !negBase || !q || !e || !h) return kNoMemory;
    // A negative k multiplies -P by |k|; a scalar above the order is reduced, one equal to
    // it is kept (so n*P shows whether P lies in the subgroup).
    int status = k->negative ? ops.neg(base.get(), p) : BN_EC_Point_Copy(base.get(), p);
    status |= BN_BigInt_Copy(e, k);
    e->negative = 0;
    if (!status && valid(g->order) && !is_zero(g->order) && BN_BigInt_Compare(e, g->order) > 0)
        status = BN_BigInt_Mod(e, e, g->order, pool);
    if (status) return status;
    if (is_zero(e)) return set_infinity(r);
    status = BN_BigInt_MulWord(h, e, 3) | BN_EC_Point_Copy(q.get(), base.get());
    bool haveNeg = false;
    for (int i = BN_BigInt_BitLength(h) - 2; i >= 1 && !status; --i) {
        status = ops.dbl(q.get(), q.get());
        const int hb = BN_BigInt_TestBit(h, i), kb = BN_BigInt_TestBit(e, i);
        if (hb && !kb) {
            status |= ops.add(q.get(), q.get(), base.get());
        } else if (!hb && kb) {
            if (!haveNeg) status |= ops.neg(negBase.get(), base.get()), haveNeg = true;
            status |= ops.add(q.get(), q.get(), negBase.get());
        }
    }
    return status ? status : BN_EC_Point_Copy(r, q.get());
}

int mul_window(EcGroup *g, EcPoint *r, const EcPoint *p, const BigInt *k, BigIntPool *given) {
    if (!args_ok(g, r, p, k)) return kBadArgument;
    if (is_zero(k) || is_infinity(p)) return set_infinity(r);
    OwnPool own(given);
    BigIntPool *pool = own.get();
    const Ops ops{g, pool};
    Temp e(pool, k->used + 1);
    if (!e) return kNoMemory;
    int status = reduced_scalar(e, g, k, pool);
    if (status) return status;
    if (is_zero(e)) return set_infinity(r);
    // Sized from the scalar: adding back a negative digit can carry up to three digits past
    // the scalar's bit length.
    std::vector<signed char> digits(static_cast<std::size_t>(BN_BigInt_BitLength(e) + kDigitSlack));
    const int count = recode_window(digits.data(), static_cast<int>(digits.size()), e, pool);
    if (count < 0) return count;
    Point table[kWindowEntries], negTable[kWindowEntries];
    Point twice = new_point(g), q = new_point(g);
    for (int i = 0; i < kWindowEntries; ++i) table[i] = new_point(g), negTable[i] = new_point(g);
    for (int i = 0; i < kWindowEntries; ++i)
        if (!table[i] || !negTable[i]) return kNoMemory;
    if (!twice || !q) return kNoMemory;
    // T0 = P, Ti = T(i-1) + 2P, all affine.
    status = BN_EC_Point_Copy(table[0].get(), p) | make_affine(g, table[0].get(), pool);
    status |= ops.dbl(twice.get(), table[0].get());
    status |= make_affine(g, twice.get(), pool);
    for (int i = 1; i < kWindowEntries && !status; ++i)
        status = ops.add_affine(table[i].get(), table[i - 1].get(), twice.get());
    for (int i = 0; i < kWindowEntries && !status; ++i) status = ops.neg(negTable[i].get(), table[i].get());
    status |= set_infinity(q.get());
    for (int i = count - 1; i >= 0 && !status; --i) {
        status = ops.dbl(q.get(), q.get());
        const int d = digits[static_cast<std::size_t>(i)];
        if (d > 0) status |= ops.add(q.get(), q.get(), table[(d - 1) / 2].get());
        if (d < 0) status |= ops.add(q.get(), q.get(), negTable[(-d - 1) / 2].get());
    }
    bn::wipe(digits.data(), digits.size());
    return status ? status : BN_EC_Point_Copy(r, q.get());
}

int mul_comb(EcGroup *g, EcPoint *r, const EcPoint *p, const BigInt *k, BigIntPool *given) {
    if (!args_ok(g, r, p, k)) return kBadArgument;
    if (is_zero(k) || is_infinity(p)) return set_infinity(r);
    OwnPool own(given);
    BigIntPool *pool = own.get();
    // The cached tables belong to the group's generator; any other point takes the window.
    if (!g->generator || (p != g->generator && BN_EC_Point_Compare(g, p, g->generator, pool) != 0))
        return mul_window(g, r, p, k, pool);
    const Ops ops{g, pool};
    const int words = g->order ? g->order->used + 1 : k->used + 1;
    Temp k0(pool, words), k1(pool, words), k2(pool, words), k3(pool, words), step(pool, words);
    if (!k0 || !k1 || !k2 || !k3 || !step) return kNoMemory;
    int status = reduced_scalar(k0, g, k, pool);
    if (status) return status;
    if (is_zero(k0)) return set_infinity(r);
    const int c = (BN_BigInt_BitLength(k0) + 3) / 4;
    // Entry j = sum over the bits b of j of 2^(bc) G; entries 2 to 15 live in the cache.
    Point own_entries[kCombEntries];
    const EcPoint *entry[kCombEntries] = {nullptr, p};
    int cached = -1;
    for (int t = 0; t < g->combCount; ++t)
        if (g->combLengths[t] == c) cached = t;
    if (cached >= 0) {
        for (int j = 2; j < kCombEntries; ++j) entry[j] = g->combTables[cached][j - 2];
    } else {
        for (int j = 2; j < kCombEntries; ++j)
            if (!(own_entries[j] = new_point(g))) return kNoMemory;
        status = BN_BigInt_SetInt(step, 0) | BN_BigInt_SetBit(step, c);
        for (int j = 2; j < kCombEntries && !status; j *= 2) {
            status = mul_window(g, own_entries[j].get(), entry[j / 2], step, pool);
            status |= make_affine(g, own_entries[j].get(), pool);
            entry[j] = own_entries[j].get();
        }
        for (int j = 3; j < kCombEntries && !status; ++j) {
            if ((j & (j - 1)) == 0) continue;
            const int high = 1 << (31 - __builtin_clz(static_cast<unsigned>(j)));
            status = ops.add_affine(own_entries[j].get(), entry[high], entry[j - high]);
            entry[j] = own_entries[j].get();
        }
        if (status) return status;
        if (g->combCount < BN_EC_COMB_TABLES) {
            const int t = g->combCount++;
            g->combLengths[t] = c;
            for (int j = 2; j < kCombEntries; ++j) g->combTables[t][j - 2] = own_entries[j].release();
        }
    }
    status = BN_BigInt_ShiftRight(k1, k0, c) | BN_BigInt_ShiftRight(k2, k1, c) | BN_BigInt_ShiftRight(k3, k2, c);
    Point q = new_point(g);
    if (!q) return kNoMemory;
    status |= set_infinity(q.get());
    for (int i = c - 1; i >= 0 && !status; --i) {
        status = ops.dbl(q.get(), q.get());
        const int j = BN_BigInt_TestBit(k0, i) | BN_BigInt_TestBit(k1, i) << 1 | BN_BigInt_TestBit(k2, i) << 2 |
                      BN_BigInt_TestBit(k3, i) << 3;
        if (j) status |= ops.add(q.get(), q.get(), entry[j]);
    }
    return status ? status : BN_EC_Point_Copy(r, q.get());
}

}  // namespace korvan::ec
