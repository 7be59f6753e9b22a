// Arithmetic in GF(2^m), polynomial basis: bit i of a BigInt is the coefficient of x^i.
// The operations work on word buffers and write their results last, so a result may be
// one of the operands.
#include "ec_internal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace korvan::ec {
namespace {

using bn::grow;
using bn::valid;

// A polynomial's words, wiped when released (field elements may derive from secrets).
// Curve-sized values live inline; longer ones on the heap.
class Poly {
public:
    explicit Poly(int words = 0) { allocate(std::max(words, 1)); }
    explicit Poly(const BigInt *x, int extra = 0) : Poly(x->used + extra) {
        std::memcpy(w_, x->words, static_cast<std::size_t>(x->used) * sizeof(uint32_t));
    }
    ~Poly() { release(); }
    Poly(const Poly &) = delete;
    Poly &operator=(const Poly &) = delete;
    Poly(Poly &&other) noexcept { take(other); }
    Poly &operator=(Poly &&other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }

    uint32_t *data() { return w_; }
    const uint32_t *data() const { return w_; }
    int size() const { return n_; }
    uint32_t &operator[](int i) { return w_[i]; }
    uint32_t operator[](int i) const { return w_[i]; }
    void resize(int words) {
        words = std::max(words, 1);
        if (words <= n_) {
            std::memset(w_ + words, 0, static_cast<std::size_t>(n_ - words) * sizeof(uint32_t));
            n_ = words;
            return;
        }
        Poly bigger(words);
        std::memcpy(bigger.w_, w_, static_cast<std::size_t>(n_) * sizeof(uint32_t));
        *this = std::move(bigger);
    }
    int degree() const {
        for (int i = n_ - 1; i >= 0; --i)
            if (w_[i]) return 32 * i + 31 - __builtin_clz(w_[i]);
        return -1;
    }
    bool bit(int i) const { return i >= 0 && i / 32 < n_ && ((w_[i / 32] >> (i % 32)) & 1u); }
    void flip(int i) { w_[i / 32] ^= 1u << (i % 32); }
    bool is_zero() const { return degree() < 0; }
    bool is_one() const { return degree() == 0; }
    // this ^= other << (32 * offset words)
    void add_at(const Poly &other, int offset) {
        if (other.n_ + offset > n_) resize(other.n_ + offset);
        uint32_t *dst = w_ + offset;
        const uint32_t *src = other.w_;
        for (int i = 0, n = other.n_; i < n; ++i) dst[i] ^= src[i];
    }
    void shift_right1() {
        for (int i = 0; i + 1 < n_; ++i) w_[i] = (w_[i] >> 1) | (w_[i + 1] << 31);
        w_[n_ - 1] >>= 1;
    }

private:
    static constexpr int kInline = 24;
    void allocate(int words) {
        n_ = words;
        w_ = words <= kInline ? inline_ : new uint32_t[static_cast<std::size_t>(words)];
        std::memset(w_, 0, static_cast<std::size_t>(words) * sizeof(uint32_t));
    }
    void release() {
        if (!w_) return;
        bn::wipe(w_, static_cast<std::size_t>(n_) * sizeof(uint32_t));
        if (w_ != inline_) delete[] w_;
        w_ = nullptr;
        n_ = 0;
    }
    void take(Poly &other) {
        n_ = other.n_;
        if (other.w_ == other.inline_) {
            w_ = inline_;
            std::memcpy(inline_, other.inline_, static_cast<std::size_t>(n_) * sizeof(uint32_t));
            bn::wipe(other.inline_, static_cast<std::size_t>(n_) * sizeof(uint32_t));
        } else {
            w_ = other.w_;
        }
        other.w_ = nullptr;
        other.n_ = 0;
    }

