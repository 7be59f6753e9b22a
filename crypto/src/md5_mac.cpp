// MD5-MAC, the MDx-MAC construction of Preneel and van Oorschot on MD5: three keys derived
// from the 16-byte key (a starting chaining value, round keys added inside MD5's
// compression, and the key of one closing block), and the first 64 bits of the result.
#include "bytes.h"
#include "hash_members.h"
#include "hash_stream.h"
#include "mac_members.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace korvan::crypto {
namespace {

constexpr size_t kKeyBytes = 16;
constexpr size_t kMacBytes = 8;

// The construction's constants T0, T1, T2, 16 bytes each (words little-endian).
constexpr uint32_t kTWords[12] = {0xac45ef97, 0xcd430f29, 0x551b7e45, 0x3411801c, 0x96ce77b1, 0x7c8e722e,
                                  0x0aab5a5f, 0x18be4336, 0x21b4219d, 0x4db987bc, 0xbd279da2, 0xc3d75bc7};

constexpr auto kT = [] {
    std::array<uint8_t, 48> t{};
    for (size_t i = 0; i < 48; ++i) t[i] = uint8_t(kTWords[i / 4] >> (8 * (i % 4)));
    return t;
}();

constexpr uint32_t kMd5InitialValue[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// MD5's compression from its initial value over k || U_n || k, where U_n is
// T_n T_(n+1) T_(n+2) twice (indices mod 3), with no padding.
void DeriveKey(const uint8_t k[kKeyBytes], size_t n, uint32_t h[4]) {
    uint8_t message[128];
    std::memcpy(message, k, kKeyBytes);
    for (size_t i = 0; i < 6; ++i) std::memcpy(message + kKeyBytes + 16 * i, kT.data() + 16 * ((n + i) % 3), 16);
    std::memcpy(message + 112, k, kKeyBytes);
    std::copy_n(kMd5InitialValue, 4, h);
    Md5Compress(h, message, 2);
    SecureZero(message, sizeof message);
}

void KeyedUpdate(Md5MacState &s, const uint8_t *data, size_t len) {
    const size_t buffered = (s.bits[0] >> 3) & 63;
    AddBits(s.bits, len);
    AbsorbBlocks(s.buffer, buffered, data, len,
                 [&](const uint8_t *blocks, size_t count) { Md5CompressKeyed(s.h, blocks, count, s.k1); });
}

}  // namespace

// A key of 16 bytes or more gives its first 16; a shorter one is repeated to fill 16.
int Md5MacInit(Md5MacState &s, const uint8_t *key, size_t keyLen) {
    if (keyLen == 0) return BN_ERR_INVALID_ARGUMENT;
    uint8_t k[kKeyBytes];
    for (size_t i = 0; i < kKeyBytes; ++i) k[i] = key[i % keyLen];
    uint32_t h[4];
    DeriveKey(k, 2, h);
    for (size_t i = 0; i < 4; ++i) StoreLe32(s.k2 + 4 * i, h[i]);
    DeriveKey(k, 1, s.k1);
    DeriveKey(k, 0, s.h);
    s.bits[0] = s.bits[1] = 0;
    std::memset(s.buffer, 0, sizeof s.buffer);
    SecureZero(k, sizeof k);
    SecureZero(h, sizeof h);
    return 0;
}

int Md5MacUpdate(Md5MacState &s, const uint8_t *data, size_t len) {
    KeyedUpdate(s, data, len);
    return 0;
}

// MD5's padding and length, then the block K2 || K2^T0 || K2^T1 || K2^T2.
int Md5MacFinal(Md5MacState &s, uint8_t *out, int *outLen) {
    uint8_t pad[128];
    const size_t padLen = BuildPadding<64, 8>(pad, (s.bits[0] >> 3) & 63);
    StoreLe32(pad + padLen - 8, s.bits[0]);
    StoreLe32(pad + padLen - 4, s.bits[1]);
    KeyedUpdate(s, pad, padLen);
    uint8_t closing[64];
    std::memcpy(closing, s.k2, kKeyBytes);
    for (size_t i = 0; i < 3; ++i) XorBytes(closing + 16 * (i + 1), s.k2, kT.data() + 16 * i, 16);
    Md5CompressKeyed(s.h, closing, 1, s.k1);
    for (size_t i = 0; i < kMacBytes / 4; ++i) StoreLe32(out + 4 * i, s.h[i]);
    *outLen = int(kMacBytes);
    SecureZero(s.h, sizeof s.h);
    SecureZero(s.buffer, sizeof s.buffer);
    SecureZero(closing, sizeof closing);
    return 0;
}

}  // namespace korvan::crypto
