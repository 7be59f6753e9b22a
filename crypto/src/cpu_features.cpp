// Processor feature checks, once per process.
#include "cpu_features.h"

#include <cstdlib>
#include <cstring>

namespace korvan::crypto {
namespace {

struct Features {
    bool aes = false, sha = false, avx2 = false, mulxAdx = false;
    bool portable = false;
};

Features Detect() {
    Features f;
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();
    const bool vector = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
    f.aes = vector && __builtin_cpu_supports("aes");
    f.sha = vector && __builtin_cpu_supports("sha");
    const bool bmi2 = __builtin_cpu_supports("bmi2");
    f.avx2 = bmi2 && __builtin_cpu_supports("avx2");
    f.mulxAdx = bmi2 && __builtin_cpu_supports("adx");
#endif
    const char *forced = std::getenv("KORVAN_CRYPTO_PORTABLE");
    f.portable = forced && *forced && std::strcmp(forced, "0") != 0;
    return f;
}

const Features &Get() {
    static const Features features = Detect();
    return features;
}

}  // namespace

bool ProcessorHas(CpuFeature feature) {
    const Features &f = Get();
    switch (feature) {
    case CpuFeature::kAes:
        return f.aes;
    case CpuFeature::kSha:
        return f.sha;
    case CpuFeature::kAvx2:
        return f.avx2;
    case CpuFeature::kMulxAdx:
        return f.mulxAdx;
    }
    return false;
}

bool UseFeature(CpuFeature feature) {
    return !Get().portable && ProcessorHas(feature);
}

}  // namespace korvan::crypto
