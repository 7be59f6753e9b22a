// Signed addition and subtraction, word operations, multiplication, squaring and shifts.
#include "bigint_internal.h"

#include <algorithm>
#include <cstring>

namespace korvan::bn {

int add_abs(BigInt *r, const BigInt *x, const BigInt *y) {
    if (x->used < y->used) std::swap(x, y);
    const int nx = x->used, ny = y->used;
    // Growing r keeps its value in place, so an aliased operand stays readable through its record.
    if (grow(r, nx + 1)) return kNoMemory;
    const uint32_t *a = x->words, *b = y->words;
    uint32_t *out = r->words;
    uint64_t carry = 0;
    for (int i = 0; i < ny; ++i) {
        carry += static_cast<uint64_t>(a[i]) + b[i];
        out[i] = static_cast<uint32_t>(carry);
        carry >>= 32;
    }
    for (int i = ny; i < nx; ++i) {
        carry += a[i];
        out[i] = static_cast<uint32_t>(carry);
        carry >>= 32;
    }
    out[nx] = static_cast<uint32_t>(carry);
    r->used = nx + 1;
    normalize(r);
    return kOk;
}

int sub_abs(BigInt *r, const BigInt *x, const BigInt *y) {
    if (compare_words(x->words, x->used, y->words, y->used) < 0) return kBadArgument;
    const int nx = x->used, ny = y->used;
    if (grow(r, nx)) return kNoMemory;
    const uint32_t *a = x->words, *b = y->words;
    uint32_t *out = r->words;
    uint32_t borrow = 0;
    for (int i = 0; i < nx; ++i) {
        uint64_t d = static_cast<uint64_t>(a[i]) - (i < ny ? b[i] : 0u) - borrow;
        out[i] = static_cast<uint32_t>(d);
        borrow = static_cast<uint32_t>(d >> 63);
    }
    r->used = nx;
    normalize(r);
    return kOk;
}

namespace {

// r = x + (sign-adjusted) y, where yNegative is y's effective sign.
int add_signed(BigInt *r, const BigInt *x, const BigInt *y, int yNegative) {
    if (!valid(r) || !valid(x) || !valid(y)) return kBadArgument;
    const int xNegative = x->negative;
    int status;
    int sign;
    if (xNegative == yNegative) {
        sign = xNegative;
        status = add_abs(r, x, y);
    } else if (compare_words(x->words, x->used, y->words, y->used) >= 0) {
        sign = xNegative;
        status = sub_abs(r, x, y);
    } else {
        sign = yNegative;
        status = sub_abs(r, y, x);
    }
    if (status) return status;
    r->negative = is_zero(r) ? 0 : sign;
    return kOk;
}

// r = |x| + w or |x| - w on magnitudes; subtraction requires |x| >= w.
int add_word_abs(BigInt *r, const BigInt *x, uint32_t w) {
    const int n = x->used;
    if (grow(r, n + 1)) return kNoMemory;
    uint64_t carry = w;
    for (int i = 0; i < n; ++i) {
        carry += x->words[i];
        r->words[i] = static_cast<uint32_t>(carry);
        carry >>= 32;
    }
    r->words[n] = static_cast<uint32_t>(carry);
    r->used = n + 1;
    normalize(r);
    return kOk;
}

int sub_word_abs(BigInt *r, const BigInt *x, uint32_t w) {
    const int n = x->used;
    if (grow(r, n)) return kNoMemory;
    uint32_t borrow = w;
    for (int i = 0; i < n; ++i) {
        uint32_t v = x->words[i];
        r->words[i] = v - borrow;
        borrow = v < borrow ? 1u : 0u;
    }
    r->used = n;
    normalize(r);
    return kOk;
}

// out[0..n) += a[0..n) * w; returns the carry word.
inline uint32_t mul_add_row(uint32_t *out, const uint32_t *a, int n, uint32_t w) {
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
        carry += static_cast<uint64_t>(a[i]) * w + out[i];
        out[i] = static_cast<uint32_t>(carry);
        carry >>= 32;
    }
    return static_cast<uint32_t>(carry);
}

}  // namespace

}  // namespace korvan::bn

using namespace korvan::bn;

