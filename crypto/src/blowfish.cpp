// Blowfish (the 1993 description): a 16-round Feistel cipher over 64-bit blocks whose
// P-array and S-boxes are derived from the key by encrypting with the cipher itself.
#include "block_cipher.h"

#include "KorvanCrypto.h"
#include "blowfish_tables.h"
#include "bytes.h"

#include <algorithm>

namespace korvan::crypto {
namespace {

constexpr size_t kRounds = 16;
constexpr size_t kPWords = kRounds + 2;
constexpr size_t kMaxKeyBytes = 4 * kPWords;  // key bytes past the 72nd never reach a P-word

// Schedule layout: P1..P18 (reversed for decryption), then the four S-boxes.
struct Schedule {
    uint32_t p[kPWords];
    uint32_t s[4][256];
};
static_assert(sizeof(Schedule) == kScheduleWords * 4, "Blowfish fills the schedule area exactly");

inline uint32_t F(const Schedule &k, uint32_t x) {
    return ((k.s[0][x >> 24] + k.s[1][(x >> 16) & 0xff]) ^ k.s[2][(x >> 8) & 0xff]) + k.s[3][x & 0xff];
}

inline void EncryptWords(const Schedule &k, uint32_t &left, uint32_t &right) {
    uint32_t l = left, r = right;
    for (size_t i = 0; i < kRounds; i += 2) {
        l ^= k.p[i];
        r ^= F(k, l);
        r ^= k.p[i + 1];
        l ^= F(k, r);
    }
    left = r ^ k.p[kRounds + 1];
    right = l ^ k.p[kRounds];
}

// The key words are XORed into the P-array, then the all-zero block is encrypted again
// and again, each result replacing the next two words of P and then of the S-boxes.
int Setup(uint32_t *schedule, const uint8_t *key, size_t keyLen, int direction, int) {
    if (keyLen == 0) return BN_ERR_INVALID_ARGUMENT;
    Schedule &k = *reinterpret_cast<Schedule *>(schedule);
    std::copy_n(kBlowfishInitialP, kPWords, k.p);
    std::copy_n(&kBlowfishInitialS[0][0], 4 * 256, &k.s[0][0]);
    const size_t used = std::min(keyLen, kMaxKeyBytes);
    for (size_t i = 0, at = 0; i < kPWords; ++i) {
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b, at = at + 1 == used ? 0 : at + 1) word = word << 8 | key[at];
        k.p[i] ^= word;
    }
    uint32_t l = 0, r = 0;
    for (size_t i = 0; i < kPWords; i += 2) {
        EncryptWords(k, l, r);
        k.p[i] = l;
        k.p[i + 1] = r;
    }
    for (auto &box : k.s)
        for (size_t i = 0; i < 256; i += 2) {
            EncryptWords(k, l, r);
            box[i] = l;
            box[i + 1] = r;
        }
    if (direction == kInverse) std::reverse(k.p, k.p + kPWords);
    return 0;
}

// One routine for both directions: the decryption schedule holds P in reverse order.
void Crypt(const uint32_t *schedule, int, const uint8_t *in, uint8_t *out) {
    const Schedule &k = *reinterpret_cast<const Schedule *>(schedule);
    uint32_t l = LoadBe32(in), r = LoadBe32(in + 4);
    EncryptWords(k, l, r);
    StoreBe32(out, l);
    StoreBe32(out + 4, r);
}

}  // namespace

const CipherMember kBlowfish = {8, Setup, Crypt, nullptr};

}  // namespace korvan::crypto

using korvan::crypto::kBlowfish;
using korvan::crypto::OneShotBlockMode;

extern "C" {

BN_API int BN_Blowfish_ECB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                           const unsigned char *key, unsigned int keyLen, int direction) {
    return OneShotBlockMode(kBlowfish, BN_MODE_ECB, out, outLen, in, inLen, key, keyLen, nullptr, 0, direction);
}

BN_API int BN_Blowfish_CBC(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                           const unsigned char *key, unsigned int keyLen, unsigned char *iv, int direction) {
    return OneShotBlockMode(kBlowfish, BN_MODE_CBC, out, outLen, in, inLen, key, keyLen, iv, 0, direction);
}

}  // extern "C"
