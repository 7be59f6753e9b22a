// SKIPJACK (as the NSA published it in 1998): 64-bit blocks as four big-endian 16-bit
// words, 32 rounds of stepping rules A and B over the keyed permutation G, 80-bit keys.
#include "block_cipher.h"

#include "KorvanCrypto.h"
#include "bytes.h"

namespace korvan::crypto {
namespace {

constexpr size_t kKeyBytes = 10;

// The F-table the NSA published with the algorithm.
constexpr uint8_t kFTable[256] = {
    0xa3, 0xd7, 0x09, 0x83, 0xf8, 0x48, 0xf6, 0xf4, 0xb3, 0x21, 0x15, 0x78, 0x99, 0xb1, 0xaf, 0xf9, 0xe7, 0x2d, 0x4d,
    0x8a, 0xce, 0x4c, 0xca, 0x2e, 0x52, 0x95, 0xd9, 0x1e, 0x4e, 0x38, 0x44, 0x28, 0x0a, 0xdf, 0x02, 0xa0, 0x17, 0xf1,
    0x60, 0x68, 0x12, 0xb7, 0x7a, 0xc3, 0xe9, 0xfa, 0x3d, 0x53, 0x96, 0x84, 0x6b, 0xba, 0xf2, 0x63, 0x9a, 0x19, 0x7c,
    0xae, 0xe5, 0xf5, 0xf7, 0x16, 0x6a, 0xa2, 0x39, 0xb6, 0x7b, 0x0f, 0xc1, 0x93, 0x81, 0x1b, 0xee, 0xb4, 0x1a, 0xea,
    0xd0, 0x91, 0x2f, 0xb8, 0x55, 0xb9, 0xda, 0x85, 0x3f, 0x41, 0xbf, 0xe0, 0x5a, 0x58, 0x80, 0x5f, 0x66, 0x0b, 0xd8,
    0x90, 0x35, 0xd5, 0xc0, 0xa7, 0x33, 0x06, 0x65, 0x69, 0x45, 0x00, 0x94, 0x56, 0x6d, 0x98, 0x9b, 0x76, 0x97, 0xfc,
    0xb2, 0xc2, 0xb0, 0xfe, 0xdb, 0x20, 0xe1, 0xeb, 0xd6, 0xe4, 0xdd, 0x47, 0x4a, 0x1d, 0x42, 0xed, 0x9e, 0x6e, 0x49,
    0x3c, 0xcd, 0x43, 0x27, 0xd2, 0x07, 0xd4, 0xde, 0xc7, 0x67, 0x18, 0x89, 0xcb, 0x30, 0x1f, 0x8d, 0xc6, 0x8f, 0xaa,
    0xc8, 0x74, 0xdc, 0xc9, 0x5d, 0x5c, 0x31, 0xa4, 0x70, 0x88, 0x61, 0x2c, 0x9f, 0x0d, 0x2b, 0x87, 0x50, 0x82, 0x54,
    0x64, 0x26, 0x7d, 0x03, 0x40, 0x34, 0x4b, 0x1c, 0x73, 0xd1, 0xc4, 0xfd, 0x3b, 0xcc, 0xfb, 0x7f, 0xab, 0xe6, 0x3e,
    0x5b, 0xa5, 0xad, 0x04, 0x23, 0x9c, 0x14, 0x51, 0x22, 0xf0, 0x29, 0x79, 0x71, 0x7e, 0xff, 0x8c, 0x0e, 0xe2, 0x0c,
    0xef, 0xbc, 0x72, 0x75, 0x6f, 0x37, 0xa1, 0xec, 0xd3, 0x8e, 0x62, 0x8b, 0x86, 0x10, 0xe8, 0x08, 0x77, 0x11, 0xbe,
    0x92, 0x4f, 0x24, 0xc5, 0x32, 0x36, 0x9d, 0xcf, 0xf3, 0xa6, 0xbb, 0xac, 0x5e, 0x6c, 0xa9, 0x13, 0x57, 0x25, 0xb5,
    0xe3, 0xbd, 0xa8, 0x3a, 0x01, 0x05, 0x59, 0x2a, 0x46,
};

// Ten tables, one per key byte: entry j of table i is F(j XOR key byte i), so each byte
// step of G is a single lookup.
using KeyedTables = uint8_t[kKeyBytes][256];
static_assert(sizeof(KeyedTables) <= kScheduleWords * 4);

int Setup(uint32_t *schedule, const uint8_t *key, size_t keyLen, int, int) {
    if (keyLen < kKeyBytes) return BN_ERR_INVALID_ARGUMENT;
    auto &tables = *reinterpret_cast<KeyedTables *>(schedule);
    for (size_t i = 0; i < kKeyBytes; ++i)
        for (size_t j = 0; j < 256; ++j) tables[i][j] = kFTable[j ^ key[i]];
    return 0;
}

// G at step k uses key bytes 4k to 4k + 3 (mod 10): a four-round Feistel on the two bytes.
inline uint16_t G(const KeyedTables &t, unsigned k, uint16_t w) {
    const unsigned at = 4 * k;
    uint8_t g1 = uint8_t(w >> 8), g2 = uint8_t(w);
    uint8_t g3 = t[at % 10][g2] ^ g1;
    uint8_t g4 = t[(at + 1) % 10][g3] ^ g2;
    uint8_t g5 = t[(at + 2) % 10][g4] ^ g3;
    uint8_t g6 = t[(at + 3) % 10][g5] ^ g4;
    return uint16_t(g5 << 8 | g6);
}

inline uint16_t GInverse(const KeyedTables &t, unsigned k, uint16_t w) {
    const unsigned at = 4 * k;
    uint8_t g5 = uint8_t(w >> 8), g6 = uint8_t(w);
    uint8_t g4 = t[(at + 3) % 10][g5] ^ g6;
    uint8_t g3 = t[(at + 2) % 10][g4] ^ g5;
    uint8_t g2 = t[(at + 1) % 10][g3] ^ g4;
    uint8_t g1 = t[at % 10][g2] ^ g3;
    return uint16_t(g1 << 8 | g2);
}

// Steps 0-7 and 16-23 follow rule A, steps 8-15 and 24-31 rule B; the counter is step + 1.
constexpr bool RuleA(unsigned k) {
    return (k / 8) % 2 == 0;
}

void Crypt(const uint32_t *schedule, int direction, const uint8_t *in, uint8_t *out) {
    const auto &t = *reinterpret_cast<const KeyedTables *>(schedule);
    uint16_t w1 = uint16_t(in[0] << 8 | in[1]), w2 = uint16_t(in[2] << 8 | in[3]);
    uint16_t w3 = uint16_t(in[4] << 8 | in[5]), w4 = uint16_t(in[6] << 8 | in[7]);
    if (direction != kInverse) {
        for (unsigned k = 0; k < 32; ++k) {
            const uint16_t counter = uint16_t(k + 1), g = G(t, k, w1);
            if (RuleA(k)) {
                uint16_t next1 = g ^ w4 ^ counter;
                w4 = w3;
                w3 = w2;
                w2 = g;
                w1 = next1;
            } else {
                uint16_t next3 = w1 ^ w2 ^ counter;
                w1 = w4;
                w4 = w3;
                w3 = next3;
                w2 = g;
            }
        }
    } else {
        for (unsigned k = 32; k-- > 0;) {
            const uint16_t counter = uint16_t(k + 1), prev1 = GInverse(t, k, w2);
            if (RuleA(k)) {
                uint16_t prev4 = w1 ^ w2 ^ counter;
                w1 = prev1;
                w2 = w3;
                w3 = w4;
                w4 = prev4;
            } else {
                uint16_t prev2 = prev1 ^ w3 ^ counter;
                w3 = w4;
                w4 = w1;
                w1 = prev1;
                w2 = prev2;
            }
        }
    }
    const uint16_t words[4] = {w1, w2, w3, w4};
    for (int i = 0; i < 4; ++i) {
        out[2 * i] = uint8_t(words[i] >> 8);
        out[2 * i + 1] = uint8_t(words[i]);
    }
}

}  // namespace

const CipherMember kSkipjack = {8, Setup, Crypt, nullptr};

}  // namespace korvan::crypto

using korvan::crypto::kSkipjack;
using korvan::crypto::OneShotBlockMode;

extern "C" {

BN_API int BN_SKIPJACK_ECB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                           const unsigned char *key, int direction) {
    return OneShotBlockMode(kSkipjack, BN_MODE_ECB, out, outLen, in, inLen, key, 10, nullptr, 0, direction);
}

BN_API int BN_SKIPJACK_CBC(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                           const unsigned char *key, unsigned char *iv, int direction) {
    return OneShotBlockMode(kSkipjack, BN_MODE_CBC, out, outLen, in, inLen, key, 10, iv, 0, direction);
}

BN_API int BN_SKIPJACK_CFB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                           const unsigned char *key, unsigned char *iv, unsigned int segmentBytes, int direction) {
    return OneShotBlockMode(kSkipjack, BN_MODE_CFB, out, outLen, in, inLen, key, 10, iv, segmentBytes, direction);
}

BN_API int BN_SKIPJACK_OFB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                           const unsigned char *key, unsigned char *iv, unsigned int segmentBytes) {
    return OneShotBlockMode(kSkipjack, BN_MODE_OFB, out, outLen, in, inLen, key, 10, iv, segmentBytes, BN_ENCRYPT);
}

}  // extern "C"
