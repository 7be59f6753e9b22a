// HAS-160 (TTAS.KO-12.0011): four rounds of twenty steps over sixteen little-endian
// message words and four extra words derived anew for each round.
#include "hash_members.h"
#include "hash_stream.h"

namespace korvan::crypto {
namespace {

// Word order of each round; 16 to 19 are the round's derived words.
constexpr uint8_t kOrder[4][20] = {
    {18, 0, 1, 2, 3, 19, 4, 5, 6, 7, 16, 8, 9, 10, 11, 17, 12, 13, 14, 15},
    {18, 3, 6, 9, 12, 19, 15, 2, 5, 8, 16, 11, 14, 1, 4, 17, 7, 10, 13, 0},
    {18, 12, 5, 14, 7, 19, 0, 9, 2, 11, 16, 4, 13, 6, 15, 17, 8, 1, 10, 3},
    {18, 7, 2, 13, 8, 19, 3, 14, 9, 4, 16, 15, 10, 5, 0, 17, 11, 6, 1, 12},
};
// The four message words XORed into derived word 16 + k of each round.
constexpr uint8_t kDerived[4][4][4] = {
    {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}},
    {{3, 6, 9, 12}, {15, 2, 5, 8}, {11, 14, 1, 4}, {7, 10, 13, 0}},
    {{12, 5, 14, 7}, {0, 9, 2, 11}, {4, 13, 6, 15}, {8, 1, 10, 3}},
    {{7, 2, 13, 8}, {3, 14, 9, 4}, {15, 10, 5, 0}, {11, 6, 1, 12}},
};
constexpr uint8_t kShiftA[20] = {5, 11, 7, 15, 6, 13, 8, 14, 7, 12, 9, 11, 8, 15, 6, 12, 9, 14, 5, 13};
constexpr uint8_t kShiftB[4] = {10, 17, 25, 30};
constexpr uint32_t kConst[4] = {0x00000000, 0x5a827999, 0x6ed9eba1, 0x8f1bbcdc};

constexpr uint32_t Boolean(int round, uint32_t x, uint32_t y, uint32_t z) {
    switch (round) {
    case 0:
        return (x & y) | (~x & z);
    case 2:
        return y ^ (x | ~z);
    default:
        return x ^ y ^ z;
    }
}

void Compress(uint32_t h[5], const uint8_t *blocks, size_t count) {
    for (; count; --count, blocks += 64) {
        uint32_t x[20];
        for (int i = 0; i < 16; ++i) x[i] = LoadLe32(blocks + 4 * i);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
#pragma GCC unroll 4
        for (int round = 0; round < 4; ++round) {
            for (int k = 0; k < 4; ++k) {
                const uint8_t *m = kDerived[round][k];
                x[16 + k] = x[m[0]] ^ x[m[1]] ^ x[m[2]] ^ x[m[3]];
            }
#pragma GCC unroll 20
            for (int j = 0; j < 20; ++j) {
                uint32_t t = Rotl(a, kShiftA[j]) + Boolean(round, b, c, d) + e + x[kOrder[round][j]] + kConst[round];
                e = d, d = c, c = Rotl(b, kShiftB[round]), b = a, a = t;
            }
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
}

}  // namespace

using Has160Stream = BitCountedHash<Digest160State, false, Compress>;

void Has160Init(Digest160State &s) {
    InitChaining(s);
}
void Has160Update(Digest160State &s, const uint8_t *data, size_t len) {
    Has160Stream::Update(s, data, len);
}
void Has160Final(Digest160State &s, uint8_t *out) {
    Has160Stream::Final(s, out);
}

}  // namespace korvan::crypto
