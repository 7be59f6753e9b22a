// Montgomery multiplication with the x86-64 MULX and ADCX/ADOX instructions, where the
// processor has them (UseFeature(CpuFeature::kMulxAdx)): two carry chains run side by
// side, one for the low and one for the high halves of the products.
#pragma once

#include <cstdint>

namespace korvan::bn {

// out = a*b/R mod n for a, b < n (k limbs each, R = 2^(64k)), n0 = -n^-1 mod 2^64; out may
// alias a or b. scratch holds 2k + 2 limbs. The time does not depend on the values.
using MulxMulKernel = void (*)(uint64_t *out, const uint64_t *a, const uint64_t *b, const uint64_t *n, uint64_t n0,
                               int k, uint64_t *scratch);
// out = a^(2^count)/R^(2^count - 1) mod n: `count` Montgomery squarings in a row (count >= 1),
// the same way.
using MulxSqrKernel = void (*)(uint64_t *out, const uint64_t *a, const uint64_t *n, uint64_t n0, int k, int count,
                               uint64_t *scratch);

// The kernels for moduli of k limbs, chosen once per modulus: nullptr unless k is a multiple
// of four from four up, or off x86-64.
MulxMulKernel MulxMontMulFor(int k);
MulxSqrKernel MulxMontSqrFor(int k);

}  // namespace korvan::bn
