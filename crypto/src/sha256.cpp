// SHA-256 and SHA-224 (FIPS 180-2): one compression function, two initial values; the
// processor's SHA extensions compress where it has them (sha256_shani.cpp).
#include "cpu_features.h"
#include "hash_members.h"
#include "hash_stream.h"
#include "sha_compress.h"

namespace korvan::crypto {
namespace {

#define S256_SCHEDULE(i)                                                                                       \
    (w[(i)&15] += (Rotr(w[((i) + 14) & 15], 17) ^ Rotr(w[((i) + 14) & 15], 19) ^ (w[((i) + 14) & 15] >> 10)) + \
                  w[((i) + 9) & 15] +                                                                          \
                  (Rotr(w[((i) + 1) & 15], 7) ^ Rotr(w[((i) + 1) & 15], 18) ^ (w[((i) + 1) & 15] >> 3)))
#define S256_STEP(a, b, c, d, e, f, g, h, x, k)                                                       \
    {                                                                                                 \
        uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + (g ^ (e & (f ^ g))) + (k) + (x); \
        uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) | (c & (a | b)));           \
        d += t1;                                                                                      \
        h = t1 + t2;                                                                                  \
    }
#define S256_EIGHT(i, x)                                             \
    S256_STEP(a, b, c, d, e, f, g, h, x(i), kSha256Round[i])         \
    S256_STEP(h, a, b, c, d, e, f, g, x(i + 1), kSha256Round[i + 1]) \
    S256_STEP(g, h, a, b, c, d, e, f, x(i + 2), kSha256Round[i + 2]) \
    S256_STEP(f, g, h, a, b, c, d, e, x(i + 3), kSha256Round[i + 3]) \
    S256_STEP(e, f, g, h, a, b, c, d, x(i + 4), kSha256Round[i + 4]) \
    S256_STEP(d, e, f, g, h, a, b, c, x(i + 5), kSha256Round[i + 5]) \
    S256_STEP(c, d, e, f, g, h, a, b, x(i + 6), kSha256Round[i + 6]) \
    S256_STEP(b, c, d, e, f, g, h, a, x(i + 7), kSha256Round[i + 7])
#define S256_LOAD(i) (w[i] = LoadBe32(blocks + 4 * (i)))

void Compress(uint32_t hv[8], const uint8_t *blocks, size_t count) {
    if (UseFeature(CpuFeature::kSha)) return Sha256CompressShaNi(hv, blocks, count);
    Sha256CompressPortable(hv, blocks, count);
}

void InitWith(Sha256State &s, const uint32_t (&iv)[8]) {
    s = {};
    for (int i = 0; i < 8; ++i) s.h[i] = iv[i];
}

}  // namespace

void Sha256CompressPortable(uint32_t hv[8], const uint8_t *blocks, size_t count) {
    for (; count; --count, blocks += 64) {
        uint32_t w[16];
        uint32_t a = hv[0], b = hv[1], c = hv[2], d = hv[3], e = hv[4], f = hv[5], g = hv[6], h = hv[7];
        S256_EIGHT(0, S256_LOAD)
        S256_EIGHT(8, S256_LOAD)
        S256_EIGHT(16, S256_SCHEDULE)
        S256_EIGHT(24, S256_SCHEDULE)
        S256_EIGHT(32, S256_SCHEDULE)
        S256_EIGHT(40, S256_SCHEDULE)
        S256_EIGHT(48, S256_SCHEDULE)
        S256_EIGHT(56, S256_SCHEDULE)
        hv[0] += a;
        hv[1] += b;
        hv[2] += c;
        hv[3] += d;
        hv[4] += e;
        hv[5] += f;
        hv[6] += g;
        hv[7] += h;
    }
}

void Sha256Init(Sha256State &s) {
    InitWith(s, {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19});
}

void Sha224Init(Sha256State &s) {
    InitWith(s, {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939, 0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4});
}

void Sha256Update(Sha256State &s, const uint8_t *data, size_t len) {
    if (len == 0) return;
    size_t buffered = s.bytes[0] & 63;
    uint64_t total = (uint64_t(s.bytes[1]) << 32 | s.bytes[0]) + len;
    s.bytes[0] = uint32_t(total);
    s.bytes[1] = uint32_t(total >> 32);
    AbsorbBlocks(s.buffer, buffered, data, len, [&](const uint8_t *blocks, size_t n) { Compress(s.h, blocks, n); });
}

void Sha256Final(Sha256State &s, uint8_t *out, size_t digestBytes) {
    uint8_t pad[128];
    size_t padLen = BuildPadding<64, 8>(pad, s.bytes[0] & 63);
    StoreBe32(pad + padLen - 8, s.bytes[1] << 3 | s.bytes[0] >> 29);
    StoreBe32(pad + padLen - 4, s.bytes[0] << 3);
    Sha256Update(s, pad, padLen);
    for (size_t i = 0; i < digestBytes / 4; ++i) StoreBe32(out + 4 * i, s.h[i]);
    SecureZero(&s, sizeof s);
}

}  // namespace korvan::crypto
