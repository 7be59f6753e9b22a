// SHA-512 and SHA-384 (FIPS 180-2): 64-bit words, eighty rounds, 128-bit length; the
// message schedule moves to the vector unit where the processor has AVX2 (sha512_avx2.cpp).
#include "cpu_features.h"
#include "hash_members.h"
#include "hash_stream.h"
#include "sha512_rounds.h"
#include "sha_compress.h"

namespace korvan::crypto {
namespace {

#define S512_SCHEDULE(i)                                                                                          \
    (w[(i)&15] += (Rotr64(w[((i) + 14) & 15], 19) ^ Rotr64(w[((i) + 14) & 15], 61) ^ (w[((i) + 14) & 15] >> 6)) + \
                  w[((i) + 9) & 15] +                                                                             \
                  (Rotr64(w[((i) + 1) & 15], 1) ^ Rotr64(w[((i) + 1) & 15], 8) ^ (w[((i) + 1) & 15] >> 7)))
#define S512_EIGHT(i, x)                                                \
    S512_STEP(a, b, c, d, e, f, g, h, (x(i)) + kSha512Round[i])         \
    S512_STEP(h, a, b, c, d, e, f, g, (x(i + 1)) + kSha512Round[i + 1]) \
    S512_STEP(g, h, a, b, c, d, e, f, (x(i + 2)) + kSha512Round[i + 2]) \
    S512_STEP(f, g, h, a, b, c, d, e, (x(i + 3)) + kSha512Round[i + 3]) \
    S512_STEP(e, f, g, h, a, b, c, d, (x(i + 4)) + kSha512Round[i + 4]) \
    S512_STEP(d, e, f, g, h, a, b, c, (x(i + 5)) + kSha512Round[i + 5]) \
    S512_STEP(c, d, e, f, g, h, a, b, (x(i + 6)) + kSha512Round[i + 6]) \
    S512_STEP(b, c, d, e, f, g, h, a, (x(i + 7)) + kSha512Round[i + 7])
#define S512_LOAD(i) (w[i] = LoadBe64(blocks + 8 * (i)))

uint64_t GetWord(const uint32_t *pair) {
    uint64_t v;
    std::memcpy(&v, pair, 8);
    return v;
}
void SetWord(uint32_t *pair, uint64_t v) {
    std::memcpy(pair, &v, 8);
}

void Compress(uint32_t state[16], const uint8_t *blocks, size_t count) {
    uint64_t hv[8];
    for (int i = 0; i < 8; ++i) hv[i] = GetWord(state + 2 * i);
    if (UseFeature(CpuFeature::kAvx2))
        Sha512CompressAvx2(hv, blocks, count);
    else
        Sha512CompressPortable(hv, blocks, count);
    for (int i = 0; i < 8; ++i) SetWord(state + 2 * i, hv[i]);
}

void InitWith(Sha512State &s, const uint64_t (&iv)[8]) {
    s = {};
    for (int i = 0; i < 8; ++i) SetWord(s.h + 2 * i, iv[i]);
}

}  // namespace

void Sha512CompressPortable(uint64_t hv[8], const uint8_t *blocks, size_t count) {
    for (; count; --count, blocks += 128) {
        uint64_t w[16];
        Sha512Working s(hv);
        uint64_t &a = s.a, &b = s.b, &c = s.c, &d = s.d, &e = s.e, &f = s.f, &g = s.g, &h = s.h, &bc = s.bc;
        S512_EIGHT(0, S512_LOAD)
        S512_EIGHT(8, S512_LOAD)
        S512_EIGHT(16, S512_SCHEDULE)
        S512_EIGHT(24, S512_SCHEDULE)
        S512_EIGHT(32, S512_SCHEDULE)
        S512_EIGHT(40, S512_SCHEDULE)
        S512_EIGHT(48, S512_SCHEDULE)
        S512_EIGHT(56, S512_SCHEDULE)
        S512_EIGHT(64, S512_SCHEDULE)
        S512_EIGHT(72, S512_SCHEDULE)
        s.AddTo(hv);
    }
}

void Sha512Init(Sha512State &s) {
    InitWith(s, {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1, 0x510e527fade682d1,
                 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179});
}

void Sha384Init(Sha512State &s) {
    InitWith(s, {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17, 0x152fecd8f70e5939, 0x67332667ffc00b31,
                 0x8eb44a8768581511, 0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4});
}

void Sha512Update(Sha512State &s, const uint8_t *data, size_t len) {
    if (len == 0) return;
    size_t buffered = s.bytes[0] & 127;
    uint64_t low = (uint64_t(s.bytes[1]) << 32 | s.bytes[0]);
    uint64_t sum = low + len;
    if (sum < low) {  // carry into the high 64 bits
        uint64_t high = (uint64_t(s.bytes[3]) << 32 | s.bytes[2]) + 1;
        s.bytes[2] = uint32_t(high);
        s.bytes[3] = uint32_t(high >> 32);
    }
    s.bytes[0] = uint32_t(sum);
    s.bytes[1] = uint32_t(sum >> 32);
    AbsorbBlocks(s.buffer, buffered, data, len, [&](const uint8_t *blocks, size_t n) { Compress(s.h, blocks, n); });
}

void Sha512Final(Sha512State &s, uint8_t *out, size_t digestBytes) {
    uint8_t pad[256];
    size_t padLen = BuildPadding<128, 16>(pad, s.bytes[0] & 127);
    uint8_t *length = pad + padLen - 16;  // byte count times 8, across all four words
    for (int i = 0; i < 4; ++i) {
        uint32_t word = s.bytes[3 - i] << 3 | (i < 3 ? s.bytes[2 - i] >> 29 : 0);
        StoreBe32(length + 4 * i, word);
    }
    Sha512Update(s, pad, padLen);
    for (size_t i = 0; i < digestBytes / 8; ++i) StoreBe64(out + 8 * i, GetWord(s.h + 2 * i));
    SecureZero(&s, sizeof s);
}

}  // namespace korvan::crypto
