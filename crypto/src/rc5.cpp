// RC5-32 (RFC 2040): 64-bit blocks as two little-endian 32-bit words, a variable number
// of rounds of data-dependent rotations, and a key of up to 255 bytes.
#include "block_cipher.h"

#include "KorvanCrypto.h"
#include "bytes.h"

#include <algorithm>

namespace korvan::crypto {
namespace {

constexpr uint32_t kP32 = 0xb7e15163;
constexpr uint32_t kQ32 = 0x9e3779b9;
constexpr int kDefaultRounds = 12;
constexpr int kMaxRounds = 255;
constexpr size_t kMaxKeyBytes = 255;

// Schedule: the number of rounds, then the 2 x rounds + 2 expanded words.
static_assert(1 + 2 * kMaxRounds + 2 <= kScheduleWords);

inline uint32_t RotlBy(uint32_t x, uint32_t n) {
    return Rotl(x, int(n & 31));
}
inline uint32_t RotrBy(uint32_t x, uint32_t n) {
    return Rotr(x, int(n & 31));
}

int Setup(uint32_t *schedule, const uint8_t *key, size_t keyLen, int, int rounds) {
    if (keyLen == 0 || rounds < 0) return BN_ERR_INVALID_ARGUMENT;
    rounds = rounds == 0 ? kDefaultRounds : std::min(rounds, kMaxRounds);
    const size_t b = std::min(keyLen, kMaxKeyBytes);
    const size_t c = (b + 3) / 4;
    uint32_t l[(kMaxKeyBytes + 3) / 4] = {};
    for (size_t i = b; i-- > 0;) l[i / 4] = l[i / 4] << 8 | key[i];

    schedule[0] = uint32_t(rounds);
    uint32_t *s = schedule + 1;
    const size_t t = 2 * size_t(rounds) + 2;
    s[0] = kP32;
    for (size_t i = 1; i < t; ++i) s[i] = s[i - 1] + kQ32;
    uint32_t a = 0, bw = 0;
    for (size_t n = 3 * std::max(t, c), i = 0, j = 0; n > 0; --n, i = (i + 1) % t, j = (j + 1) % c) {
        a = s[i] = Rotl(s[i] + a + bw, 3);
        bw = l[j] = RotlBy(l[j] + a + bw, a + bw);
    }
    SecureZero(l, sizeof l);
    return 0;
}

void Crypt(const uint32_t *schedule, int direction, const uint8_t *in, uint8_t *out) {
    const uint32_t rounds = schedule[0];
    const uint32_t *s = schedule + 1;
    uint32_t a = LoadLe32(in), b = LoadLe32(in + 4);
    if (direction != kInverse) {
        a += s[0];
        b += s[1];
        for (uint32_t i = 1; i <= rounds; ++i) {
            a = RotlBy(a ^ b, b) + s[2 * i];
            b = RotlBy(b ^ a, a) + s[2 * i + 1];
        }
    } else {
        for (uint32_t i = rounds; i >= 1; --i) {
            b = RotrBy(b - s[2 * i + 1], a) ^ a;
            a = RotrBy(a - s[2 * i], b) ^ b;
        }
        b -= s[1];
        a -= s[0];
    }
    StoreLe32(out, a);
    StoreLe32(out + 4, b);
}

}  // namespace

const CipherMember kRc5 = {8, Setup, Crypt, nullptr};

}  // namespace korvan::crypto

using korvan::crypto::kRc5;
using korvan::crypto::OneShotBlockMode;

extern "C" {

BN_API int BN_RC5_ECB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, unsigned int keyLen, int rounds, int direction) {
    return OneShotBlockMode(kRc5, BN_MODE_ECB, out, outLen, in, inLen, key, keyLen, nullptr, 0, direction, rounds);
}

BN_API int BN_RC5_CBC(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, unsigned int keyLen, int rounds, unsigned char *iv, int direction) {
    return OneShotBlockMode(kRc5, BN_MODE_CBC, out, outLen, in, inLen, key, keyLen, iv, 0, direction, rounds);
}

BN_API int BN_RC5_CFB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, unsigned int keyLen, int rounds, unsigned char *iv,
                      unsigned int segmentBytes, int direction) {
    return OneShotBlockMode(kRc5, BN_MODE_CFB, out, outLen, in, inLen, key, keyLen, iv, segmentBytes, direction,
                            rounds);
}

BN_API int BN_RC5_OFB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, unsigned int keyLen, int rounds, unsigned char *iv,
                      unsigned int segmentBytes) {
    return OneShotBlockMode(kRc5, BN_MODE_OFB, out, outLen, in, inLen, key, keyLen, iv, segmentBytes, BN_ENCRYPT,
                            rounds);
}

}  // extern "C"
