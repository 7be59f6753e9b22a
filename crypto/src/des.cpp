// DES (FIPS 46-3) and triple DES (EDE, ANSI X9.52). The round function runs on combined
// S-box and permutation tables built at compile time from the standard's tables.
#include "block_cipher.h"

#include "KorvanCrypto.h"
#include "bytes.h"

#include <array>

namespace korvan::crypto {
namespace {

constexpr uint8_t kSbox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8, 14, 6,  11, 3,  4, 9, 7, 2,  13, 12, 0, 5, 10, 3,  13, 4,  7, 15, 2,  8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0,  14, 7, 11, 10, 4,  13, 1, 5, 8, 12, 6,  9,  3, 2, 15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6, 7, 12, 0, 5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0, 8, 13, 3,  12, 9, 7, 5, 10, 6, 1, 13, 0,  11, 7, 4, 9, 1,  10, 14, 3, 5, 12, 2,  15, 8, 6,
     1, 4,  11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5,  9, 2, 6,  11, 13, 8, 1, 4, 10, 7,  9,  5, 0, 15, 14, 2,  3, 12},
    {13, 2,  8, 4, 6, 15, 11, 1, 10, 9, 3,  14, 5,  0, 12, 7, 1, 15, 13, 8, 10, 3,  7, 4,  12, 5,  6, 11, 0, 14, 9, 2,
     7,  11, 4, 1, 9, 12, 14, 2, 0,  6, 10, 13, 15, 3, 5,  8, 2, 1,  14, 7, 4,  10, 8, 13, 15, 12, 9, 0,  3, 5,  6, 11},
};
// Bit positions count from 1 at the most significant bit, as the standard writes them.
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr uint8_t kIp[64] = {58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
                             14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
                             27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};
constexpr uint8_t kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                              35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                              46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr uint8_t kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                              26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                              51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Output bit k (from the top of an outBits-wide value) is input bit table[k] of an inBits-wide value.
constexpr uint64_t Permute(uint64_t in, const uint8_t *table, int outBits, int inBits) {
    uint64_t out = 0;
    for (int k = 0; k < outBits; ++k) out = out << 1 | ((in >> (inBits - table[k])) & 1);
    return out;
}

// S-box i followed by P, indexed by the six input bits of S-box i.
constexpr std::array<std::array<uint32_t, 64>, 8> MakeSpTables() {
    std::array<std::array<uint32_t, 64>, 8> sp{};
    for (int i = 0; i < 8; ++i)
        for (int c = 0; c < 64; ++c) {
            int row = ((c >> 4) & 2) | (c & 1), column = (c >> 1) & 15;
            uint32_t nibble = uint32_t(kSbox[i][row * 16 + column]) << (28 - 4 * i);
            sp[i][c] = uint32_t(Permute(nibble, kP, 32, 32));
        }
    return sp;
}
constexpr auto kSp = MakeSpTables();

// A 64-bit permutation as eight byte-indexed tables of partial results.
using ByteTables = std::array<std::array<uint64_t, 256>, 8>;
constexpr ByteTables MakeByteTables(bool inverse) {
    uint8_t table[64] = {};
    for (int k = 0; k < 64; ++k) {
        if (inverse)
            table[kIp[k] - 1] = uint8_t(k + 1);
        else
            table[k] = kIp[k];
    }
    ByteTables t{};
    for (int byte = 0; byte < 8; ++byte)
        for (int v = 0; v < 256; ++v) t[byte][v] = Permute(uint64_t(v) << (56 - 8 * byte), table, 64, 64);
    return t;
}
constexpr ByteTables kInitialPermutation = MakeByteTables(false);
constexpr ByteTables kFinalPermutation = MakeByteTables(true);

uint64_t ApplyTables(const ByteTables &t, uint64_t x) {
    uint64_t out = 0;
    for (int byte = 0; byte < 8; ++byte) out |= t[byte][(x >> (56 - 8 * byte)) & 0xff];
    return out;
}

