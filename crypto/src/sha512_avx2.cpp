// SHA-512 compression with the message schedule on the vector unit beside the steps on
// the integer unit, chosen at run time where the processor has AVX2 and BMI2 (sha512.cpp).
// Two blocks at a time: each 256-bit register holds a pair of schedule words of the first
// block in its low half and the same pair of the second block in its high half; the
// schedule is worked out while the first block's steps run, and the second block's steps
// then run on their own. A last odd block takes the same path with one 128-bit register.
// The steps go round a loop sixteen at a time rather than all eighty written out: the
// code then stays within the processor's decoded-instruction cache.
//
// Everything here is compiled for AVX2 and BMI2; only internal functions and intrinsics are
// used, so no shared inline code is emitted with them.
#include "sha512_rounds.h"
#include "sha_compress.h"

#include <utility>

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2,bmi2")

namespace korvan::crypto {
namespace {

// Vectors of 64-bit lanes (GCC's vector extension, whose operators work lane by lane), and
// for each width the few operations that need the instructions themselves.
template <int kBits>
struct Lanes;

template <>
struct Lanes<128> {
    typedef uint64_t V __attribute__((vector_size(16)));
    // (high:low) >> 64 in each 128-bit half: the odd word of low and the even word of high.
    static V Middle(V high, V low) { return V(_mm_alignr_epi8(__m128i(high), __m128i(low), 8)); }
    static V Round(int pair) { return V(_mm_load_si128(reinterpret_cast<const __m128i *>(kSha512Round + 2 * pair))); }
    static V Load(const uint8_t *block, int pair) {
        const __m128i reverse = _mm_set_epi8(8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7);
        return V(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * pair)), reverse));
    }
    static void Store(uint64_t *p, V v) { _mm_store_si128(reinterpret_cast<__m128i *>(p), __m128i(v)); }
};

template <>
struct Lanes<256> {
    typedef uint64_t V __attribute__((vector_size(32)));
    static V Middle(V high, V low) { return V(_mm256_alignr_epi8(__m256i(high), __m256i(low), 8)); }
    static V Round(int pair) { return V(_mm256_broadcastsi128_si256(__m128i(Lanes<128>::Round(pair)))); }
    // The pair of the first block below the same pair of the block after it.
    static V Load(const uint8_t *block, int pair) {
        return V(
            _mm256_set_m128i(__m128i(Lanes<128>::Load(block + 128, pair)), __m128i(Lanes<128>::Load(block, pair))));
    }
    static void Store(uint64_t *p, V v) { _mm256_store_si256(reinterpret_cast<__m256i *>(p), __m256i(v)); }
};

// The message schedule's small sigmas, on every lane.
template <class V>
V Rotr(V x, int n) {
    return (x >> n) | (x << (64 - n));
}
template <class V>
V Sigma0(V x) {
    return Rotr(x, 1) ^ Rotr(x, 8) ^ (x >> 7);
}
template <class V>
V Sigma1(V x) {
    return Rotr(x, 19) ^ Rotr(x, 61) ^ (x >> 6);
}

// K + W of every step goes to wk pair by pair, the blocks side by side: steps 2p and
// 2p + 1 of block k at wk[2 * kBlocks * p + 2 * k].
template <int kBits, int kBlocks>
[[gnu::always_inline]] inline void StoreSum(uint64_t *wk, int pair, typename Lanes<kBits>::V w) {
    using L = Lanes<kBits>;
    L::Store(wk + 2 * kBlocks * pair, w + L::Round(pair));
}

