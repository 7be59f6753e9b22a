// Division with remainder (long division with normalised divisor) and reduction.
#include "bigint_internal.h"

#include <cstring>

namespace korvan::bn {
namespace {

int leading_zeros(uint32_t v) {
    int n = 0;
    while (!(v & 0x80000000u)) {
        v <<= 1;
        ++n;
    }
    return n;
}

// Zero-filled scratch words, wiped on release; curve-sized divisions stay off the heap.
class Words {
public:
    explicit Words(int count) : n_(count), p_(count <= kInline ? inline_ : alloc_words(count)) {
        if (p_ == inline_) std::memset(inline_, 0, static_cast<std::size_t>(count) * sizeof(uint32_t));
    }
    ~Words() {
        if (p_ == inline_)
            wipe(inline_, static_cast<std::size_t>(n_) * sizeof(uint32_t));
        else
            free_words(p_, n_);
    }
    Words(const Words &) = delete;
    Words &operator=(const Words &) = delete;
    uint32_t *get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    static constexpr int kInline = 40;
    int n_;
    uint32_t inline_[kInline];
    uint32_t *p_;
};

// Single-word divisor: q[0..n) = a / w, returns the remainder.
uint32_t divide_by_word(uint32_t *q, const uint32_t *a, int n, uint32_t w) {
    uint64_t rem = 0;
    for (int i = n - 1; i >= 0; --i) {
        uint64_t cur = (rem << 32) | a[i];
        uint32_t digit = static_cast<uint32_t>(cur / w);
        rem = cur % w;
        if (q) q[i] = digit;
    }
    return static_cast<uint32_t>(rem);
}

// q[0..m-n] = u / v, r[0..n) = u mod v for n >= 2 and v[n-1] != 0, u of m words (m >= n).
int divide_words(uint32_t *q, uint32_t *r, const uint32_t *u, int m, const uint32_t *v, int n) {
    const int shift = leading_zeros(v[n - 1]);
    Words vnWords(n), unWords(m + 1);
    if (!vnWords || !unWords) return kNoMemory;
    uint32_t *vn = vnWords.get(), *un = unWords.get();
    for (int i = n - 1; i > 0; --i) vn[i] = (v[i] << shift) | (shift ? v[i - 1] >> (32 - shift) : 0);
    vn[0] = v[0] << shift;
    un[m] = shift ? u[m - 1] >> (32 - shift) : 0;
    for (int i = m - 1; i > 0; --i) un[i] = (u[i] << shift) | (shift ? u[i - 1] >> (32 - shift) : 0);
    un[0] = u[0] << shift;

    const uint64_t base = 1ull << 32;
    const uint32_t vTop = vn[n - 1], vNext = vn[n - 2];
    for (int j = m - n; j >= 0; --j) {
        // Estimate the quotient digit from the top words, then correct it (at most twice).
        uint64_t top = (static_cast<uint64_t>(un[j + n]) << 32) | un[j + n - 1];
        uint64_t qhat = top / vTop, rhat = top % vTop;
        while (qhat >= base || qhat * vNext > ((rhat << 32) | un[j + n - 2])) {
            --qhat;
            rhat += vTop;
            if (rhat >= base) break;
        }
        // Multiply and subtract.
        int64_t borrow = 0;
        uint64_t carry = 0;
        for (int i = 0; i < n; ++i) {
            uint64_t p = qhat * vn[i] + carry;
            carry = p >> 32;
            int64_t t = static_cast<int64_t>(un[i + j]) - static_cast<int64_t>(p & 0xFFFFFFFFu) + borrow;
            un[i + j] = static_cast<uint32_t>(t);
            borrow = t >> 32;
        }
        int64_t t = static_cast<int64_t>(un[j + n]) - static_cast<int64_t>(carry) + borrow;
        un[j + n] = static_cast<uint32_t>(t);
        if (t < 0) {  // the estimate was one too large: add the divisor back
            --qhat;
            uint64_t c = 0;
            for (int i = 0; i < n; ++i) {
                c += static_cast<uint64_t>(un[i + j]) + vn[i];
                un[i + j] = static_cast<uint32_t>(c);
                c >>= 32;
            }
            un[j + n] += static_cast<uint32_t>(c);
        }
        if (q) q[j] = static_cast<uint32_t>(qhat);
    }
    if (r) {
        for (int i = 0; i < n - 1; ++i) r[i] = (un[i] >> shift) | (shift ? un[i + 1] << (32 - shift) : 0);
        r[n - 1] = un[n - 1] >> shift;
    }
    return kOk;
}

int store(BigInt *x, const uint32_t *w, int n, int negative) {
    if (grow(x, n)) return kNoMemory;
    std::memcpy(x->words, w, static_cast<std::size_t>(n) * sizeof(uint32_t));
    x->used = n;
    x->negative = negative;
    normalize(x);
    return kOk;
}

}  // namespace

// Truncating division of magnitudes; q or r may be NULL and either may alias x or d.
int divide(BigInt *q, BigInt *r, const BigInt *x, const BigInt *d) {
    if (is_zero(d)) return kBadArgument;
    const int m = x->used, n = d->used;
    const int qNegative = x->negative ^ d->negative, rNegative = x->negative;
    if (compare_words(x->words, m, d->words, n) < 0) {
        int status = kOk;
        if (r && r != x) status = BN_BigInt_Copy(r, x);
        if (q) set_zero(q);
        return status;
    }
    Words qw(m - n + 1), rw(n);
    if (!qw || !rw) return kNoMemory;
    int status = n == 1 ? (rw.get()[0] = divide_by_word(qw.get(), x->words, m, d->words[0]), kOk)
                        : divide_words(qw.get(), rw.get(), x->words, m, d->words, n);
    if (status) return status;
    if (q) status |= store(q, qw.get(), m - n + 1, qNegative);
    if (r) status |= store(r, rw.get(), n, rNegative);
    return status;
}

int reduce(BigInt *r, const BigInt *x, const BigInt *m) {
    if (!valid(r) || !valid(x) || !valid(m) || is_zero(m) || m->negative || r == m) return kBadArgument;
    const int negative = x->negative;
    int status = divide(nullptr, r, x, m);
    if (status) return status;
    r->negative = 0;
    if (negative && !is_zero(r)) status = sub_abs(r, m, r);
    return status;
}

}  // namespace korvan::bn

using namespace korvan::bn;

extern "C" {

int BN_BigInt_DivMod(BigInt *q, BigInt *r, const BigInt *x, const BigInt *d, BigIntPool *pool) {
    if (!valid(q) || !valid(r) || !valid(x) || !valid(d) || !pool || q == r) return kBadArgument;
    return divide(q, r, x, d);
}

int BN_BigInt_DivWord(BigInt *q, uint32_t *remainder, const BigInt *x, uint32_t w) {
    if (!valid(q) || !valid(x) || w == 0) return kBadArgument;
    const int n = x->used, negative = x->negative;
    if (grow(q, n)) return kNoMemory;
    // In place is safe: each quotient word is written after its dividend word is read.
    uint32_t rem = divide_by_word(q->words, x->words, n, w);
    q->used = n;
    q->negative = negative;
    normalize(q);
    if (remainder) *remainder = rem;
    return kOk;
}

uint32_t BN_BigInt_ModWord(const BigInt *x, uint32_t w) {
    if (!valid(x) || w == 0) return 0;
    return divide_by_word(nullptr, x->words, x->used, w);
}

int BN_BigInt_Mod(BigInt *r, const BigInt *x, const BigInt *m, BigIntPool *pool) {
    if (!pool) return kBadArgument;
    return reduce(r, x, m);
}

}  // extern "C"
