// SHA-512 and SHA-384 (FIPS 180-2): 64-bit words, eighty rounds, 128-bit length.
#include "hash_members.h"
#include "hash_stream.h"

namespace korvan::crypto {
namespace {

constexpr uint64_t kRound[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817,
};

#define S512_SCHEDULE(i)                                                                                          \
    (w[(i)&15] += (Rotr64(w[((i) + 14) & 15], 19) ^ Rotr64(w[((i) + 14) & 15], 61) ^ (w[((i) + 14) & 15] >> 6)) + \
                  w[((i) + 9) & 15] +                                                                             \
                  (Rotr64(w[((i) + 1) & 15], 1) ^ Rotr64(w[((i) + 1) & 15], 8) ^ (w[((i) + 1) & 15] >> 7)))
#define S512_STEP(a, b, c, d, e, f, g, h, x, k)                                                              \
    {                                                                                                        \
        uint64_t t1 = h + (Rotr64(e, 14) ^ Rotr64(e, 18) ^ Rotr64(e, 41)) + (g ^ (e & (f ^ g))) + (k) + (x); \
        uint64_t t2 = (Rotr64(a, 28) ^ Rotr64(a, 34) ^ Rotr64(a, 39)) + ((a & b) | (c & (a | b)));           \
        d += t1;                                                                                             \
        h = t1 + t2;                                                                                         \
    }
#define S512_EIGHT(i, x)                                       \
    S512_STEP(a, b, c, d, e, f, g, h, x(i), kRound[i])         \
    S512_STEP(h, a, b, c, d, e, f, g, x(i + 1), kRound[i + 1]) \
    S512_STEP(g, h, a, b, c, d, e, f, x(i + 2), kRound[i + 2]) \
    S512_STEP(f, g, h, a, b, c, d, e, x(i + 3), kRound[i + 3]) \
    S512_STEP(e, f, g, h, a, b, c, d, x(i + 4), kRound[i + 4]) \
    S512_STEP(d, e, f, g, h, a, b, c, x(i + 5), kRound[i + 5]) \
    S512_STEP(c, d, e, f, g, h, a, b, x(i + 6), kRound[i + 6]) \
    S512_STEP(b, c, d, e, f, g, h, a, x(i + 7), kRound[i + 7])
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
    for (; count; --count, blocks += 128) {
        uint64_t w[16];
        uint64_t a = hv[0], b = hv[1], c = hv[2], d = hv[3], e = hv[4], f = hv[5], g = hv[6], h = hv[7];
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
        hv[0] += a;
        hv[1] += b;
        hv[2] += c;
        hv[3] += d;
        hv[4] += e;
        hv[5] += f;
        hv[6] += g;
        hv[7] += h;
    }
    for (int i = 0; i < 8; ++i) SetWord(state + 2 * i, hv[i]);
}

void InitWith(Sha512State &s, const uint64_t (&iv)[8]) {
    s = {};
    for (int i = 0; i < 8; ++i) SetWord(s.h + 2 * i, iv[i]);
}

}  // namespace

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
