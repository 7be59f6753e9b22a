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

// The operations on every 64-bit lane of a vector of kBits.
template <int kBits>
struct Lanes;

template <>
struct Lanes<128> {
    using V = __m128i;
    static __m128i Rotr(__m128i x, int n) { return _mm_or_si128(_mm_srli_epi64(x, n), _mm_slli_epi64(x, 64 - n)); }
    static __m128i Sigma0(__m128i x) {
        return _mm_xor_si128(_mm_xor_si128(Rotr(x, 1), Rotr(x, 8)), _mm_srli_epi64(x, 7));
    }
    static __m128i Sigma1(__m128i x) {
        return _mm_xor_si128(_mm_xor_si128(Rotr(x, 19), Rotr(x, 61)), _mm_srli_epi64(x, 6));
    }
    static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi64(a, b); }
    // (high:low) >> 64 in each 128-bit half: the odd word of low and the even word of high.
    static __m128i Middle(__m128i high, __m128i low) { return _mm_alignr_epi8(high, low, 8); }
    static __m128i Round(int pair) {
        return _mm_load_si128(reinterpret_cast<const __m128i *>(kSha512Round + 2 * pair));
    }
    static __m128i Load(const uint8_t *block, int pair) {
        const __m128i reverse = _mm_set_epi8(8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7);
        return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * pair)), reverse);
    }
    static void Store(uint64_t *p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i *>(p), v); }
};

template <>
struct Lanes<256> {
    using V = __m256i;
    static __m256i Rotr(__m256i x, int n) {
        return _mm256_or_si256(_mm256_srli_epi64(x, n), _mm256_slli_epi64(x, 64 - n));
    }
    static __m256i Sigma0(__m256i x) {
        return _mm256_xor_si256(_mm256_xor_si256(Rotr(x, 1), Rotr(x, 8)), _mm256_srli_epi64(x, 7));
    }
    static __m256i Sigma1(__m256i x) {
        return _mm256_xor_si256(_mm256_xor_si256(Rotr(x, 19), Rotr(x, 61)), _mm256_srli_epi64(x, 6));
    }
    static __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi64(a, b); }
    static __m256i Middle(__m256i high, __m256i low) { return _mm256_alignr_epi8(high, low, 8); }
    static __m256i Round(int pair) { return _mm256_broadcastsi128_si256(Lanes<128>::Round(pair)); }
    // The pair of the first block below the same pair of the block after it.
    static __m256i Load(const uint8_t *block, int pair) {
        return _mm256_set_m128i(Lanes<128>::Load(block + 128, pair), Lanes<128>::Load(block, pair));
    }
    static void Store(uint64_t *p, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i *>(p), v); }
};

struct Working {
    uint64_t a, b, c, d, e, f, g, h, bc;
    explicit Working(const uint64_t hv[8])
        : a(hv[0]), b(hv[1]), c(hv[2]), d(hv[3]), e(hv[4]), f(hv[5]), g(hv[6]), h(hv[7]), bc(hv[1] ^ hv[2]) {}
    void AddTo(uint64_t hv[8]) const {
        hv[0] += a;
        hv[1] += b;
        hv[2] += c;
        hv[3] += d;
        hv[4] += e;
        hv[5] += f;
        hv[6] += g;
        hv[7] += h;
    }
};

// K + W of every step goes to wk pair by pair, the blocks side by side: steps 2p and
// 2p + 1 of block k at wk[2 * kBlocks * p + 2 * k].
template <int kBits, int kBlocks>
[[gnu::always_inline]] inline void StoreSum(uint64_t *wk, int pair, typename Lanes<kBits>::V w) {
    using L = Lanes<kBits>;
    L::Store(wk + 2 * kBlocks * pair, L::Add(w, L::Round(pair)));
}

// Steps 2q and 2q + 1 after the step pairs before wk: the eight working variables take
// the standard's names in turn, a new name every step.
template <int kBlocks, int kBlock, int q>
[[gnu::always_inline]] inline void StepPair(Working &s, const uint64_t *wk) {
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
    const V s0 = L::Sigma0(L::Middle(w[(q + 1) % 8], w[q]));
    const V s1 = L::Sigma1(w[(q + 7) % 8]);
    return L::Add(L::Add(w[q], s0), L::Add(L::Middle(w[(q + 5) % 8], w[(q + 4) % 8]), s1));
}

// Sixteen steps of the first block from pair p on, each step pair beside the schedule
// eight pairs ahead.
template <int kBits, int kBlocks, int... q, class V = typename Lanes<kBits>::V>
[[gnu::always_inline]] inline void StepsAndSchedule(Working &s, V (&w)[8], uint64_t *wk, int p,
                                                    std::integer_sequence<int, q...>) {
    ((w[q] = NextPair<kBits, q>(w), StoreSum<kBits, kBlocks>(wk, p + 8 + q, w[q]),
      StepPair<kBlocks, 0, q>(s, wk + 2 * kBlocks * p)),
     ...);
}

template <int kBlocks, int kBlock, int... q>
[[gnu::always_inline]] inline void Steps(Working &s, const uint64_t *wk, int p, std::integer_sequence<int, q...>) {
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
    Working s(hv);
    for (int p = 0; p < 32; p += 8) StepsAndSchedule<kBits, kBlocks>(s, w, wk, p, eight);
    Steps<kBlocks, 0>(s, wk, 32, eight);
    s.AddTo(hv);
}

template <int kBlock>
[[gnu::always_inline]] inline void OtherBlock(uint64_t hv[8], const uint64_t *wk) {
    Working s(hv);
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
