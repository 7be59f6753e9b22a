// Montgomery multiplication (interleaved, one pass per limb) and sliding-window exponentiation.
#include "bigint_montgomery.h"

#include <cstdlib>
#include <cstring>

namespace korvan::bn {

bool LimbBuffer::allocate(int count) {
    release();
    p_ = static_cast<Limb *>(std::calloc(static_cast<std::size_t>(count > 0 ? count : 1), sizeof(Limb)));
    n_ = p_ ? count : 0;
    return p_ != nullptr;
}

void LimbBuffer::release() {
    if (!p_) return;
    wipe(p_, static_cast<std::size_t>(n_) * sizeof(Limb));
    std::free(p_);
    p_ = nullptr;
    n_ = 0;
}

void words_to_limbs(Limb *out, int k, const BigInt *x) {
    constexpr int per = sizeof(Limb) / sizeof(uint32_t);
    for (int i = 0; i < k; ++i) {
        Limb v = 0;
        for (int j = per - 1; j >= 0; --j) {
            int w = i * per + j;
            v = (per > 1 ? (v << 16 << 16) : 0) | (w < x->used ? x->words[w] : 0u);
        }
        out[i] = v;
    }
}

int limbs_to_bigint(BigInt *r, const Limb *a, int k) {
    constexpr int per = sizeof(Limb) / sizeof(uint32_t);
    const int words = k * per;
    if (grow(r, words)) return kNoMemory;
    for (int i = 0; i < words; ++i) r->words[i] = static_cast<uint32_t>(a[i / per] >> (32 * (i % per)));
    r->used = words;
    r->negative = 0;
    normalize(r);
    return kOk;
}

bool limbs_equal(const Limb *a, const Limb *b, int k) {
    Limb diff = 0;
    for (int i = 0; i < k; ++i) diff |= a[i] ^ b[i];
    return diff == 0;
}

Montgomery::~Montgomery() { BN_BigInt_Free(nBig_); }

int Montgomery::init(const BigInt *n) {
    if (!valid(n) || n->negative || !is_odd(n) || (n->used == 1 && n->words[0] == 1)) return kBadArgument;
    constexpr int per = sizeof(Limb) / sizeof(uint32_t);
    k_ = (n->used + per - 1) / per;
    if (!n_.allocate(k_) || !rr_.allocate(k_) || !one_.allocate(k_) || !scratch_.allocate(k_ + 2)) return kNoMemory;
    BN_BigInt_Free(nBig_);
    nBig_ = BN_BigInt_Dup(n);
    if (!nBig_) return kNoMemory;
    words_to_limbs(n_.data(), k_, n);

    // n0inv = -n^-1 mod 2^kLimbBits by Newton's iteration (each step doubles the correct bits).
    Limb inv = n_[0];
    for (int i = 0; i < 6; ++i) inv *= 2 - n_[0] * inv;
    n0inv_ = 0 - inv;

    // R^2 mod n, R = 2^(kLimbBits * k).
    BigInt *t = BN_BigInt_New(2 * k_ * per + 1);
    BigInt *rr = BN_BigInt_New(n->used);
    int status = (t && rr) ? kOk : kNoMemory;
    if (!status) status = BN_BigInt_SetBit(t, 2 * kLimbBits * k_);
    if (!status) status = reduce(rr, t, n);
    if (!status) words_to_limbs(rr_.data(), k_, rr);
    BN_BigInt_Free(t);
    BN_BigInt_Free(rr);
    if (status) return status;
    LimbBuffer unit(k_);
    if (!unit) return kNoMemory;
    unit[0] = 1;
    mul(one_.data(), unit.data(), rr_.data());  // R mod n
    return kOk;
}

void Montgomery::mul(Limb *out, const Limb *a, const Limb *b) const {
    const int k = k_;
    const Limb *n = n_.data();
    Limb *t = scratch_.data();
    std::memset(t, 0, static_cast<std::size_t>(k + 2) * sizeof(Limb));
    for (int i = 0; i < k; ++i) {
        const Limb bi = b[i];
        WideLimb c = 0;
        for (int j = 0; j < k; ++j) {
            c += static_cast<WideLimb>(a[j]) * bi + t[j];
            t[j] = static_cast<Limb>(c);
            c >>= kLimbBits;
        }
        c += t[k];
        t[k] = static_cast<Limb>(c);
        t[k + 1] = static_cast<Limb>(c >> kLimbBits);

        const Limb m = t[0] * n0inv_;
        c = static_cast<WideLimb>(m) * n[0] + t[0];
        c >>= kLimbBits;
        for (int j = 1; j < k; ++j) {
            c += static_cast<WideLimb>(m) * n[j] + t[j];
            t[j - 1] = static_cast<Limb>(c);
            c >>= kLimbBits;
        }
        c += t[k];
        t[k - 1] = static_cast<Limb>(c);
        t[k] = t[k + 1] + static_cast<Limb>(c >> kLimbBits);
    }
    // Subtract n when t >= n, choosing by mask rather than by branch.
    Limb borrow = 0;
    for (int j = 0; j < k; ++j) {
        WideLimb d = static_cast<WideLimb>(t[j]) - n[j] - borrow;
        out[j] = static_cast<Limb>(d);
        borrow = static_cast<Limb>(d >> kLimbBits) & 1;
    }
    // Keep t when it was below n: no carry word and a final borrow.
    const Limb keep = 0 - static_cast<Limb>((t[k] == 0) & (borrow == 1));
    for (int j = 0; j < k; ++j) out[j] = (t[j] & keep) | (out[j] & ~keep);
}

int Montgomery::to_mont(Limb *out, const BigInt *x) const {
    LimbBuffer v(k_);
    if (!v) return kNoMemory;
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
    mul(out, v.data(), rr_.data());
    return kOk;
}

int Montgomery::from_mont(BigInt *r, const Limb *a) const {
    LimbBuffer unit(k_), v(k_);
    if (!unit || !v) return kNoMemory;
    unit[0] = 1;
    mul(v.data(), a, unit.data());
    return limbs_to_bigint(r, v.data(), k_);
}

int Montgomery::exp(Limb *out, const Limb *baseMont, const BigInt *e) const {
    const int bits = BN_BigInt_BitLength(e);
    int ones = 0;
    for (int i = 0; i < e->used; ++i) ones += __builtin_popcount(e->words[i]);
    const int window = ones > 100 ? 5 : 4;
    const int entries = 1 << (window - 1);

    // table[i] = base^(2i+1)
    LimbBuffer table(entries * k_), square(k_), acc(k_);
    if (!table || !square || !acc) return kNoMemory;
    std::memcpy(table.data(), baseMont, static_cast<std::size_t>(k_) * sizeof(Limb));
    sqr(square.data(), baseMont);
    for (int i = 1; i < entries; ++i) mul(table.data() + i * k_, table.data() + (i - 1) * k_, square.data());

    std::memcpy(acc.data(), one(), static_cast<std::size_t>(k_) * sizeof(Limb));
    bool accIsOne = true;
    for (int i = bits - 1; i >= 0;) {
        if (!BN_BigInt_TestBit(e, i)) {
            if (!accIsOne) sqr(acc.data(), acc.data());
            --i;
            continue;
        }
        int low = i - window + 1 < 0 ? 0 : i - window + 1;
        while (!BN_BigInt_TestBit(e, low)) ++low;
        int value = 0;
        for (int j = i; j >= low; --j) value = (value << 1) | BN_BigInt_TestBit(e, j);
        const Limb *entry = table.data() + (value >> 1) * k_;
        if (accIsOne) {
            std::memcpy(acc.data(), entry, static_cast<std::size_t>(k_) * sizeof(Limb));
            accIsOne = false;
        } else {
            for (int j = i; j >= low; --j) sqr(acc.data(), acc.data());
            mul(acc.data(), acc.data(), entry);
        }
        i = low - 1;
    }
    std::memcpy(out, acc.data(), static_cast<std::size_t>(k_) * sizeof(Limb));
    return kOk;
}

int Montgomery::exp(BigInt *r, const BigInt *base, const BigInt *e) const {
    LimbBuffer b(k_), result(k_);
    if (!b || !result) return kNoMemory;
    int status = to_mont(b.data(), base);
    if (!status) status = exp(result.data(), b.data(), e);
    if (!status) status = from_mont(r, result.data());
    return status;
}

}  // namespace korvan::bn
