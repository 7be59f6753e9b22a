// Montgomery multiplication with the x86-64 MULX and ADCX/ADOX instructions, where the
// processor has them (UseFeature(CpuFeature::kMulxAdx)): two carry chains run side by
// side, one for the low and one for the high halves of the products.
#pragma once

#include <cstdint>

namespace korvan::bn {

// Whether MulxMontMul takes moduli of k limbs.
bool MulxMontSupports(int k);

// out = a*b/R mod n for a, b < n (k limbs each, R = 2^(64k)), n0 = -n^-1 mod 2^64; out may
// alias a or b. scratch holds 2k + 2 limbs. The time does not depend on the values.
void MulxMontMul(uint64_t *out, const uint64_t *a, const uint64_t *b, const uint64_t *n, uint64_t n0, int k,
                 uint64_t *scratch);
// out = a*a/R mod n, the same way.
void MulxMontSqr(uint64_t *out, const uint64_t *a, const uint64_t *n, uint64_t n0, int k, uint64_t *scratch);

}  // namespace korvan::bn
