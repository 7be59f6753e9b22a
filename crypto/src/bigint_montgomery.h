// Montgomery arithmetic modulo an odd n, on machine-word limbs (64-bit where the compiler
// has a 128-bit product, else 32-bit). Used by modular exponentiation, Miller-Rabin and RSA.
#pragma once

#include "bigint_internal.h"

#include <cstdint>

namespace korvan::bn {

#if defined(__SIZEOF_INT128__)
using Limb = uint64_t;
using WideLimb = unsigned __int128;
#else
using Limb = uint32_t;
using WideLimb = uint64_t;
#endif
constexpr int kLimbBits = sizeof(Limb) * 8;

// A zero-filled limb block that is wiped on release.
class LimbBuffer {
public:
    LimbBuffer() = default;
    explicit LimbBuffer(int count) { allocate(count); }
    ~LimbBuffer() { release(); }
    LimbBuffer(const LimbBuffer &) = delete;
    LimbBuffer &operator=(const LimbBuffer &) = delete;
    bool allocate(int count);
    void release();
    Limb *data() const { return p_; }
    Limb &operator[](int i) const { return p_[i]; }
    int size() const { return n_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    Limb *p_ = nullptr;
    int n_ = 0;
};

class Montgomery {
public:
    // n odd and above 1. -10 otherwise, -12 when memory runs out.
    int init(const BigInt *n);
    int limbs() const { return k_; }

    // out = a * b / R mod n; out may alias a or b. Inputs below n.
    void mul(Limb *out, const Limb *a, const Limb *b) const;
    void sqr(Limb *out, const Limb *a) const { mul(out, a, a); }
    // Montgomery form of x (any non-negative BigInt, reduced first when needed).
    int to_mont(Limb *out, const BigInt *x) const;
    // Leaves Montgomery form and stores into r.
    int from_mont(BigInt *r, const Limb *a) const;
    const Limb *one() const { return one_.data(); }  // R mod n
    const Limb *modulus() const { return n_.data(); }
    // out = a^e in Montgomery form by the sliding window (5 bits over 100 one bits, else 4).
    int exp(Limb *out, const Limb *baseMont, const BigInt *e) const;
    // r = base^e mod n on BigInts.
    int exp(BigInt *r, const BigInt *base, const BigInt *e) const;

private:
    int k_ = 0;
    Limb n0inv_ = 0;
    LimbBuffer n_, rr_, one_;
    BigInt *nBig_ = nullptr;  // kept for reductions of wide inputs
    mutable LimbBuffer scratch_;

public:
    Montgomery() = default;
    ~Montgomery();
    Montgomery(const Montgomery &) = delete;
    Montgomery &operator=(const Montgomery &) = delete;
};

// Limb conversions between BigInt words and a k-limb block.
void words_to_limbs(Limb *out, int k, const BigInt *x);
int limbs_to_bigint(BigInt *r, const Limb *a, int k);
bool limbs_equal(const Limb *a, const Limb *b, int k);

}  // namespace korvan::bn
