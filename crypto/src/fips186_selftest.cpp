// The FIPS 140 statistical tests (monobit, poker, runs, long run) over 20,000 bits.
#include "bigint_internal.h"

namespace korvan::bn {
namespace {

constexpr int kSampleBytes = 2500;
constexpr int kSampleBits = 8 * kSampleBytes;
constexpr int kNibbles = 2 * kSampleBytes;
constexpr int kLongRun = 26;

// FIPS 140-1's monobit interval; FIPS 140-2's poker and runs intervals (exclusive bounds).
constexpr int kMonobitLow = 9654, kMonobitHigh = 10346;
constexpr double kPokerLow = 2.16, kPokerHigh = 46.17;
struct RunBounds {
    int low, high;
};
constexpr RunBounds kRunBounds[6] = {{2315, 2685}, {1114, 1386}, {527, 723}, {240, 384}, {103, 209}, {103, 209}};

inline int bit_at(const uint8_t *data, int i) {
    return (data[i / 8] >> (i % 8)) & 1;
}

bool monobit_passes(const uint8_t *data) {
    int ones = 0;
    for (int i = 0; i < kSampleBytes; ++i) ones += __builtin_popcount(data[i]);
    return ones > kMonobitLow && ones < kMonobitHigh;
}

bool poker_passes(const uint8_t *data) {
    long counts[16] = {};
    for (int i = 0; i < kSampleBytes; ++i) {
        ++counts[data[i] & 15];
        ++counts[data[i] >> 4];
    }
    long sumSquares = 0;
    for (long c : counts) sumSquares += c * c;
    const double x = 16.0 / kNibbles * static_cast<double>(sumSquares) - kNibbles;
    return x > kPokerLow && x < kPokerHigh;
}

bool runs_pass(const uint8_t *data) {
    int runs[2][6] = {};
    bool longRun = false;
    int length = 1;
    for (int i = 1; i <= kSampleBits; ++i) {
        if (i < kSampleBits && bit_at(data, i) == bit_at(data, i - 1)) {
            ++length;
            continue;
        }
        // The run ending at bit i - 1 (the last one included).
        ++runs[bit_at(data, i - 1)][length >= 6 ? 5 : length - 1];
        if (length >= kLongRun) longRun = true;
        length = 1;
    }
    bool pass = !longRun;
    for (const auto &perBit : runs)
        for (int k = 0; k < 6; ++k) pass &= perBit[k] > kRunBounds[k].low && perBit[k] < kRunBounds[k].high;
    return pass;
}

}  // namespace
}  // namespace korvan::bn

using namespace korvan::bn;

extern "C" int BN_Random_SelfTest(const uint8_t *data, int len) {
    if (!data || len < kSampleBytes) return -1;
    // All three run, so each sample is judged on every test.
    const bool monobit = monobit_passes(data);
    const bool poker = poker_passes(data);
    const bool runs = runs_pass(data);
    return monobit && poker && runs ? 0 : -1;
}