    uint32_t inline_[kInline];
    uint32_t *w_ = nullptr;
    int n_ = 0;
};

int store(BigInt *r, const Poly &p) {
    int n = p.size();
    while (n > 1 && p[n - 1] == 0) --n;
    if (grow(r, n)) return kNoMemory;
    std::memcpy(r->words, p.data(), static_cast<std::size_t>(n) * sizeof(uint32_t));
    if (r->used > n) std::memset(r->words + n, 0, static_cast<std::size_t>(r->used - n) * sizeof(uint32_t));
    r->used = n;
    r->negative = 0;
    return kOk;
}

// p << bits as a new polynomial.
Poly shifted_left(const Poly &p, int bits) {
    const int words = bits / 32, rest = bits % 32;
    Poly out(p.size() + words + 1);
    for (int i = p.size() - 1; i >= 0; --i) {
        out[i + words + 1] |= rest ? p[i] >> (32 - rest) : 0u;
        out[i + words] |= p[i] << rest;
    }
    return out;
}

Poly mul_poly(const Poly &x, const Poly &y) {
    const int nx = x.size(), ny = y.size(), width = ny + 1;
    // table[u] = u * y for every 4-bit polynomial u, each `width` words; on the stack for
    // curve-sized operands.
    constexpr int kStackWidth = 17;
    uint32_t stackTable[16 * kStackWidth] = {};
    Poly heapTable(width > kStackWidth ? 16 * width : 0);
    uint32_t *t = width > kStackWidth ? heapTable.data() : stackTable;
    std::memcpy(t + width, y.data(), static_cast<std::size_t>(ny) * sizeof(uint32_t));
    for (int u = 2; u < 16; u *= 2)
        for (int i = width - 1; i >= 0; --i)
            t[u * width + i] = (t[u / 2 * width + i] << 1) | (i ? t[u / 2 * width + i - 1] >> 31 : 0u);
    for (int u = 3; u < 16; ++u) {
        if ((u & (u - 1)) == 0) continue;
        const int low = u & -u;
        for (int i = 0; i < width; ++i) t[u * width + i] = t[low * width + i] ^ t[(u - low) * width + i];
    }
    Poly r(nx + ny + 1);
    uint32_t *w = r.data();
    const uint32_t *xw = x.data();
    const int n = r.size();
    auto add_nibbles = [&](int shift) {
        for (int j = 0; j < nx; ++j) {
            const uint32_t *entry = t + ((xw[j] >> shift) & 15u) * width;
            for (int i = 0; i < width; ++i) w[j + i] ^= entry[i];
        }
    };
    for (int shift = 28; shift >= 4; shift -= 4) {
        add_nibbles(shift);
        for (int i = n - 1; i > 0; --i) w[i] = (w[i] << 4) | (w[i - 1] >> 28);
        w[0] <<= 4;
    }
    add_nibbles(0);
    bn::wipe(t, static_cast<std::size_t>(16 * width) * sizeof(uint32_t));
    return r;
}

// Bit i to bit 2i.
Poly sqr_poly(const Poly &x) {
    static constexpr auto kSpread = [] {
        std::array<uint16_t, 256> t{};
        for (int v = 0; v < 256; ++v)
            for (int b = 0; b < 8; ++b)
                if (v & (1 << b)) t[static_cast<std::size_t>(v)] |= static_cast<uint16_t>(1u << (2 * b));
        return t;
    }();
    Poly r(2 * x.size());
    for (int i = 0; i < x.size(); ++i) {
        const uint32_t w = x[i];
        r[2 * i] = kSpread[w & 0xFF] | static_cast<uint32_t>(kSpread[(w >> 8) & 0xFF]) << 16;
        r[2 * i + 1] = kSpread[(w >> 16) & 0xFF] | static_cast<uint32_t>(kSpread[w >> 24]) << 16;
    }
    return r;
}

// x = q*f + r by long division; q may be NULL.
void div_poly(Poly *q, Poly &r, const Poly &x, const Poly &f) {
    const int a = x.degree(), b = f.degree();
    r = Poly(x.size());
    std::memcpy(r.data(), x.data(), static_cast<std::size_t>(x.size()) * sizeof(uint32_t));
    if (q) *q = Poly(a >= b ? (a - b) / 32 + 1 : 1);
    if (a < b) return;
    Poly t = shifted_left(f, a - b);
    for (int n = a - b; n >= 0; --n) {
        if (r.bit(n + b)) {
            r.add_at(t, 0);
            if (q) q->flip(n);
        }
        t.shift_right1();
    }
}

constexpr int kShiftWords = 10;  // f without its leading term must lie below x^288

// x mod f by the table of 32 shifted copies of f - x^m, or by division when x is too long
// or f does not fit the table.
Poly reduce_general(const Poly &x, const Poly &f) {
    const int d = f.degree(), dx = x.degree();
    Poly r(x.size());
    if (dx < 0) return r;
    Poly rest(f.size());
    std::memcpy(rest.data(), f.data(), static_cast<std::size_t>(f.size()) * sizeof(uint32_t));
    rest.flip(d);
    if (dx > 2 * d - 2 || rest.degree() >= 32 * kShiftWords - 32) {
        div_poly(nullptr, r, x, f);
        return r;
    }
    uint32_t shifts[32][kShiftWords + 1] = {};
    for (int s = 0; s < 32; ++s)
        for (int i = 0; i < rest.size() && i < kShiftWords; ++i) {
            shifts[s][i] |= rest[i] << s;
            if (s) shifts[s][i + 1] |= rest[i] >> (32 - s);
        }
    std::memcpy(r.data(), x.data(), static_cast<std::size_t>(x.size()) * sizeof(uint32_t));
    uint32_t *w = r.data();
    const int n = r.size();
    for (int i = dx; i >= d; --i) {
        if (!((w[i / 32] >> (i % 32)) & 1u)) continue;
        w[i / 32] ^= 1u << (i % 32);
        const int shift = i - d, at = shift / 32;
        const uint32_t *add = shifts[shift % 32];
        const int count = std::min(kShiftWords + 1, n - at);
        for (int j = 0; j < count; ++j) w[at + j] ^= add[j];
    }
    bn::wipe(shifts, sizeof shifts);
    return r;
}

// x mod (x^163 + x^7 + x^6 + x^3 + 1), word by word.
Poly reduce_163(const Poly &x) {
    if (x.degree() >= 11 * 32) {
        Poly f(6);
        f.flip(163), f.flip(7), f.flip(6), f.flip(3), f.flip(0);
        return reduce_general(x, f);
    }
    Poly c(11);
    std::memcpy(c.data(), x.data(), static_cast<std::size_t>(std::min(x.size(), 11)) * sizeof(uint32_t));
    for (int i = 10; i >= 6; --i) {
        const uint32_t t = c[i];
        c[i] = 0;
        c[i - 6] ^= t << 29;
        c[i - 5] ^= (t << 4) ^ (t << 3) ^ t ^ (t >> 3);
        c[i - 4] ^= (t >> 28) ^ (t >> 29);
    }
    const uint32_t t = c[5] >> 3;
    c[0] ^= (t << 7) ^ (t << 6) ^ (t << 3) ^ t;
    c[1] ^= (t >> 25) ^ (t >> 26);
    c[5] &= 7u;
    c.resize(6);
    return c;
}

bool is_pentanomial_163(const Poly &f) {
    static const uint32_t kWords[6] = {0xC9, 0, 0, 0, 0, 0x8};
    int n = f.size();
    while (n > 1 && f[n - 1] == 0) --n;
    return n == 6 && std::equal(kWords, kWords + 6, f.data());
}

// x mod f word by word for a trinomial or pentanomial whose lower terms lie at least a word
// below its degree (the curve polynomials); false when f is not of that shape.
bool reduce_sparse(Poly &out, const Poly &x, const Poly &f) {
    int terms[5], count = 0;
    const int m = f.degree();
    for (int i = 0; i < f.size(); ++i)
        for (uint32_t bits = f[i]; bits; bits &= bits - 1) {
            const int term = 32 * i + __builtin_ctz(bits);
            if (term == m) continue;
            if (count == 4) return false;
            terms[count++] = term;
        }
    if (count == 0 || m - terms[count - 1] < 32) return false;
    const int top = m / 32;
    Poly c(std::max(x.size(), top + 1));
    std::memcpy(c.data(), x.data(), static_cast<std::size_t>(x.size()) * sizeof(uint32_t));
    uint32_t *w = c.data();
    auto add_shifted = [w](uint32_t t, int bit) {
        w[bit / 32] ^= t << (bit % 32);
        if (bit % 32) w[bit / 32 + 1] ^= t >> (32 - bit % 32);
    };
    // Bits at 32i and up stand for x^(32i - m) (f - x^m).
    for (int i = c.size() - 1; i > top; --i) {
        const uint32_t t = w[i];
        if (!t) continue;
        w[i] = 0;
        for (int j = 0; j < count; ++j) add_shifted(t, 32 * i - m + terms[j]);
    }
    const uint32_t t = w[top] >> (m % 32);
    if (t) {
        w[top] &= (1u << (m % 32)) - 1u;
        for (int j = 0; j < count; ++j) add_shifted(t, terms[j]);
    }
    c.resize(top + 1);
    out = std::move(c);
    return true;
}

Poly reduce_any(const Poly &x, const Poly &f, bool fast) {
    if (!fast) return reduce_general(x, f);
    if (is_pentanomial_163(f)) return reduce_163(x);
    Poly r;
    return reduce_sparse(r, x, f) ? std::move(r) : reduce_general(x, f);
}

// Inverse by the binary algorithm; false when x has none.
bool inverse_binary(Poly &out, const Poly &x, const Poly &f) {
    Poly u = reduce_general(x, f), v(f.size());
    std::memcpy(v.data(), f.data(), static_cast<std::size_t>(f.size()) * sizeof(uint32_t));
    u.resize(f.size());
    Poly g1(f.size()), g2(f.size());
    g1[0] = 1;
    for (;;) {
        if (u.is_zero()) return false;
        while (!(u[0] & 1u)) {
            u.shift_right1();
            if (g1[0] & 1u) g1.add_at(f, 0);
            g1.shift_right1();
        }
        if (u.is_one()) break;
        if (u.degree() < v.degree()) {
            std::swap(u, v);
            std::swap(g1, g2);
        }
        u.add_at(v, 0);
        g1.add_at(g2, 0);
    }
    out = std::move(g1);
    return true;
}

// Inverse by the extended Euclidean algorithm; zero when x has none.
Poly inverse_euclid(const Poly &x, const Poly &f) {
    Poly u = reduce_general(x, f), v(f.size()), g1(1), g2(1);
    std::memcpy(v.data(), f.data(), static_cast<std::size_t>(f.size()) * sizeof(uint32_t));
    g1[0] = 1;
    while (!v.is_zero()) {
        Poly q, r;
        div_poly(&q, r, u, v);
        Poly g = mul_poly(q, g2);
        g.add_at(g1, 0);
        u = std::move(v);
        v = std::move(r);
        g1 = std::move(g2);
        g2 = std::move(g);
    }
    if (!u.is_one()) return Poly(1);
    return reduce_general(g1, f);
}

Poly sqr_mod(const Poly &x, const Poly &f, bool fast) {
    return reduce_any(sqr_poly(x), f, fast);
}

// z^2 + z = beta for odd m by the half-trace.
Poly half_trace(const Poly &beta, const Poly &f, int m) {
    Poly h(beta.size());
    std::memcpy(h.data(), beta.data(), static_cast<std::size_t>(beta.size()) * sizeof(uint32_t));
    for (int i = 0; i < (m - 1) / 2; ++i) {
        h = sqr_mod(sqr_mod(h, f, true), f, true);
        h.add_at(beta, 0);
    }
    return h;
}

Poly trace(const Poly &beta, const Poly &f, int m) {
    Poly t(beta.size());
    std::memcpy(t.data(), beta.data(), static_cast<std::size_t>(beta.size()) * sizeof(uint32_t));
    for (int i = 0; i < m - 1; ++i) {
        t = sqr_mod(t, f, true);
        t.add_at(beta, 0);
    }
    return t;
}

bool ready(const BigInt *r, const BigInt *x, const BigInt *f) {
    return valid(r) && valid(x) && valid(f) && BN_BigInt_BitLength(f) > 1;
}

}  // namespace