// The expansion of R is two rotations: the even S-boxes read bytes of rotr(R, 3), the odd
// ones bytes of rotl(R, 1); round keys are packed to match (two words per round).
inline uint32_t F(uint32_t r, const uint32_t *k) {
    uint32_t u = Rotr(r, 3) ^ k[0], t = Rotl(r, 1) ^ k[1];
    return kSp[0][(u >> 24) & 63] ^ kSp[2][(u >> 16) & 63] ^ kSp[4][(u >> 8) & 63] ^ kSp[6][u & 63] ^
           kSp[1][(t >> 24) & 63] ^ kSp[3][(t >> 16) & 63] ^ kSp[5][(t >> 8) & 63] ^ kSp[7][t & 63];
}

// Sixteen rounds and the exchange of the halves that ends them.
inline void Rounds(uint32_t &l, uint32_t &r, const uint32_t *k) {
    for (int i = 0; i < 16; i += 2) {
        l ^= F(r, k + 2 * i);
        r ^= F(l, k + 2 * i + 2);
    }
    uint32_t t = l;
    l = r;
    r = t;
}

// 16 round keys of two words, in reverse order for decryption.
void DesSchedule(uint32_t *k, const uint8_t *key, int direction) {
    uint64_t cd = Permute(LoadBe64(key), kPc1, 56, 64);
    uint32_t c = uint32_t(cd >> 28), d = uint32_t(cd & 0x0fffffff);
    for (int i = 0; i < 16; ++i) {
        c = ((c << kShifts[i]) | (c >> (28 - kShifts[i]))) & 0x0fffffff;
        d = ((d << kShifts[i]) | (d >> (28 - kShifts[i]))) & 0x0fffffff;
        uint64_t sub = Permute(uint64_t(c) << 28 | d, kPc2, 48, 56);
        uint32_t even = 0, odd = 0;
        for (int s = 0; s < 8; ++s) {
            uint32_t six = uint32_t(sub >> (42 - 6 * s)) & 63;
            if (s % 2 == 0)
                even |= six << (24 - 4 * s);
            else
                odd |= six << (24 - 4 * (s - 1));
        }
        int at = direction == kInverse ? 15 - i : i;
        k[2 * at] = even;
        k[2 * at + 1] = odd;
    }
}

void CryptStages(const uint32_t *k, int stages, const uint8_t *in, uint8_t *out) {
    uint64_t x = ApplyTables(kInitialPermutation, LoadBe64(in));
    uint32_t l = uint32_t(x >> 32), r = uint32_t(x);
    for (int s = 0; s < stages; ++s) Rounds(l, r, k + 32 * s);
    StoreBe64(out, ApplyTables(kFinalPermutation, uint64_t(l) << 32 | r));
}

int DesSetup(uint32_t *schedule, const uint8_t *key, size_t keyLen, int direction, int) {
    if (keyLen < 8) return BN_ERR_INVALID_ARGUMENT;
    DesSchedule(schedule, key, direction);
    return 0;
}

void DesCrypt(const uint32_t *k, int, const uint8_t *in, uint8_t *out) {
    CryptStages(k, 1, in, out);
}

// EDE: forward K1 encrypt, K2 decrypt, K3 encrypt; inverse K3 decrypt, K2 encrypt, K1 decrypt.
int TripleSetup(uint32_t *schedule, const uint8_t *key, size_t keyLen, int direction, int) {
    if (keyLen < 8) return BN_ERR_INVALID_ARGUMENT;
    const uint8_t *k1 = key, *k2 = keyLen >= 16 ? key + 8 : key, *k3 = keyLen >= 24 ? key + 16 : key;
    const bool forward = direction == kForward;
    const uint8_t *order[3] = {forward ? k1 : k3, k2, forward ? k3 : k1};
    for (int s = 0; s < 3; ++s) {
        bool encryptStage = (s == 1) != forward;
        DesSchedule(schedule + 32 * s, order[s], encryptStage ? kForward : kInverse);
    }
    return 0;
}

void TripleCrypt(const uint32_t *k, int, const uint8_t *in, uint8_t *out) {
    CryptStages(k, 3, in, out);
}

