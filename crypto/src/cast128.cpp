// CAST-128 (RFC 2144): a Feistel cipher over 64-bit blocks with three round-function
// types, 16 rounds (12 for keys of 80 bits or less).
#include "block_cipher.h"

#include "KorvanCrypto.h"
#include "bytes.h"
#include "cast128_sboxes.h"

#include <algorithm>
#include <cstring>

namespace korvan::crypto {
namespace {

constexpr size_t kKeyBytes = 16;
constexpr size_t kShortKeyBytes = 10;  // keys up to this length run 12 rounds

struct Schedule {
    uint32_t masking[16];
    uint32_t rotation[16];
    uint32_t keyLen;  // before padding; it decides the number of rounds
};
static_assert(sizeof(Schedule) <= kScheduleWords * 4);

const auto &S1 = kCastSbox[0], &S2 = kCastSbox[1], &S3 = kCastSbox[2], &S4 = kCastSbox[3];
const auto &S5 = kCastSbox[4], &S6 = kCastSbox[5], &S7 = kCastSbox[6], &S8 = kCastSbox[7];

// The key schedule works on two 16-byte states, x (the key) and z. Each step replaces one
// word of one state from a word of the other, four S5 to S8 lookups and one more lookup;
// each subkey is five lookups into the state just written. Both are index tables, in the
// order RFC 2144 lists them.
struct WordStep {
    uint8_t target;      // word 0 to 3 of the state being written
    uint8_t source;      // word of the other state it starts from
    uint8_t index[4];    // bytes looked up in S5 to S8: of the other state in the first
                         // step of a quarter, of the state being written after that
    uint8_t extraBox;    // one more S-box (4 to 7 for S5 to S8)...
    uint8_t extraIndex;  // ...at this byte of the other state
};
struct KeyStep {
    uint8_t index[4];  // bytes of the state just written, looked up in S5 to S8
    uint8_t extraBox;
    uint8_t extraIndex;
};

// x -> z in the first and third quarter of each half, z -> x in the second and fourth.
constexpr WordStep kXToZ[4] = {
    {0, 0, {0xD, 0xF, 0xC, 0xE}, 6, 0x8},
    {1, 2, {0x0, 0x2, 0x1, 0x3}, 7, 0xA},
    {2, 3, {0x7, 0x6, 0x5, 0x4}, 4, 0x9},
    {3, 1, {0xA, 0x9, 0xB, 0x8}, 5, 0xB},
};
constexpr WordStep kZToX[4] = {
    {0, 2, {0x5, 0x7, 0x4, 0x6}, 6, 0x0},
    {1, 0, {0x0, 0x2, 0x1, 0x3}, 7, 0x2},
    {2, 1, {0x7, 0x6, 0x5, 0x4}, 4, 0x1},
    {3, 3, {0xA, 0x9, 0xB, 0x8}, 5, 0x3},
};
constexpr KeyStep kSubkeys[4][4] = {
    {{{0x8, 0x9, 0x7, 0x6}, 4, 0x2},
     {{0xA, 0xB, 0x5, 0x4}, 5, 0x6},
     {{0xC, 0xD, 0x3, 0x2}, 6, 0x9},
     {{0xE, 0xF, 0x1, 0x0}, 7, 0xC}},
    {{{0x3, 0x2, 0xC, 0xD}, 4, 0x8},
     {{0x1, 0x0, 0xE, 0xF}, 5, 0xD},
     {{0x7, 0x6, 0x8, 0x9}, 6, 0x3},
     {{0x5, 0x4, 0xA, 0xB}, 7, 0x7}},
    {{{0x3, 0x2, 0xC, 0xD}, 4, 0x9},
     {{0x1, 0x0, 0xE, 0xF}, 5, 0xC},
     {{0x7, 0x6, 0x8, 0x9}, 6, 0x2},
     {{0x5, 0x4, 0xA, 0xB}, 7, 0x6}},
    {{{0x8, 0x9, 0x7, 0x6}, 4, 0x3},
     {{0xA, 0xB, 0x5, 0x4}, 5, 0x7},
     {{0xC, 0xD, 0x3, 0x2}, 6, 0x8},
     {{0xE, 0xF, 0x1, 0x0}, 7, 0xD}},
};

void RunWordSteps(const WordStep (&steps)[4], const uint8_t *from, uint8_t *to) {
    for (size_t n = 0; n < 4; ++n) {
        const WordStep &s = steps[n];
        const uint8_t *looked = n == 0 ? from : to;
        uint32_t w = LoadBe32(from + 4 * s.source) ^ S5[looked[s.index[0]]] ^ S6[looked[s.index[1]]] ^
                     S7[looked[s.index[2]]] ^ S8[looked[s.index[3]]] ^ kCastSbox[s.extraBox][from[s.extraIndex]];
        StoreBe32(to + 4 * s.target, w);
    }
}

uint32_t Subkey(const KeyStep &k, const uint8_t *state) {
    return S5[state[k.index[0]]] ^ S6[state[k.index[1]]] ^ S7[state[k.index[2]]] ^ S8[state[k.index[3]]] ^
           kCastSbox[k.extraBox][state[k.extraIndex]];
}

int Setup(uint32_t *schedule, const uint8_t *key, size_t keyLen, int, int) {
    if (keyLen == 0) return BN_ERR_INVALID_ARGUMENT;
    Schedule &k = *reinterpret_cast<Schedule *>(schedule);
    uint8_t x[kKeyBytes] = {}, z[kKeyBytes];
    std::memcpy(x, key, std::min(keyLen, kKeyBytes));
    uint32_t subkeys[32];
    for (size_t half = 0; half < 2; ++half)
        for (size_t quarter = 0; quarter < 4; ++quarter) {
            const bool toZ = quarter % 2 == 0;
            if (toZ)
                RunWordSteps(kXToZ, x, z);
            else
                RunWordSteps(kZToX, z, x);
            const uint8_t *written = toZ ? z : x;
            for (size_t i = 0; i < 4; ++i) subkeys[16 * half + 4 * quarter + i] = Subkey(kSubkeys[quarter][i], written);
        }
    for (size_t i = 0; i < 16; ++i) {
        k.masking[i] = subkeys[i];
        k.rotation[i] = subkeys[16 + i] & 31;
    }
    k.keyLen = uint32_t(std::min(keyLen, kKeyBytes));
    SecureZero(x, sizeof x);
    SecureZero(z, sizeof z);
    SecureZero(subkeys, sizeof subkeys);
    return 0;
}

// Rounds 1, 4, 7, ... use type 1, rounds 2, 5, ... type 2, rounds 3, 6, ... type 3.
inline uint32_t RoundFunction(int type, uint32_t d, uint32_t masking, uint32_t rotation) {
    switch (type) {
    case 0: {
        uint32_t i = Rotl(masking + d, int(rotation));
        return ((S1[i >> 24] ^ S2[(i >> 16) & 0xff]) - S3[(i >> 8) & 0xff]) + S4[i & 0xff];
    }
    case 1: {
        uint32_t i = Rotl(masking ^ d, int(rotation));
        return ((S1[i >> 24] - S2[(i >> 16) & 0xff]) + S3[(i >> 8) & 0xff]) ^ S4[i & 0xff];
    }
    default: {
        uint32_t i = Rotl(masking - d, int(rotation));
        return ((S1[i >> 24] + S2[(i >> 16) & 0xff]) ^ S3[(i >> 8) & 0xff]) - S4[i & 0xff];
    }
    }
}

void Crypt(const uint32_t *schedule, int direction, const uint8_t *in, uint8_t *out) {
    const Schedule &k = *reinterpret_cast<const Schedule *>(schedule);
    const int rounds = k.keyLen <= kShortKeyBytes ? 12 : 16;
    uint32_t l = LoadBe32(in), r = LoadBe32(in + 4);
    for (int n = 0; n < rounds; ++n) {
        const int round = direction == kInverse ? rounds - 1 - n : n;
        uint32_t next = l ^ RoundFunction(round % 3, r, k.masking[round], k.rotation[round]);
        l = r;
        r = next;
    }
    StoreBe32(out, r);
    StoreBe32(out + 4, l);
}

}  // namespace

const CipherMember kCast128 = {8, Setup, Crypt, nullptr};

}  // namespace korvan::crypto

using korvan::crypto::kCast128;
using korvan::crypto::OneShotBlockMode;

extern "C" {

BN_API int BN_CAST128_ECB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                          const unsigned char *key, unsigned int keyLen, int direction) {
    return OneShotBlockMode(kCast128, BN_MODE_ECB, out, outLen, in, inLen, key, keyLen, nullptr, 0, direction);
}

BN_API int BN_CAST128_CBC(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                          const unsigned char *key, unsigned int keyLen, unsigned char *iv, int direction) {
    return OneShotBlockMode(kCast128, BN_MODE_CBC, out, outLen, in, inLen, key, keyLen, iv, 0, direction);
}

}  // extern "C"