extern "C" {

int BN_BigInt_Add(BigInt *r, const BigInt *x, const BigInt *y) {
    if (!y) return kBadArgument;
    return add_signed(r, x, y, y->negative);
}

int BN_BigInt_Sub(BigInt *r, const BigInt *x, const BigInt *y) {
    if (!y) return kBadArgument;
    return add_signed(r, x, y, is_zero(y) ? 0 : !y->negative);
}

int BN_BigInt_AddWord(BigInt *r, const BigInt *x, uint32_t w) {
    if (!valid(r) || !valid(x)) return kBadArgument;
    const int negative = x->negative;
    if (!negative) {
        int status = add_word_abs(r, x, w);
        r->negative = 0;
        return status;
    }
    // -|x| + w
    if (x->used == 1 && x->words[0] < w) {
        uint32_t v = w - x->words[0];
        if (BN_BigInt_SetWord(r, v)) return kBadArgument;
        r->negative = 0;
        return kOk;
    }
    int status = sub_word_abs(r, x, w);
    r->negative = is_zero(r) ? 0 : 1;
    return status;
}

int BN_BigInt_SubWord(BigInt *r, const BigInt *x, uint32_t w) {
    if (!valid(r) || !valid(x)) return kBadArgument;
    if (x->negative || is_zero(x)) {
        int status = add_word_abs(r, x, w);
        r->negative = is_zero(r) ? 0 : 1;
        return status;
    }
    if (x->used == 1 && x->words[0] < w) {
        uint32_t v = w - x->words[0];
        BN_BigInt_SetWord(r, v);
        r->negative = 1;
        return kOk;
    }
    int status = sub_word_abs(r, x, w);
    r->negative = 0;
    return status;
}

int BN_BigInt_MulWord(BigInt *r, const BigInt *x, uint32_t w) {
    if (!valid(r) || !valid(x)) return kBadArgument;
    const int n = x->used;
    const int negative = x->negative;
    if (grow(r, n + 1)) return kNoMemory;
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {  // in place is safe: word i is read before it is written
        carry += static_cast<uint64_t>(x->words[i]) * w;
        r->words[i] = static_cast<uint32_t>(carry);
        carry >>= 32;
    }
    r->words[n] = static_cast<uint32_t>(carry);
    r->used = n + 1;
    r->negative = negative;
    normalize(r);
    return kOk;
}

int BN_BigInt_Mul(BigInt *r, const BigInt *x, const BigInt *y) {
    if (!valid(r) || !valid(x) || !valid(y)) return kBadArgument;
    if (r == x || r == y) {  // keep aliased calls correct through a private product
        BigInt *t = BN_BigInt_New(x->used + y->used);
        if (!t) return kNoMemory;
        int status = BN_BigInt_Mul(t, x, y);
        if (!status) status = BN_BigInt_Copy(r, t);
        BN_BigInt_Free(t);
        return status;
    }
    if (x->used < y->used) std::swap(x, y);
    const int nx = x->used, ny = y->used;
    if (grow(r, nx + ny)) return kNoMemory;
    std::memset(r->words, 0, static_cast<std::size_t>(nx + ny) * sizeof(uint32_t));
    for (int j = 0; j < ny; ++j) r->words[j + nx] = mul_add_row(r->words + j, x->words, nx, y->words[j]);
    r->used = nx + ny;
    r->negative = x->negative ^ y->negative;
    normalize(r);
    return kOk;
}

int BN_BigInt_Sqr(BigInt *r, const BigInt *x) {
    if (!valid(r) || !valid(x)) return kBadArgument;
    if (r == x) {
        BigInt *t = BN_BigInt_New(2 * x->used);
        if (!t) return kNoMemory;
        int status = BN_BigInt_Sqr(t, x);
        if (!status) status = BN_BigInt_Copy(r, t);
        BN_BigInt_Free(t);
        return status;
    }
    const int n = x->used;
    const uint32_t *a = x->words;
    if (grow(r, 2 * n)) return kNoMemory;
    uint32_t *out = r->words;
    std::memset(out, 0, static_cast<std::size_t>(2 * n) * sizeof(uint32_t));
    // Cross products a[i]*a[j], j > i, once each ...
    for (int i = 0; i + 1 < n; ++i) out[i + n] = mul_add_row(out + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
    // ... doubled ...
    uint32_t top = 0;
    for (int i = 0; i < 2 * n; ++i) {
        uint32_t v = out[i];
        out[i] = (v << 1) | top;
        top = v >> 31;
    }
    // ... plus the squares on the diagonal.
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
        uint64_t sq = static_cast<uint64_t>(a[i]) * a[i];
        carry += static_cast<uint64_t>(out[2 * i]) + static_cast<uint32_t>(sq);
        out[2 * i] = static_cast<uint32_t>(carry);
        carry >>= 32;
        carry += static_cast<uint64_t>(out[2 * i + 1]) + (sq >> 32);
        out[2 * i + 1] = static_cast<uint32_t>(carry);
        carry >>= 32;
    }
    r->used = 2 * n;
    r->negative = 0;
    normalize(r);
    return kOk;
}

int BN_BigInt_ShiftLeft(BigInt *r, const BigInt *x, int bits) {
    if (!valid(r) || !valid(x) || bits < 0) return kBadArgument;
    if (bits == 0) return BN_BigInt_Copy(r, x);
    const int n = x->used, wordShift = bits / 32, bitShift = bits % 32;
    const int negative = x->negative;
    if (grow(r, n + wordShift + 1)) return kNoMemory;
    const uint32_t *a = x->words;  // may be r->words: work from the top down
    uint32_t *out = r->words;
    out[n + wordShift] = bitShift ? a[n - 1] >> (32 - bitShift) : 0;
    for (int i = n - 1; i >= 0; --i) {
        uint32_t v = a[i] << bitShift;
        if (bitShift && i > 0) v |= a[i - 1] >> (32 - bitShift);
        out[i + wordShift] = v;
    }
    for (int i = 0; i < wordShift; ++i) out[i] = 0;
    r->used = n + wordShift + 1;
    r->negative = negative;
    normalize(r);
    return kOk;
}

int BN_BigInt_ShiftRight(BigInt *r, const BigInt *x, int bits) {
    if (!valid(r) || !valid(x) || bits < 0) return kBadArgument;
    if (bits == 0) return BN_BigInt_Copy(r, x);
    const int n = x->used, wordShift = bits / 32, bitShift = bits % 32;
    const int negative = x->negative;
    if (wordShift >= n) {
        set_zero(r);
        return kOk;
    }
    const int m = n - wordShift;
    if (grow(r, m)) return kNoMemory;
    const uint32_t *a = x->words;  // may be r->words: work from the bottom up
    uint32_t *out = r->words;
    for (int i = 0; i < m; ++i) {
        uint32_t v = a[i + wordShift] >> bitShift;
        if (bitShift && i + wordShift + 1 < n) v |= a[i + wordShift + 1] << (32 - bitShift);
        out[i] = v;
    }
    r->used = m;
    r->negative = negative;
    normalize(r);
    return kOk;
}

}  // extern "C"
