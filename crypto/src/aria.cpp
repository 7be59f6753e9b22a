// ARIA (KS X 1213, RFC 5794): a 128-bit substitution-permutation network of 12, 14 or 16
// rounds with two substitution layers and an involutive diffusion layer.
#include "block_cipher.h"

#include "KorvanCrypto.h"
#include "aes_tables.h"
#include "bytes.h"

#include <cstring>

namespace korvan::crypto {
namespace {

// The second S-box of the standard (an affine map of x^247); the third and fourth are
// the inverses of the first (the AES S-box) and the second.
constexpr std::array<uint8_t, 256> kSb2 = {
    0xe2, 0x4e, 0x54, 0xfc, 0x94, 0xc2, 0x4a, 0xcc, 0x62, 0x0d, 0x6a, 0x46, 0x3c, 0x4d, 0x8b, 0xd1, 0x5e, 0xfa, 0x64,
    0xcb, 0xb4, 0x97, 0xbe, 0x2b, 0xbc, 0x77, 0x2e, 0x03, 0xd3, 0x19, 0x59, 0xc1, 0x1d, 0x06, 0x41, 0x6b, 0x55, 0xf0,
    0x99, 0x69, 0xea, 0x9c, 0x18, 0xae, 0x63, 0xdf, 0xe7, 0xbb, 0x00, 0x73, 0x66, 0xfb, 0x96, 0x4c, 0x85, 0xe4, 0x3a,
    0x09, 0x45, 0xaa, 0x0f, 0xee, 0x10, 0xeb, 0x2d, 0x7f, 0xf4, 0x29, 0xac, 0xcf, 0xad, 0x91, 0x8d, 0x78, 0xc8, 0x95,
    0xf9, 0x2f, 0xce, 0xcd, 0x08, 0x7a, 0x88, 0x38, 0x5c, 0x83, 0x2a, 0x28, 0x47, 0xdb, 0xb8, 0xc7, 0x93, 0xa4, 0x12,
    0x53, 0xff, 0x87, 0x0e, 0x31, 0x36, 0x21, 0x58, 0x48, 0x01, 0x8e, 0x37, 0x74, 0x32, 0xca, 0xe9, 0xb1, 0xb7, 0xab,
    0x0c, 0xd7, 0xc4, 0x56, 0x42, 0x26, 0x07, 0x98, 0x60, 0xd9, 0xb6, 0xb9, 0x11, 0x40, 0xec, 0x20, 0x8c, 0xbd, 0xa0,
    0xc9, 0x84, 0x04, 0x49, 0x23, 0xf1, 0x4f, 0x50, 0x1f, 0x13, 0xdc, 0xd8, 0xc0, 0x9e, 0x57, 0xe3, 0xc3, 0x7b, 0x65,
    0x3b, 0x02, 0x8f, 0x3e, 0xe8, 0x25, 0x92, 0xe5, 0x15, 0xdd, 0xfd, 0x17, 0xa9, 0xbf, 0xd4, 0x9a, 0x7e, 0xc5, 0x39,
    0x67, 0xfe, 0x76, 0x9d, 0x43, 0xa7, 0xe1, 0xd0, 0xf5, 0x68, 0xf2, 0x1b, 0x34, 0x70, 0x05, 0xa3, 0x8a, 0xd5, 0x79,
    0x86, 0xa8, 0x30, 0xc6, 0x51, 0x4b, 0x1e, 0xa6, 0x27, 0xf6, 0x35, 0xd2, 0x6e, 0x24, 0x16, 0x82, 0x5f, 0xda, 0xe6,
    0x75, 0xa2, 0xef, 0x2c, 0xb2, 0x1c, 0x9f, 0x5d, 0x6f, 0x80, 0x0a, 0x72, 0x44, 0x9b, 0x6c, 0x90, 0x0b, 0x5b, 0x33,
    0x7d, 0x5a, 0x52, 0xf3, 0x61, 0xa1, 0xf7, 0xb0, 0xd6, 0x3f, 0x7c, 0x6d, 0xed, 0x14, 0xe0, 0xa5, 0x3d, 0x22, 0xb3,
    0xf8, 0x89, 0xde, 0x71, 0x1a, 0xaf, 0xba, 0xb5, 0x81};
constexpr std::array<uint8_t, 256> kSb4 = Invert(kSb2);

// Substitution layers: SL1 uses SB1, SB2, SB3, SB4 on bytes 4k .. 4k+3; SL2 SB3, SB4, SB1, SB2.
constexpr const std::array<uint8_t, 256> *kLayer1[4] = {&kAesSbox, &kSb2, &kAesInverseSbox, &kSb4};
constexpr const std::array<uint8_t, 256> *kLayer2[4] = {&kAesInverseSbox, &kSb4, &kAesSbox, &kSb2};

using Block = uint8_t[16];

void Substitute(Block x, const std::array<uint8_t, 256> *const (&layer)[4]) {
    for (int i = 0; i < 16; ++i) x[i] = (*layer[i % 4])[x[i]];
}

// The diffusion layer A, an involution.
void Diffuse(const Block x, Block y) {
    uint8_t t[16];
    t[0] = x[3] ^ x[4] ^ x[6] ^ x[8] ^ x[9] ^ x[13] ^ x[14];
    t[1] = x[2] ^ x[5] ^ x[7] ^ x[8] ^ x[9] ^ x[12] ^ x[15];
    t[2] = x[1] ^ x[4] ^ x[6] ^ x[10] ^ x[11] ^ x[12] ^ x[15];
    t[3] = x[0] ^ x[5] ^ x[7] ^ x[10] ^ x[11] ^ x[13] ^ x[14];
    t[4] = x[0] ^ x[2] ^ x[5] ^ x[8] ^ x[11] ^ x[14] ^ x[15];
    t[5] = x[1] ^ x[3] ^ x[4] ^ x[9] ^ x[10] ^ x[14] ^ x[15];
    t[6] = x[0] ^ x[2] ^ x[7] ^ x[9] ^ x[10] ^ x[12] ^ x[13];
    t[7] = x[1] ^ x[3] ^ x[6] ^ x[8] ^ x[11] ^ x[12] ^ x[13];
    t[8] = x[0] ^ x[1] ^ x[4] ^ x[7] ^ x[10] ^ x[13] ^ x[15];
    t[9] = x[0] ^ x[1] ^ x[5] ^ x[6] ^ x[11] ^ x[12] ^ x[14];
    t[10] = x[2] ^ x[3] ^ x[5] ^ x[6] ^ x[8] ^ x[13] ^ x[15];
    t[11] = x[2] ^ x[3] ^ x[4] ^ x[7] ^ x[9] ^ x[12] ^ x[14];
    t[12] = x[1] ^ x[2] ^ x[6] ^ x[7] ^ x[9] ^ x[11] ^ x[12];
    t[13] = x[0] ^ x[3] ^ x[6] ^ x[7] ^ x[8] ^ x[10] ^ x[13];
    t[14] = x[0] ^ x[3] ^ x[4] ^ x[5] ^ x[9] ^ x[11] ^ x[14];
    t[15] = x[1] ^ x[2] ^ x[4] ^ x[5] ^ x[8] ^ x[10] ^ x[15];
    std::memcpy(y, t, 16);
}

// Odd rounds use SL1, even rounds SL2: x = A(SL(x ^ key)).
void Round(Block x, const uint8_t *key, bool odd) {
    XorBytes(x, x, key, 16);
    Substitute(x, odd ? kLayer1 : kLayer2);
    Diffuse(x, x);
}

// out = a ^ (b rotated right by n bits), over 128-bit big-endian values.
void XorRotated(uint8_t *out, const Block a, const Block b, int n) {
    n %= 128;
    for (int i = 0; i < 16; ++i) {
        int bit = (8 * i - n + 128) % 128;  // source bit of output byte i's top bit
        int byte = bit / 8, shift = bit % 8;
        uint8_t v = uint8_t(b[byte] << shift | (shift ? b[(byte + 1) % 16] >> (8 - shift) : 0));
        out[i] = a[i] ^ v;
    }
}

constexpr uint8_t kConstants[3][16] = {
    {0x51, 0x7c, 0xc1, 0xb7, 0x27, 0x22, 0x0a, 0x94, 0xfe, 0x13, 0xab, 0xe8, 0xfa, 0x9a, 0x6e, 0xe0},
    {0x6d, 0xb1, 0x4a, 0xcc, 0x9e, 0x21, 0xc8, 0x20, 0xff, 0x28, 0xb1, 0xd5, 0xef, 0x5d, 0xe2, 0xb0},
    {0xdb, 0x92, 0x37, 0x1d, 0x21, 0x26, 0xe9, 0x70, 0x03, 0x24, 0x97, 0x75, 0x04, 0xe8, 0xc9, 0x0e},
};

// schedule[0]: rounds, schedule[1]: key bytes, round keys (16 bytes each) from schedule + 4.
int Setup(uint32_t *schedule, const uint8_t *key, size_t keyLen, int direction, int) {
    if (keyLen < 16) return BN_ERR_KEY_TOO_SHORT;
    const size_t keyBytes = keyLen >= 32 ? 32 : keyLen >= 24 ? 24 : 16;
    const int rounds = int(keyBytes / 4 + 8);
    const int first = int(keyBytes - 16) / 8;  // CK1, CK2, CK3 start at C1, C2 or C3
    Block w[4], kr = {};
    std::memcpy(w[0], key, 16);
    std::memcpy(kr, key + 16, keyBytes - 16);
    for (int i = 1; i < 4; ++i) {
        std::memcpy(w[i], w[i - 1], 16);
        Round(w[i], kConstants[(first + i - 1) % 3], i % 2 == 1);
        XorBytes(w[i], w[i], i == 1 ? kr : w[i - 2], 16);
    }
    schedule[0] = uint32_t(rounds);
    schedule[1] = uint32_t(keyBytes);
    uint8_t *rk = reinterpret_cast<uint8_t *>(schedule + 4);
    constexpr int kRotations[5] = {19, 31, -61, -31, -19};  // right by n; negative: left
    for (int r = 0; r <= rounds; ++r) {
        int group = r / 4, k = r % 4;
        XorRotated(rk + 16 * r, w[k], w[(k + 1) % 4], (kRotations[group] + 128) % 128);
    }
    if (direction == kInverse) {
        Block t;
        for (int r = 0, s = rounds; r < s; ++r, --s) {
            std::memcpy(t, rk + 16 * r, 16);
            std::memcpy(rk + 16 * r, rk + 16 * s, 16);
            std::memcpy(rk + 16 * s, t, 16);
        }
        for (int r = 1; r < rounds; ++r) Diffuse(rk + 16 * r, rk + 16 * r);
    }
    SecureZero(w, sizeof w);
    SecureZero(kr, sizeof kr);
    return 0;
}

// The block routine works on four big-endian words. The diffusion layer factors as
// A = M . P . M . W: W replaces each byte of a word by the XOR of the word's other three
// bytes, M mixes whole words, P permutes bytes inside words 1 to 3. W is folded into the
// substitution tables: entry v of table i holds S(v) in every byte but byte i.
using WordTables = std::array<std::array<uint32_t, 256>, 4>;
constexpr WordTables MakeWordTables(const std::array<uint8_t, 256> *const (&layer)[4]) {
    constexpr uint32_t kSpread[4] = {0x00010101, 0x01000101, 0x01010001, 0x01010100};
    WordTables t{};
    for (int i = 0; i < 4; ++i)
        for (int v = 0; v < 256; ++v) t[i][v] = (*layer[i])[v] * kSpread[i];
    return t;
}
constexpr WordTables kOddTables = MakeWordTables(kLayer1);
constexpr WordTables kEvenTables = MakeWordTables(kLayer2);

inline uint32_t SubstituteWord(const WordTables &t, uint32_t w) {
    return t[0][w >> 24] ^ t[1][(w >> 16) & 0xff] ^ t[2][(w >> 8) & 0xff] ^ t[3][w & 0xff];
}

inline void MixWords(uint32_t &t0, uint32_t &t1, uint32_t &t2, uint32_t &t3) {
    t1 ^= t2;
    t2 ^= t3;
    t0 ^= t1;
    t3 ^= t1;
    t2 ^= t0;
    t1 ^= t2;
}

inline void WordRound(const WordTables &tables, const uint8_t *key, uint32_t &t0, uint32_t &t1, uint32_t &t2,
                      uint32_t &t3) {
    t0 = SubstituteWord(tables, t0 ^ LoadBe32(key));
    t1 = SubstituteWord(tables, t1 ^ LoadBe32(key + 4));
    t2 = SubstituteWord(tables, t2 ^ LoadBe32(key + 8));
    t3 = SubstituteWord(tables, t3 ^ LoadBe32(key + 12));
    MixWords(t0, t1, t2, t3);
    t1 = ((t1 << 8) & 0xff00ff00) | ((t1 >> 8) & 0x00ff00ff);
    t2 = Rotl(t2, 16);
    t3 = __builtin_bswap32(t3);
    MixWords(t0, t1, t2, t3);
}

void Crypt(const uint32_t *schedule, int, const uint8_t *in, uint8_t *out) {
    const int rounds = int(schedule[0]);
    const uint8_t *rk = reinterpret_cast<const uint8_t *>(schedule + 4);
    uint32_t t0 = LoadBe32(in), t1 = LoadBe32(in + 4), t2 = LoadBe32(in + 8), t3 = LoadBe32(in + 12);
    for (int r = 0; r < rounds - 1; r += 2) {
        WordRound(kOddTables, rk + 16 * r, t0, t1, t2, t3);
        if (r + 1 < rounds - 1) WordRound(kEvenTables, rk + 16 * (r + 1), t0, t1, t2, t3);
    }
    // The last round substitutes with SL2 and adds the final key, without diffusion.
    Block x;
    StoreBe32(x, t0);
    StoreBe32(x + 4, t1);
    StoreBe32(x + 8, t2);
    StoreBe32(x + 12, t3);
    XorBytes(x, x, rk + 16 * (rounds - 1), 16);
    Substitute(x, kLayer2);
    XorBytes(out, x, rk + 16 * rounds, 16);
}

}  // namespace

const CipherMember kAria = {16, Setup, Crypt, nullptr};

}  // namespace korvan::crypto
