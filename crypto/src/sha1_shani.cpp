// SHA-1 compression with the x86 SHA extensions, chosen at run time where the processor
// has them (sha1.cpp). Four rounds per instruction; the message schedule in four-word groups.
#include "sha_compress.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

namespace korvan::crypto {

__attribute__((target("sha,sse4.1"))) void Sha1CompressShaNi(uint32_t h[5], const uint8_t *blocks, size_t count) {
    // Reverses all sixteen bytes: big-endian words, with word 0 in the top lane.
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(h)), 0x1B);
    __m128i e0 = _mm_set_epi32(int(h[4]), 0, 0, 0);
    for (; count; --count, blocks += 64) {
        const __m128i abcdSaved = abcd, eSaved = e0;
        __m128i m[4], e1;
        for (int g = 0; g < 4; ++g)
            m[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(blocks + 16 * g)), reverse);
#define SHA1_GROUP(g, f, eIn, eOut)                                                                               \
    if ((g) >= 4)                                                                                                 \
        m[(g) % 4] = _mm_sha1msg2_epu32(                                                                          \
            _mm_xor_si128(_mm_sha1msg1_epu32(m[(g) % 4], m[((g) + 1) % 4]), m[((g) + 2) % 4]), m[((g) + 3) % 4]); \
    eIn = (g) == 0 ? _mm_add_epi32(eIn, m[0]) : _mm_sha1nexte_epu32(eIn, m[(g) % 4]);                             \
    eOut = abcd;                                                                                                  \
    abcd = _mm_sha1rnds4_epu32(abcd, eIn, f);
        SHA1_GROUP(0, 0, e0, e1)
        SHA1_GROUP(1, 0, e1, e0)
        SHA1_GROUP(2, 0, e0, e1)
        SHA1_GROUP(3, 0, e1, e0)
        SHA1_GROUP(4, 0, e0, e1)
        SHA1_GROUP(5, 1, e1, e0)
        SHA1_GROUP(6, 1, e0, e1)
        SHA1_GROUP(7, 1, e1, e0)
        SHA1_GROUP(8, 1, e0, e1)
        SHA1_GROUP(9, 1, e1, e0)
        SHA1_GROUP(10, 2, e0, e1)
        SHA1_GROUP(11, 2, e1, e0)
        SHA1_GROUP(12, 2, e0, e1)
        SHA1_GROUP(13, 2, e1, e0)
        SHA1_GROUP(14, 2, e0, e1)
        SHA1_GROUP(15, 3, e1, e0)
        SHA1_GROUP(16, 3, e0, e1)
        SHA1_GROUP(17, 3, e1, e0)
        SHA1_GROUP(18, 3, e0, e1)
        SHA1_GROUP(19, 3, e1, e0)
#undef SHA1_GROUP
        e0 = _mm_sha1nexte_epu32(e0, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(h), _mm_shuffle_epi32(abcd, 0x1B));
    h[4] = uint32_t(_mm_extract_epi32(e0, 3));
}

}  // namespace korvan::crypto

#else

namespace korvan::crypto {
void Sha1CompressShaNi(uint32_t *, const uint8_t *, size_t) {}
}  // namespace korvan::crypto

#endif
