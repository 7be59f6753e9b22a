// SHA-1 (FIPS 180-2): big-endian words, eighty steps over a sixteen-word rolling schedule.
#include "hash_members.h"
#include "hash_stream.h"
#include "cpu_features.h"
#include "sha_compress.h"

namespace korvan::crypto {
namespace {

#define SHA1_W(i) (w[(i)&15] = Rotl(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i)&15], 1))
#define SHA1_CH(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_PAR(b, c, d) ((b) ^ (c) ^ (d))
#define SHA1_MAJ(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
#define SHA1_STEP(f, k, a, b, c, d, e, x)     \
    e += Rotl(a, 5) + f(b, c, d) + (k) + (x); \
    b = Rotl(b, 30);
#define SHA1_FIVE(f, k, i, x)                \
    SHA1_STEP(f, k, a, b, c, d, e, x(i))     \
    SHA1_STEP(f, k, e, a, b, c, d, x(i + 1)) \
    SHA1_STEP(f, k, d, e, a, b, c, x(i + 2)) \
    SHA1_STEP(f, k, c, d, e, a, b, x(i + 3)) \
    SHA1_STEP(f, k, b, c, d, e, a, x(i + 4))
#define SHA1_LOAD(i) (w[i] = LoadBe32(blocks + 4 * (i)))

}  // namespace

void Sha1Compress(uint32_t h[5], const uint8_t *blocks, size_t count) {
    if (UseFeature(CpuFeature::kSha)) return Sha1CompressShaNi(h, blocks, count);
    Sha1CompressPortable(h, blocks, count);
}

void Sha1CompressPortable(uint32_t h[5], const uint8_t *blocks, size_t count) {
    uint32_t h0 = h[0], h1 = h[1], h2 = h[2], h3 = h[3], h4 = h[4];
    for (; count; --count, blocks += 64) {
        uint32_t w[16];
        uint32_t a = h0, b = h1, c = h2, d = h3, e = h4;
        SHA1_FIVE(SHA1_CH, 0x5a827999, 0, SHA1_LOAD)
        SHA1_FIVE(SHA1_CH, 0x5a827999, 5, SHA1_LOAD)
        SHA1_FIVE(SHA1_CH, 0x5a827999, 10, SHA1_LOAD)
        SHA1_STEP(SHA1_CH, 0x5a827999, a, b, c, d, e, SHA1_LOAD(15))
        SHA1_STEP(SHA1_CH, 0x5a827999, e, a, b, c, d, SHA1_W(16))
        SHA1_STEP(SHA1_CH, 0x5a827999, d, e, a, b, c, SHA1_W(17))
        SHA1_STEP(SHA1_CH, 0x5a827999, c, d, e, a, b, SHA1_W(18))
        SHA1_STEP(SHA1_CH, 0x5a827999, b, c, d, e, a, SHA1_W(19))
        SHA1_FIVE(SHA1_PAR, 0x6ed9eba1, 20, SHA1_W)
        SHA1_FIVE(SHA1_PAR, 0x6ed9eba1, 25, SHA1_W)
        SHA1_FIVE(SHA1_PAR, 0x6ed9eba1, 30, SHA1_W)
        SHA1_FIVE(SHA1_PAR, 0x6ed9eba1, 35, SHA1_W)
        SHA1_FIVE(SHA1_MAJ, 0x8f1bbcdc, 40, SHA1_W)
        SHA1_FIVE(SHA1_MAJ, 0x8f1bbcdc, 45, SHA1_W)
        SHA1_FIVE(SHA1_MAJ, 0x8f1bbcdc, 50, SHA1_W)
        SHA1_FIVE(SHA1_MAJ, 0x8f1bbcdc, 55, SHA1_W)
        SHA1_FIVE(SHA1_PAR, 0xca62c1d6, 60, SHA1_W)
        SHA1_FIVE(SHA1_PAR, 0xca62c1d6, 65, SHA1_W)
        SHA1_FIVE(SHA1_PAR, 0xca62c1d6, 70, SHA1_W)
        SHA1_FIVE(SHA1_PAR, 0xca62c1d6, 75, SHA1_W)
        h0 += a;
        h1 += b;
        h2 += c;
        h3 += d;
        h4 += e;
    }
    h[0] = h0;
    h[1] = h1;
    h[2] = h2;
    h[3] = h3;
    h[4] = h4;
}

using Sha1Stream = BitCountedHash<Sha1State, true, Sha1Compress>;

void Sha1Init(Sha1State &s) {
    InitChaining(s);
}
void Sha1Update(Sha1State &s, const uint8_t *data, size_t len) {
    Sha1Stream::Update(s, data, len);
}
void Sha1Final(Sha1State &s, uint8_t *out) {
    Sha1Stream::Final(s, out);
}

}  // namespace korvan::crypto
