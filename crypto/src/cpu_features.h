// The processor extensions that the library's fast paths use, checked once. Setting
// KORVAN_CRYPTO_PORTABLE in the environment (to anything but "0") keeps every fast path
// off, so the portable code runs, and is tested, on any processor.
#pragma once

namespace korvan::crypto {

enum class CpuFeature {
    kAes,      // AES instructions with SSSE3 and SSE4.1
    kSha,      // SHA-1 and SHA-256 instructions with SSSE3 and SSE4.1
    kAvx2,     // AVX2 with BMI2's rotations (the operating system keeps the wide registers)
    kMulxAdx,  // MULX and the two add-with-carry chains (BMI2 and ADX)
};

// Whether this processor has the feature.
bool ProcessorHas(CpuFeature feature);
// Whether the fast paths use it: the processor has it and the portable code is not forced.
bool UseFeature(CpuFeature feature);

}  // namespace korvan::crypto
