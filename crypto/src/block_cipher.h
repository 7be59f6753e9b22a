// The shape every cipher member gives the cipher interface and the one-shot calls: a key
// set-up into a schedule of 32-bit words and a one-block (or, for RC4, stream) operation.
#pragma once

#include <cstddef>
#include <cstdint>

struct CipherContext;

namespace korvan::crypto {

inline constexpr size_t kScheduleWords = 4168 / 4;  // room for the largest schedule
inline constexpr int kForward = 0;                  // BN_ENCRYPT
inline constexpr int kInverse = 1;                  // BN_DECRYPT

struct ModeRun;

struct CipherMember {
    size_t blockSize;  // 1 for the stream cipher
    // Fills the schedule for the direction; 0 or a library error code.
    int (*setup)(uint32_t *schedule, const uint8_t *key, size_t keyLen, int direction, int cipherParam);
    // One block; direction says which routine for members that choose per block.
    void (*crypt)(const uint32_t *schedule, int direction, const uint8_t *in, uint8_t *out);
    // The stream cipher's keystream XOR over len bytes (null for block ciphers).
    void (*stream)(uint32_t *schedule, uint8_t *out, const uint8_t *in, size_t len);
    // Whole blocks of a mode at once, for members with a faster way than block by block;
    // false leaves them to the generic loop.
    bool (*blocks)(const ModeRun &run, bool decrypt, uint8_t *out, const uint8_t *in, size_t count) = nullptr;
};

extern const CipherMember kAes, kAria, kSeed, kDes, kTripleDes, kRc4, kExternalA, kExternalABigEndian, kExternalB;
extern const CipherMember kBlowfish, kCast128, kRc2, kRc5, kSkipjack;

const CipherMember *FindCipherMember(int cipherId);

// Whole segments through one mode; the register (CBC chaining value, CFB/OFB register,
// CTR counter of ivLen bytes) is updated in place.
struct ModeRun {
    const CipherMember &cipher;
    const uint32_t *schedule;
    int mode;         // BN_MODE_*
    size_t feedback;  // CFB/OFB segment bytes
    uint8_t *iv;
    size_t ivLen;
};
void EncryptSegments(const ModeRun &run, uint8_t *out, const uint8_t *in, size_t segments);
void DecryptSegments(const ModeRun &run, uint8_t *out, const uint8_t *in, size_t segments);
// Increments a big-endian counter of len bytes, wrapping at the first byte.
void IncrementCounter(uint8_t *counter, size_t len);

// What the cipher MACs read of an interface context set up by an init: the count of
// held-back bytes, and the running chaining value (block-size bytes into out).
size_t HeldBackBytes(const CipherContext &ctx);
void CopyChainingValue(const CipherContext &ctx, uint8_t *out);

// The family pattern of the exported one-shot calls (ECB, CBC, CFB, OFB over whole
// segments, the register written back to iv). segmentBytes is ignored by ECB and CBC;
// cipherParam goes to the key set-up (RC2 effective key bits, RC5 rounds).
int OneShotBlockMode(const CipherMember &cipher, int mode, uint8_t *out, unsigned int *outLen, const uint8_t *in,
                     unsigned int inLen, const uint8_t *key, size_t keyLen, uint8_t *iv, unsigned int segmentBytes,
                     int direction, int cipherParam = 0);

}  // namespace korvan::crypto