// Steps 2q and 2q + 1 after the step pairs before wk: the eight working variables take
// the standard's names in turn, a new name every step.
template <int kBlocks, int kBlock, int q>
[[gnu::always_inline]] inline void StepPair(Sha512Working &s, const uint64_t *wk) {
    const uint64_t *x = wk + 2 * kBlocks * q + 2 * kBlock;
    uint64_t &a = s.a, &b = s.b, &c = s.c, &d = s.d, &e = s.e, &f = s.f, &g = s.g, &h = s.h, &bc = s.bc;
    if constexpr (q % 4 == 0) {
        S512_STEP(a, b, c, d, e, f, g, h, x[0])
        S512_STEP(h, a, b, c, d, e, f, g, x[1])
    } else if constexpr (q % 4 == 1) {
        S512_STEP(g, h, a, b, c, d, e, f, x[0])
        S512_STEP(f, g, h, a, b, c, d, e, x[1])
    } else if constexpr (q % 4 == 2) {
        S512_STEP(e, f, g, h, a, b, c, d, x[0])
        S512_STEP(d, e, f, g, h, a, b, c, x[1])
    } else {
        S512_STEP(c, d, e, f, g, h, a, b, x[0])
        S512_STEP(b, c, d, e, f, g, h, a, x[1])
    }
}

// The schedule's pair 8 + q from the eight pairs before it, held in a ring w[(pair) % 8]:
// W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16], two t at once.
template <int kBits, int q, class V = typename Lanes<kBits>::V>
[[gnu::always_inline]] inline V NextPair(const V (&w)[8]) {
    using L = Lanes<kBits>;
    return w[q] + Sigma0(L::Middle(w[(q + 1) % 8], w[q])) + L::Middle(w[(q + 5) % 8], w[(q + 4) % 8]) +
           Sigma1(w[(q + 7) % 8]);
}

// Sixteen steps of the first block from pair p on, each step pair beside the schedule
// eight pairs ahead.
template <int kBits, int kBlocks, int... q, class V = typename Lanes<kBits>::V>
[[gnu::always_inline]] inline void StepsAndSchedule(Sha512Working &s, V (&w)[8], uint64_t *wk, int p,
                                                    std::integer_sequence<int, q...>) {
    ((w[q] = NextPair<kBits, q>(w), StoreSum<kBits, kBlocks>(wk, p + 8 + q, w[q]),
      StepPair<kBlocks, 0, q>(s, wk + 2 * kBlocks * p)),
     ...);
}

template <int kBlocks, int kBlock, int... q>
[[gnu::always_inline]] inline void Steps(Sha512Working &s, const uint64_t *wk, int p,
                                         std::integer_sequence<int, q...>) {
    (StepPair<kBlocks, kBlock, q>(s, wk + 2 * kBlocks * p), ...);
}

// The first block (and the schedule of all kBlocks blocks, for kBlock 1 to run from wk).
template <int kBits, int kBlocks>
[[gnu::always_inline]] inline void FirstBlock(uint64_t hv[8], uint64_t *wk, const uint8_t *blocks) {
    using L = Lanes<kBits>;
    const auto eight = std::make_integer_sequence<int, 8>();
    typename L::V w[8];
#pragma GCC unroll 8
    for (int q = 0; q < 8; ++q) {
        w[q] = L::Load(blocks, q);
        StoreSum<kBits, kBlocks>(wk, q, w[q]);
    }
    Sha512Working s(hv);
    for (int p = 0; p < 32; p += 8) StepsAndSchedule<kBits, kBlocks>(s, w, wk, p, eight);
    Steps<kBlocks, 0>(s, wk, 32, eight);
    s.AddTo(hv);
}

template <int kBlock>
[[gnu::always_inline]] inline void OtherBlock(uint64_t hv[8], const uint64_t *wk) {
    Sha512Working s(hv);
    for (int p = 0; p < 40; p += 8) Steps<2, kBlock>(s, wk, p, std::make_integer_sequence<int, 8>());
    s.AddTo(hv);
}

}  // namespace

void Sha512CompressAvx2(uint64_t hv[8], const uint8_t *blocks, size_t count) {
    for (; count >= 2; count -= 2, blocks += 256) {
        alignas(32) uint64_t wk[160];
        FirstBlock<256, 2>(hv, wk, blocks);
        OtherBlock<1>(hv, wk);
    }
    if (count) {
        alignas(32) uint64_t wk[80];
        FirstBlock<128, 1>(hv, wk, blocks);
    }
}

}  // namespace korvan::crypto

#pragma GCC pop_options

#else

namespace korvan::crypto {
void Sha512CompressAvx2(uint64_t *, const uint8_t *, size_t) {}
}  // namespace korvan::crypto

#endif
