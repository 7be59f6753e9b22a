// Random primes (sieved candidates, then Miller-Rabin) and strong primes.
#include "prime_internal.h"
#include "prime_table.h"

#include <vector>

namespace korvan::bn {
namespace {

constexpr uint32_t kMaxStep = 1u << 24;  // candidates tried from one draw before drawing again

uint32_t gcd32(uint32_t a, uint32_t b) {
    while (b) {
        uint32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Draws a random odd number of exactly `bits` bits.
int draw_odd(BigInt *r, int bits, bool topTwo) {
    int status = BN_BigInt_Random(r, (bits + 7) / 8);
    if (status) return status;
    status = BN_BigInt_Truncate(r, bits);
    status |= BN_BigInt_SetBit(r, bits - 1);
    if (topTwo) status |= BN_BigInt_SetBit(r, bits - 2);
    status |= BN_BigInt_SetBit(r, 0);
    return status;
}

}  // namespace

int generate_prime(BigInt *r, int bits, bool topTwo, uint32_t e, BigIntPool *pool) {
    if (!valid(r) || bits < 16 || !pool) return kBadArgument;
    const int trial = trial_primes_for((bits + 7) / 8);
    std::vector<uint32_t> residues(static_cast<std::size_t>(trial));
    Temp base(pool, bits / 32 + 2), candidate(pool, bits / 32 + 2);
    if (!base || !candidate) return kNoMemory;
    for (;;) {
        int status = draw_odd(base, bits, topTwo);
        if (status) return status;
        for (int i = 0; i < trial; ++i)
            residues[static_cast<std::size_t>(i)] = BN_BigInt_ModWord(base, kSmallPrimes[i]);
        // Step through base + 2, base + 4, ... with the residues instead of dividing again.
        for (uint32_t delta = 2; delta < kMaxStep; delta += 2) {
            bool divisible = false;
            for (int i = 1; i < trial && !divisible; ++i)  // index 0 is 2: every candidate is odd
                divisible = (residues[static_cast<std::size_t>(i)] + delta) % kSmallPrimes[i] == 0;
            if (divisible) continue;
            if ((status = BN_BigInt_AddWord(candidate, base, delta))) return status;
            if (BN_BigInt_BitLength(candidate) != bits) break;
            if (e) {
                const uint32_t residue = BN_BigInt_ModWord(candidate, e);
                if (gcd32(residue == 0 ? e - 1 : residue - 1, e) != 1) continue;
            }
            int prime = miller_rabin(candidate, pool);
            if (prime < 0) return prime;
            if (prime == 1) return BN_BigInt_Copy(r, candidate);
        }
    }
}

}  // namespace korvan::bn

using namespace korvan::bn;

extern "C" {

int BN_BigInt_RandomPrime(BigInt *r, int bytes, BigIntPool *pool) {
    if (!valid(r) || bytes < 2 || !pool) return kBadArgument;
    return generate_prime(r, 8 * bytes, false, 0, pool);
}

int BN_BigInt_StrongPrime(BigInt *r, int bytes, BigIntPool *pool) {
    if (!pool) return kNoMemory;
    const int sBytes = (bytes + 1) / 2, tBytes = bytes - sBytes - 4;
    if (!valid(r) || tBytes < 2) return kBadArgument;
    const int words = bytes / 4 + 4;
    Temp S(pool, words), T(pool, words), R(pool, words), step(pool, 2 * words), e(pool, words), p0(pool, 2 * words),
        t(pool, 2 * words), p(pool, 2 * words);
    if (!S || !T || !R || !step || !e || !p0 || !t || !p) return kNoMemory;
    int status = BN_BigInt_RandomPrime(S, sBytes, pool);
    status |= BN_BigInt_RandomPrime(T, tBytes, pool);
    if (status) return status;
    // R = T*2^15 + 1 + 2Tj, the first that is prime.
    status = BN_BigInt_ShiftLeft(R, T, 15) | BN_BigInt_AddWord(R, R, 1) | BN_BigInt_ShiftLeft(step, T, 1);
    for (int prime = 0; !status && prime != 1;) {
        status |= BN_BigInt_Add(R, R, step);
        if (status || divisible_by_small_prime(R, 500)) continue;
        prime = miller_rabin(R, pool);
        if (prime < 0) return prime;
    }
    // p0 = 2*(S^(R-2) mod R)*S - 1: p0 = 1 mod R and p0 = -1 mod S.
    status |= BN_BigInt_SubWord(e, R, 2);
    status |= BN_BigInt_ModExp(t, S, e, R, pool);
    status |= BN_BigInt_Mul(p0, t, S);
    status |= BN_BigInt_ShiftLeft(p0, p0, 1);
    status |= BN_BigInt_SubWord(p0, p0, 1);
    // Step 2RS from p0 + R*S*2^k, where k puts the offset's top bit at 8*bytes - 1.
    status |= BN_BigInt_Mul(step, R, S);
    status |= BN_BigInt_ShiftLeft(t, step, 14);
    int shift = 8 * bytes - BN_BigInt_BitLength(t);
    if (shift > 0) status |= BN_BigInt_ShiftLeft(t, t, shift);
    status |= BN_BigInt_Add(p, p0, t);
    status |= BN_BigInt_ShiftLeft(step, step, 1);
    for (int prime = 0; !status && prime != 1;) {
        status |= BN_BigInt_Add(p, p, step);
        if (status || divisible_by_small_prime(p, 500)) continue;
        prime = miller_rabin(p, pool);
        if (prime < 0) return prime;
    }
    return status | BN_BigInt_Copy(r, p);
}

}  // extern "C"
