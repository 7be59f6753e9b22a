// Prime helpers shared by prime generation, the prime test and RSA key generation.
#pragma once

#include "bigint_internal.h"

namespace korvan::bn {

// Trial primes screened for a candidate of `bytes` bytes: 500, 1,000, 2,000 or 3,000.
int trial_primes_for(int bytes);
// True when one of the first `count` table primes divides x (x itself excepted).
bool divisible_by_small_prime(const BigInt *x, int count);
// Miller-Rabin on an odd x above the table: 1 probable prime, 0 composite, negative on failure.
int miller_rabin(const BigInt *x, BigIntPool *pool);

// A random probable prime of exactly `bits` bits (bits >= 16). topTwo also sets the second
// highest bit, so the product of two such primes has exactly 2*bits bits. When e is not 0,
// only primes with gcd(p - 1, e) = 1 are accepted.
int generate_prime(BigInt *r, int bits, bool topTwo, uint32_t e, BigIntPool *pool);

}  // namespace korvan::bn
