// Montgomery multiplication (operand scanning with the reduction folded into the same pass),
// squaring (half the products, then a separate reduction) and windowed exponentiation.
#include "bigint_montgomery.h"

#include <cstdlib>
#include <cstring>

namespace korvan::bn {

template <typename L>
bool LimbBlock<L>::allocate(int count) {
    release();
    p_ = static_cast<L *>(std::calloc(static_cast<std::size_t>(count > 0 ? count : 1), sizeof(L)));
    n_ = p_ ? count : 0;
    return p_ != nullptr;
}

template <typename L>
void LimbBlock<L>::release() {
    if (!p_) return;
    wipe(p_, static_cast<std::size_t>(n_) * sizeof(L));
    std::free(p_);
    p_ = nullptr;
    n_ = 0;
}

template <typename L>
void words_to_limbs(L *out, int k, const BigInt *x) {
    constexpr int per = sizeof(L) / sizeof(uint32_t);
    for (int i = 0; i < k; ++i) {
        L v = 0;
        for (int j = per - 1; j >= 0; --j) {
            const int w = i * per + j;
            v = static_cast<L>((per > 1 ? (static_cast<uint64_t>(v) << 32) : 0) | (w < x->used ? x->words[w] : 0u));
        }
        out[i] = v;
    }
}

template <typename L>
int limbs_to_bigint(BigInt *r, const L *a, int k) {
    constexpr int per = sizeof(L) / sizeof(uint32_t);
    const int words = k * per;
    if (grow(r, words)) return kNoMemory;
    for (int i = 0; i < words; ++i)
        r->words[i] = static_cast<uint32_t>(static_cast<uint64_t>(a[i / per]) >> (32 * (i % per)));
    r->used = words;
    r->negative = 0;
    normalize(r);
    return kOk;
}

template <typename L, typename W>
MontgomeryT<L, W>::~MontgomeryT() {
    BN_BigInt_Free(nBig_);
}

template <typename L, typename W>
int MontgomeryT<L, W>::init(const BigInt *n) {
    if (!valid(n) || n->negative || !is_odd(n) || (n->used == 1 && n->words[0] == 1)) return kBadArgument;
    constexpr int per = sizeof(L) / sizeof(uint32_t);
    k_ = (n->used + per - 1) / per;
    if (!n_.allocate(k_) || !rr_.allocate(k_) || !one_.allocate(k_) || !scratch_.allocate(2 * k_ + 2)) return kNoMemory;
    BN_BigInt_Free(nBig_);
    nBig_ = BN_BigInt_Dup(n);
    if (!nBig_) return kNoMemory;
    words_to_limbs(n_.data(), k_, n);

    // n0inv = -n^-1 mod 2^kBits by Newton's iteration (each step doubles the correct bits).
    L inv = n_[0];
    for (int i = 0; i < 6; ++i) inv = static_cast<L>(inv * static_cast<L>(2 - n_[0] * inv));
    n0inv_ = static_cast<L>(0 - inv);

    // R^2 mod n, R = 2^(kBits * k).
    BigInt *t = BN_BigInt_New(2 * k_ * per + 1);
    BigInt *rr = BN_BigInt_New(n->used);
    int status = (t && rr) ? kOk : kNoMemory;
    if (!status) status = BN_BigInt_SetBit(t, 2 * kBits * k_);
    if (!status) status = reduce(rr, t, n);
    if (!status) words_to_limbs(rr_.data(), k_, rr);
    BN_BigInt_Free(t);
    BN_BigInt_Free(rr);
    if (status) return status;
    LimbBlock<L> unit(k_);
    if (!unit) return kNoMemory;
    unit[0] = 1;
    mul(one_.data(), unit.data(), rr_.data());  // R mod n
    return kOk;
}

namespace {

// r[0..n) += a[0..n) * w, returning the carry limb; unrolled by four, which keeps the
// multiplier busy while the carry chain runs.
template <typename L, typename W>
inline L mul_add_row(L *__restrict r, const L *__restrict a, int n, L w) {
    constexpr int bits = sizeof(L) * 8;
    L c = 0;
#pragma GCC unroll 4
    for (int j = 0; j < n; ++j) {
        // Carries by comparison: compilers turn these into add-with-carry without spilling
        // the wide product.
        const W p = static_cast<W>(a[j]) * w;
        L lo = static_cast<L>(p), hi = static_cast<L>(p >> bits);
        lo = static_cast<L>(lo + r[j]);
        hi = static_cast<L>(hi + (lo < r[j]));
        lo = static_cast<L>(lo + c);
        hi = static_cast<L>(hi + (lo < c));
        r[j] = lo;
        c = hi;
    }
    return c;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same row with the x86-64 multiply and add-with-carry written out: the compiler's own
// 128-bit arithmetic spills the product halves to the stack.
template <>
inline uint64_t mul_add_row<uint64_t, unsigned __int128>(uint64_t *__restrict r, const uint64_t *__restrict a, int n,
                                                         uint64_t w) {
    uint64_t c = 0;
#pragma GCC unroll 4
    for (int j = 0; j < n; ++j) {
        uint64_t lo, hi;
        __asm__("mulq %3" : "=a"(lo), "=d"(hi) : "a"(a[j]), "rm"(w) : "cc");
        __asm__("addq %2, %0\n\tadcq $0, %1\n\taddq %3, %0\n\tadcq $0, %1"
                : "+&r"(lo), "+&r"(hi)
                : "rm"(r[j]), "rm"(c)
                : "cc");
        r[j] = lo;
        c = hi;
    }
    return c;
}
#endif

// out = result - n when (top:result) >= n, else result; chosen by mask, not by branch.
// diff is k limbs of scratch apart from result.
template <typename L, typename W>
inline void subtract_if_not_below(L *out, const L *result, L top, const L *n, L *diff, int k) {
    constexpr int bits = sizeof(L) * 8;
    L borrow = 0;
    for (int j = 0; j < k; ++j) {
        W d = static_cast<W>(result[j]) - n[j] - borrow;
        diff[j] = static_cast<L>(d);
        borrow = static_cast<L>(d >> bits) & 1;
    }
    const L keep = static_cast<L>(0 - static_cast<L>((top == 0) & (borrow == 1)));
    for (int j = 0; j < k; ++j) out[j] = static_cast<L>((result[j] & keep) | (diff[j] & ~keep));
}

}  // namespace

template <typename L, typename W>
void MontgomeryT<L, W>::mul(L *out, const L *a, const L *b, L *scratch) const {
    const int k = k_;
    const L *n = n_.data();
    L *t = scratch;  // 2k + 2 limbs; the running sum moves up one limb per row
    std::memset(t, 0, static_cast<std::size_t>(2 * k + 2) * sizeof(L));
    for (int i = 0; i < k; ++i) {
        L *row = t + i;
        L c = mul_add_row<L, W>(row, a, k, b[i]);
        W x = static_cast<W>(row[k]) + c;
        row[k] = static_cast<L>(x);
        row[k + 1] = static_cast<L>(row[k + 1] + static_cast<L>(x >> kBits));
        const L u = static_cast<L>(row[0] * n0inv_);
        c = mul_add_row<L, W>(row, n, k, u);  // clears row[0]
        x = static_cast<W>(row[k]) + c;
        row[k] = static_cast<L>(x);
        row[k + 1] = static_cast<L>(row[k + 1] + static_cast<L>(x >> kBits));
    }
    subtract_if_not_below<L, W>(out, t + k, t[2 * k], n, t, k);
}

template <typename L, typename W>
void MontgomeryT<L, W>::sqr(L *out, const L *a, L *scratch) const {
    const int k = k_;
    const L *n = n_.data();
    L *t = scratch;  // 2k + 2 limbs
    std::memset(t, 0, static_cast<std::size_t>(2 * k + 2) * sizeof(L));
    // Each cross product a[i]*a[j], j > i, once ...
    for (int i = 0; i + 1 < k; ++i) t[i + k] = mul_add_row<L, W>(t + 2 * i + 1, a + i + 1, k - i - 1, a[i]);
    // ... doubled, plus the squares on the diagonal.
    L shifted = 0;
    for (int i = 0; i < 2 * k; ++i) {
        const L v = t[i];
        t[i] = static_cast<L>((v << 1) | shifted);
        shifted = static_cast<L>(v >> (kBits - 1));
    }
    L c = 0;
    for (int i = 0; i < k; ++i) {
        const W sq = static_cast<W>(a[i]) * a[i];
        W x = static_cast<W>(t[2 * i]) + static_cast<L>(sq) + c;
        t[2 * i] = static_cast<L>(x);
        x = static_cast<W>(t[2 * i + 1]) + static_cast<L>(sq >> kBits) + static_cast<L>(x >> kBits);
        t[2 * i + 1] = static_cast<L>(x);
        c = static_cast<L>(x >> kBits);
    }
    // Reduction: clear one low limb per row; each row's carry goes to the limb above its end.
    L carry = 0;
    for (int i = 0; i < k; ++i) {
        const L u = static_cast<L>(t[i] * n0inv_);
        const L rc = mul_add_row<L, W>(t + i, n, k, u);
        W x = static_cast<W>(t[i + k]) + rc + carry;
        t[i + k] = static_cast<L>(x);
        carry = static_cast<L>(x >> kBits);
    }
    // Result in t[k..2k) with `carry` on top; t[0..k) is free for the difference.
    subtract_if_not_below<L, W>(out, t + k, carry, n, t, k);
}

template <typename L, typename W>
void MontgomeryT<L, W>::minus_one(L *out) const {
    L borrow = 0;
    for (int i = 0; i < k_; ++i) {
        W d = static_cast<W>(n_[i]) - one_[i] - borrow;
        out[i] = static_cast<L>(d);
        borrow = static_cast<L>(d >> kBits) & 1;
    }
}

template <typename L, typename W>
int MontgomeryT<L, W>::to_mont(L *out, const BigInt *x) const {
    LimbBlock<L> v(k_), scratch(2 * k_ + 2);
    if (!v || !scratch) return kNoMemory;
    if (x->negative || compare_words(x->words, x->used, nBig_->words, nBig_->used) >= 0) {
        BigInt *reduced = BN_BigInt_New(nBig_->used);
        if (!reduced) return kNoMemory;
        int status = reduce(reduced, x, nBig_);
        if (!status) words_to_limbs(v.data(), k_, reduced);
        BN_BigInt_Free(reduced);
        if (status) return status;
    } else {
        words_to_limbs(v.data(), k_, x);
    }
    mul(out, v.data(), rr_.data(), scratch.data());
    return kOk;
}

template <typename L, typename W>
int MontgomeryT<L, W>::from_mont(BigInt *r, const L *a) const {
    LimbBlock<L> unit(k_), v(k_), scratch(2 * k_ + 2);
    if (!unit || !v || !scratch) return kNoMemory;
    unit[0] = 1;
    mul(v.data(), a, unit.data(), scratch.data());
    return limbs_to_bigint(r, v.data(), k_);
}

template <typename L, typename W>
int MontgomeryT<L, W>::exp(L *out, const L *baseMont, const BigInt *e) const {
    const std::size_t bytes = static_cast<std::size_t>(k_) * sizeof(L);
    const int bits = BN_BigInt_BitLength(e);
    if (bits == 0) {
        std::memcpy(out, one(), bytes);
        return kOk;
    }
    LimbBlock<L> acc(k_), scratchBlock(2 * k_ + 2);
    if (!acc || !scratchBlock) return kNoMemory;
    L *scratch = scratchBlock.data();
    if (bits <= 64) {  // public exponents: a table would cost more than it saves
        std::memcpy(acc.data(), baseMont, bytes);
        for (int i = bits - 2; i >= 0; --i) {
            sqr(acc.data(), acc.data(), scratch);
            if (BN_BigInt_TestBit(e, i)) mul(acc.data(), acc.data(), baseMont, scratch);
        }
        std::memcpy(out, acc.data(), bytes);
        return kOk;
    }
    int ones = 0;
    for (int i = 0; i < e->used; ++i) ones += __builtin_popcount(e->words[i]);
    const int window = ones > 100 ? 5 : 4;
    const int entries = 1 << (window - 1);

    // table[i] = base^(2i+1)
    LimbBlock<L> table(entries * k_), square(k_);
    if (!table || !square) return kNoMemory;
    std::memcpy(table.data(), baseMont, bytes);
    sqr(square.data(), baseMont, scratch);
    for (int i = 1; i < entries; ++i) mul(table.data() + i * k_, table.data() + (i - 1) * k_, square.data(), scratch);

    bool started = false;
    for (int i = bits - 1; i >= 0;) {
        if (!BN_BigInt_TestBit(e, i)) {
            sqr(acc.data(), acc.data(), scratch);  // the top bit is set, so acc holds a value here
            --i;
            continue;
        }
        int low = i - window + 1 < 0 ? 0 : i - window + 1;
        while (!BN_BigInt_TestBit(e, low)) ++low;
        int value = 0;
        for (int j = i; j >= low; --j) value = (value << 1) | BN_BigInt_TestBit(e, j);
        const L *entry = table.data() + (value >> 1) * k_;
        if (!started) {
            std::memcpy(acc.data(), entry, bytes);
            started = true;
        } else {
            for (int j = i; j >= low; --j) sqr(acc.data(), acc.data(), scratch);
            mul(acc.data(), acc.data(), entry, scratch);
        }
        i = low - 1;
    }
    std::memcpy(out, acc.data(), bytes);
    return kOk;
}

template <typename L, typename W>
int MontgomeryT<L, W>::exp(BigInt *r, const BigInt *base, const BigInt *e) const {
    LimbBlock<L> b(k_), result(k_);
    if (!b || !result) return kNoMemory;
    int status = to_mont(b.data(), base);
    if (!status) status = exp(result.data(), b.data(), e);
    if (!status) status = from_mont(r, result.data());
    return status;
}

template class LimbBlock<uint32_t>;
template class LimbBlock<uint64_t>;
template class MontgomeryT<uint32_t, uint64_t>;
#if defined(__SIZEOF_INT128__)
template class MontgomeryT<uint64_t, unsigned __int128>;
#endif

}  // namespace korvan::bn
