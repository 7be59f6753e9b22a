// Montgomery squaring by columns (product scanning) for moduli of sixteen 64-bit limbs, the
// primes of RSA-2048, whose exponentiations are four fifths squarings.
#pragma once

#include <cstdint>

namespace korvan::bn {

// out = a*a/R mod n for a < n (16 limbs each, R = 2^1024), n0 = -n^-1 mod 2^64; out may
// alias a. The time does not depend on the values.
void ColumnMontSqr16(uint64_t *out, const uint64_t *a, const uint64_t *n, uint64_t n0);

}  // namespace korvan::bn