// FIPS 74's four weak and twelve semi-weak keys.
constexpr uint64_t kWeakKeys[16] = {
    0x0101010101010101, 0xFEFEFEFEFEFEFEFE, 0xE0E0E0E0F1F1F1F1, 0x1F1F1F1F0E0E0E0E,
    0x01FE01FE01FE01FE, 0xFE01FE01FE01FE01, 0x1FE01FE00EF10EF1, 0xE01FE01FF10EF10E,
    0x01E001E001F101F1, 0xE001E001F101F101, 0x1FFE1FFE0EFE0EFE, 0xFE1FFE1FFE0EFE0E,
    0x011F011F010E010E, 0x1F011F010E010E01, 0xE0FEE0FEF1FEF1FE, 0xFEE0FEE0FEF1FEF1,
};

}  // namespace

const CipherMember kDes = {8, DesSetup, DesCrypt, nullptr};
const CipherMember kTripleDes = {8, TripleSetup, TripleCrypt, nullptr};

}  // namespace korvan::crypto

using korvan::crypto::kDes;
using korvan::crypto::kTripleDes;
using korvan::crypto::OneShotBlockMode;

extern "C" {

BN_API int BN_DES_ECB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, int direction) {
    return OneShotBlockMode(kDes, BN_MODE_ECB, out, outLen, in, inLen, key, 8, nullptr, 0, direction);
}
BN_API int BN_DES_CBC(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, unsigned char *iv, int direction) {
    return OneShotBlockMode(kDes, BN_MODE_CBC, out, outLen, in, inLen, key, 8, iv, 0, direction);
}
BN_API int BN_DES_CFB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, unsigned char *iv, unsigned int segmentBytes, int direction) {
    return OneShotBlockMode(kDes, BN_MODE_CFB, out, outLen, in, inLen, key, 8, iv, segmentBytes, direction);
}
BN_API int BN_DES_OFB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, unsigned char *iv, unsigned int segmentBytes) {
    return OneShotBlockMode(kDes, BN_MODE_OFB, out, outLen, in, inLen, key, 8, iv, segmentBytes, BN_ENCRYPT);
}
BN_API int BN_TDES_ECB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                       const unsigned char *key, unsigned int keyLen, int direction) {
    return OneShotBlockMode(kTripleDes, BN_MODE_ECB, out, outLen, in, inLen, key, keyLen, nullptr, 0, direction);
}
BN_API int BN_TDES_CBC(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                       const unsigned char *key, unsigned int keyLen, unsigned char *iv, int direction) {
    return OneShotBlockMode(kTripleDes, BN_MODE_CBC, out, outLen, in, inLen, key, keyLen, iv, 0, direction);
}
BN_API int BN_TDES_CFB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                       const unsigned char *key, unsigned int keyLen, unsigned char *iv, unsigned int segmentBytes,
                       int direction) {
    return OneShotBlockMode(kTripleDes, BN_MODE_CFB, out, outLen, in, inLen, key, keyLen, iv, segmentBytes, direction);
}
BN_API int BN_TDES_OFB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                       const unsigned char *key, unsigned int keyLen, unsigned char *iv, unsigned int segmentBytes) {
    if (inLen % 8 != 0) return BN_ERR_INVALID_ARGUMENT;
    return OneShotBlockMode(kTripleDes, BN_MODE_OFB, out, outLen, in, inLen, key, keyLen, iv, segmentBytes, BN_ENCRYPT);
}

// Compared with the parity bits masked: a key that differs from a weak key only in its
// parity bits is the same DES key.
BN_API int BN_DES_IsWeakKey(const unsigned char *key, unsigned int keyLen) {
    if (!key) return 0;
    constexpr uint64_t kNoParity = 0xFEFEFEFEFEFEFEFE;
    for (unsigned at = 0; at + 8 <= keyLen; at += 8) {
        uint64_t group = korvan::crypto::LoadBe64(key + at) & kNoParity;
        for (uint64_t weak : korvan::crypto::kWeakKeys)
            if (group == (weak & kNoParity)) return 1;
    }
    return 0;
}

}  // extern "C"
