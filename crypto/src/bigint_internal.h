// Internals shared by the big-integer, prime, RSA and FIPS 186 sources.
#pragma once

#include "KorvanBigInt.h"

#include <cstddef>
#include <cstdint>

namespace korvan::bn {

constexpr int kOk = 0;
constexpr int kBadArgument = -10;
constexpr int kNoMemory = -12;
constexpr int kMinWords = 33;

// Overwrites memory in a way the optimiser may not drop.
void wipe(void *p, std::size_t n);

// Raw word blocks: zero-filled on allocation, wiped on release.
uint32_t *alloc_words(int count);
void free_words(uint32_t *w, int count);

// Capacity of at least `words`; the value is kept and the old block wiped. -12 on failure.
int grow(BigInt *x, int words);
void normalize(BigInt *x);
void set_zero(BigInt *x);
inline bool is_zero(const BigInt *x) {
    return x->used == 1 && x->words[0] == 0;
}
inline bool is_odd(const BigInt *x) {
    return (x->words[0] & 1u) != 0;
}
inline bool valid(const BigInt *x) {
    return x && x->words && x->allocated >= 1 && x->used >= 1;
}

// Magnitudes: r = |x| + |y|; r = |x| - |y| (|x| >= |y|, else -10). r may alias x or y.
int add_abs(BigInt *r, const BigInt *x, const BigInt *y);
int sub_abs(BigInt *r, const BigInt *x, const BigInt *y);
int compare_words(const uint32_t *a, int na, const uint32_t *b, int nb);

// Truncating division of magnitudes (q, r may be NULL or alias the operands; -10 for d = 0),
// and r = x mod m in [0, m) for m > 0 (r distinct from m).
int divide(BigInt *q, BigInt *r, const BigInt *x, const BigInt *d);
int reduce(BigInt *r, const BigInt *x, const BigInt *m);

// One temporary taken from a pool and given back (zeroed) when the scope ends.
class Temp {
public:
    Temp(BigIntPool *pool, int words) : pool_(pool), x_(BN_Pool_Get(pool, words)) {}
    ~Temp() { BN_Pool_Put(pool_, x_); }
    Temp(const Temp &) = delete;
    Temp &operator=(const Temp &) = delete;
    BigInt *get() const { return x_; }
    operator BigInt *() const { return x_; }
    BigInt *operator->() const { return x_; }
    explicit operator bool() const { return x_ != nullptr; }

private:
    BigIntPool *pool_;
    BigInt *x_;
};

// A pool owned by one operation when its caller passes none.
class OwnPool {
public:
    explicit OwnPool(BigIntPool *given) : own_(given ? nullptr : BN_Pool_New()), pool_(given ? given : own_) {}
    ~OwnPool() { BN_Pool_Free(own_); }
    OwnPool(const OwnPool &) = delete;
    OwnPool &operator=(const OwnPool &) = delete;
    BigIntPool *get() const { return pool_; }

private:
    BigIntPool *own_;
    BigIntPool *pool_;
};

// Uniform value in [1, n - 1] (n >= 2), drawn with 64 surplus bits so the reduction is unbiased.
int random_below(BigInt *r, const BigInt *n, BigIntPool *pool);

// Random bytes from the library's generator.
void random_bytes(uint8_t *out, int len);

}  // namespace korvan::bn