int gf2m_reduce_fast(BigInt *r, const BigInt *x, const BigInt *f, BigIntPool *) {
    if (!ready(r, x, f)) return kBadArgument;
    return store(r, reduce_any(Poly(x), Poly(f), true));
}

int gf2m_mul_fast(BigInt *r, const BigInt *x, const BigInt *y, const BigInt *f, BigIntPool *) {
    if (!ready(r, x, f) || !valid(y)) return kBadArgument;
    const Poly px(x), pf(f);
    if (x == y) return store(r, sqr_mod(px, pf, true));
    return store(r, reduce_any(mul_poly(px, Poly(y)), pf, true));
}

int gf2m_sqr_fast(BigInt *r, const BigInt *x, const BigInt *f, BigIntPool *) {
    if (!ready(r, x, f)) return kBadArgument;
    return store(r, sqr_mod(Poly(x), Poly(f), true));
}

}  // namespace korvan::ec

using namespace korvan::ec;
using korvan::bn::valid;

extern "C" {

int BN_GF2m_Add(BigInt *r, const BigInt *x, const BigInt *y) {
    if (!valid(r) || !valid(x) || !valid(y)) return kBadArgument;
    Poly sum(x);
    sum.add_at(Poly(y), 0);
    return store(r, sum);
}

int BN_GF2m_MulPoly(BigInt *r, const BigInt *x, const BigInt *y, BigIntPool *) {
    if (!valid(r) || !valid(x) || !valid(y)) return kBadArgument;
    if (x == y) return store(r, sqr_poly(Poly(x)));
    return store(r, mul_poly(Poly(x), Poly(y)));
}

int BN_GF2m_SqrPoly(BigInt *r, const BigInt *x) {
    if (!valid(r) || !valid(x)) return kBadArgument;
    return store(r, sqr_poly(Poly(x)));
}

int BN_GF2m_Reduce(BigInt *r, const BigInt *x, const BigInt *f, BigIntPool *) {
    if (!ready(r, x, f)) return kBadArgument;
    return store(r, reduce_general(Poly(x), Poly(f)));
}

int BN_GF2m_Reduce163(BigInt *r, const BigInt *x, const BigInt *f) {
    if (!valid(r) || !valid(x) || !f) return kBadArgument;
    return store(r, reduce_163(Poly(x)));
}

int BN_GF2m_DivPoly(BigInt *q, BigInt *r, const BigInt *x, const BigInt *f, BigIntPool *) {
    if (!valid(q) || !ready(r, x, f) || q == r) return kBadArgument;
    Poly quotient, rest;
    div_poly(&quotient, rest, Poly(x), Poly(f));
    return store(q, quotient) | store(r, rest);
}

int BN_GF2m_ModPoly(BigInt *r, const BigInt *x, const BigInt *f, BigIntPool *) {
    if (!ready(r, x, f)) return kBadArgument;
    Poly rest;
    div_poly(nullptr, rest, Poly(x), Poly(f));
    return store(r, rest);
}

int BN_GF2m_Mul(BigInt *r, const BigInt *x, const BigInt *y, const BigInt *f, BigIntPool *) {
    if (!ready(r, x, f) || !valid(y)) return kBadArgument;
    const Poly pf(f);
    if (x == y) return store(r, sqr_mod(Poly(x), pf, false));
    return store(r, reduce_general(mul_poly(Poly(x), Poly(y)), pf));
}

int BN_GF2m_Sqr(BigInt *r, const BigInt *x, const BigInt *f, BigIntPool *) {
    if (!ready(r, x, f)) return kBadArgument;
    return store(r, sqr_mod(Poly(x), Poly(f), false));
}

int BN_GF2m_InvEuclid(BigInt *r, const BigInt *x, const BigInt *f, BigIntPool *) {
    if (!ready(r, x, f)) return kBadArgument;
    return store(r, inverse_euclid(Poly(x), Poly(f)));
}

int BN_GF2m_InvBinary(BigInt *r, const BigInt *x, const BigInt *f, BigIntPool *) {
    if (!ready(r, x, f)) return kBadArgument;
    Poly inverse;
    if (!inverse_binary(inverse, Poly(x), Poly(f))) return kBadArgument;
    return store(r, inverse);
}

int BN_GF2m_Trace(BigInt *r, const BigInt *beta, const BigInt *f, BigIntPool *) {
    if (!ready(r, beta, f)) return kBadArgument;
    const Poly pf(f);
    return store(r, trace(reduce_any(Poly(beta), pf, true), pf, pf.degree()));
}

int BN_GF2m_HalfTrace(BigInt *r, const BigInt *beta, const BigInt *f, BigIntPool *) {
    if (!ready(r, beta, f)) return kBadArgument;
    const Poly pf(f);
    const int m = pf.degree();
    if (m % 2 == 0) return BN_ERR_GF2_EVEN_DEGREE;
    return store(r, half_trace(reduce_any(Poly(beta), pf, true), pf, m));
}

int BN_GF2m_SolveQuadratic(BigInt *z, const BigInt *beta, const BigInt *f, BigIntPool *) {
    if (!ready(z, beta, f)) return kBadArgument;
    const Poly pf(f);
    const int m = pf.degree();
    const Poly b = reduce_any(Poly(beta), pf, true);
    if (b.is_zero()) return store(z, Poly(1));
    if (trace(b, pf, m).is_one()) return BN_ERR_GF2_NO_QUADRATIC_ROOT;
    if (m % 2) return store(z, half_trace(b, pf, m));
    // Even degree: z = sum over a random tau, retried until w is not zero.
    BigInt *tauInt = BN_BigInt_New(0);
    if (!tauInt) return kNoMemory;
    int status = kOk;
    Poly result;
    for (bool done = false; !done && !status;) {
        status = BN_BigInt_Random(tauInt, m / 8 + 1);
        if (status) break;
        const Poly tau = reduce_general(Poly(tauInt), pf);
        Poly zz(pf.size()), w(tau.size());
        std::memcpy(w.data(), tau.data(), static_cast<std::size_t>(tau.size()) * sizeof(uint32_t));
        for (int i = 0; i < m - 1; ++i) {
            Poly w2 = sqr_mod(w, pf, true);
            zz = sqr_mod(zz, pf, true);
            zz.add_at(reduce_any(mul_poly(w2, b), pf, true), 0);
            w = std::move(w2);
            w.add_at(tau, 0);
        }
        done = !w.is_zero();
        if (done) result = std::move(zz);
    }
    BN_BigInt_Free(tauInt);
    return status ? status : store(z, result);
}

int BN_GF2m_Degree(const BigInt *x) {
    const int bits = BN_BigInt_BitLength(x);
    return bits ? bits - 1 : 0;
}

}  // extern "C"
