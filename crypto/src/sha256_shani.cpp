// SHA-256 compression with the x86 SHA extensions, chosen at run time where the processor
// has them (sha256.cpp). Two rounds per instruction over the state split as ABEF and CDGH;
// the message schedule in four-word groups.
#include "sha_compress.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

namespace korvan::crypto {
__attribute__((target("sha,ssse3,sse4.1"))) void Sha256CompressShaNi(uint32_t h[8], const uint8_t *blocks,
                                                                     size_t count) {
    // Byte order of each 32-bit word reversed: big-endian message words.
    const __m128i reverse = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    // The state regrouped as the instructions take it. Names list the lanes from the top
    // down: abef holds a in the top lane and f in the bottom one.
    const __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(h)), 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(h + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; count; --count, blocks += 64) {
        const __m128i abefSaved = abef, cdghSaved = cdgh;
        __m128i m[4];
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            __m128i &w = m[g % 4];
            if (g < 4) {
                w = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(blocks + 16 * g)), reverse);
            } else {
                // W[t-16] + s0(W[t-15]) + W[t-7], then s1(W[t-2]) lane by lane.
                const __m128i &prev = m[(g + 3) % 4], &before = m[(g + 2) % 4];
                w = _mm_sha256msg2_epu32(
                    _mm_add_epi32(_mm_sha256msg1_epu32(w, m[(g + 1) % 4]), _mm_alignr_epi8(prev, before, 4)), prev);
            }
            // Two rounds turn (cdgh, abef) into (abef, the new abef): the names swap roles
            // after the first instruction and swap back after the second.
            __m128i wk = _mm_add_epi32(w, _mm_load_si128(reinterpret_cast<const __m128i *>(kSha256Round + 4 * g)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0E));
        }
        abef = _mm_add_epi32(abef, abefSaved);
        cdgh = _mm_add_epi32(cdgh, cdghSaved);
    }
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(h), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(h + 4), _mm_alignr_epi8(dchg, feba, 8));
}

}  // namespace korvan::crypto

#else

namespace korvan::crypto {
void Sha256CompressShaNi(uint32_t *, const uint8_t *, size_t) {}
}  // namespace korvan::crypto

#endif
