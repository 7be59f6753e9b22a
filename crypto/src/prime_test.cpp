// Trial division and the Miller-Rabin probable-prime test.
#include "bigint_montgomery.h"
#include "prime_internal.h"
#include "prime_table.h"

#include <cstring>

namespace korvan::bn {
namespace {

// Rounds by size in words: enough for an error below 2^-80 on random candidates.
int rounds_for(int words) {
    if (words <= 3) return 27;
    if (words == 4) return 18;
    if (words <= 6) return 15;
    if (words == 7) return 12;
    if (words <= 9) return 9;
    if (words == 10) return 8;
    if (words <= 12) return 7;
    if (words <= 15) return 6;
    if (words <= 18) return 5;
    if (words <= 25) return 4;
    if (words <= 39) return 3;
    return 2;
}

// A small non-cryptographic generator for picking bases; seeded from the library's
// generator so the bases cannot be predicted by whoever chose the candidate.
class BaseChooser {
public:
    BaseChooser() { random_bytes(reinterpret_cast<uint8_t *>(&state_), sizeof state_); }
    uint32_t next() {
        state_ += 0x9E3779B97F4A7C15ull;
        uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>(z ^ (z >> 31));
    }

private:
    uint64_t state_ = 0;
};

constexpr uint32_t kLargestTablePrime = kSmallPrimes[kSmallPrimeCount - 1];

// x below the square of the largest table prime: trial division decides.
int is_prime_small(uint32_t x) {
    if (x < 2) return 0;
    for (uint16_t p : kSmallPrimes) {
        if (static_cast<uint32_t>(p) * p > x) return 1;
        if (x % p == 0) return 0;
    }
    return 1;
}

}  // namespace

int trial_primes_for(int bytes) {
    if (bytes <= 64) return 500;
    if (bytes <= 128) return 1000;
    if (bytes <= 256) return 2000;
    return 3000;
}

int miller_rabin(const BigInt *x, BigIntPool *pool) {
    Montgomery mont;
    int status = mont.init(x);
    if (status) return status;
    const int k = mont.limbs();
    Temp d(pool, x->used), base(pool, 1);
    LimbBuffer y(k), minusOne(k), baseMont(k);
    if (!d || !base || !y || !minusOne || !baseMont) return kNoMemory;
    // x - 1 = d * 2^s with d odd.
    status = BN_BigInt_SubWord(d, x, 1);
    int s = 0;
    while (!BN_BigInt_TestBit(d, s)) ++s;
    status |= BN_BigInt_ShiftRight(d, d, s);
    mont.minus_one(minusOne.data());
    if (status) return status;
    BaseChooser chooser;
    for (int round = rounds_for(x->used); round > 0; --round) {
        BN_BigInt_SetWord(base, kSmallPrimes[500 + chooser.next() % 2500]);
        if ((status = mont.to_mont(baseMont.data(), base))) return status;
        if ((status = mont.exp(y.data(), baseMont.data(), d))) return status;
        if (limbs_equal(y.data(), mont.one(), k) || limbs_equal(y.data(), minusOne.data(), k)) continue;
        bool passed = false;
        for (int i = 1; i < s && !passed; ++i) {
            mont.sqr(y.data(), y.data());
            if (limbs_equal(y.data(), mont.one(), k)) return 0;  // a non-trivial root of 1
            passed = limbs_equal(y.data(), minusOne.data(), k);
        }
        if (!passed) return 0;
    }
    return 1;
}

bool divisible_by_small_prime(const BigInt *x, int count) {
    if (count > kSmallPrimeCount) count = kSmallPrimeCount;
    const bool small = x->used == 1;
    for (int i = 0; i < count; ++i) {
        const uint32_t p = kSmallPrimes[i];
        if (small && x->words[0] == p) return false;  // the prime itself has no smaller factor
        if (BN_BigInt_ModWord(x, p) == 0) return true;
    }
    return false;
}

}  // namespace korvan::bn

using namespace korvan::bn;

extern "C" {

int BN_BigInt_HasSmallFactor(const BigInt *x, int count) {
    if (!valid(x)) return 0;
    if (count > kSmallPrimeCount) count = kSmallPrimeCount;
    for (int i = 0; i < count; ++i)
        if (BN_BigInt_ModWord(x, kSmallPrimes[i]) == 0) return 1;
    return 0;
}

int BN_BigInt_IsPrime(const BigInt *x, BigIntPool *pool) {
    if (!valid(x) || !pool) return kBadArgument;
    if (x->negative) return 0;
    if (x->used == 1 && x->words[0] < kLargestTablePrime * kLargestTablePrime) return is_prime_small(x->words[0]);
    if (!is_odd(x)) return 0;
    if (divisible_by_small_prime(x, 100)) return 0;
    return miller_rabin(x, pool);
}

}  // extern "C"
