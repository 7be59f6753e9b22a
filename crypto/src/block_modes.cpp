// ECB, CBC, CFB, OFB and CTR over whole segments, shared by the cipher interface and the
// one-shot calls.
#include "block_cipher.h"

#include "KorvanCrypto.h"
#include "bytes.h"

#include <cstring>

namespace korvan::crypto {
namespace {

constexpr size_t kMaxBlock = 32;

// CFB and OFB: the register is encrypted, n bytes of the result are used, and the
// register moves left by n with feedback bytes appended.
template <bool kOutputFeedback, bool kDecrypt>
void FeedbackSegments(const ModeRun &run, uint8_t *out, const uint8_t *in, size_t segments) {
    const size_t b = run.cipher.blockSize, n = run.feedback;
    uint8_t keystream[kMaxBlock];
    for (size_t s = 0; s < segments; ++s, in += n, out += n) {
        run.cipher.crypt(run.schedule, kForward, run.iv, keystream);
        uint8_t feedback[kMaxBlock];
        for (size_t i = 0; i < n; ++i) {
            uint8_t x = in[i];
            out[i] = x ^ keystream[i];
            feedback[i] = kOutputFeedback ? keystream[i] : kDecrypt ? x : out[i];
        }
        std::memmove(run.iv, run.iv + n, b - n);
        std::memcpy(run.iv + b - n, feedback, n);
    }
    SecureZero(keystream, sizeof keystream);
}

void CounterSegments(const ModeRun &run, uint8_t *out, const uint8_t *in, size_t blocks) {
    const size_t b = run.cipher.blockSize;
    uint8_t keystream[kMaxBlock];
    for (size_t s = 0; s < blocks; ++s, in += b, out += b) {
        run.cipher.crypt(run.schedule, kForward, run.iv, keystream);
        XorBytes(out, in, keystream, b);
        IncrementCounter(run.iv, run.ivLen);
    }
    SecureZero(keystream, sizeof keystream);
}

}  // namespace

void IncrementCounter(uint8_t *counter, size_t len) {
    for (size_t i = len; i-- > 0;)
        if (++counter[i] != 0) break;
}

void EncryptSegments(const ModeRun &run, uint8_t *out, const uint8_t *in, size_t segments) {
    if (run.cipher.blocks && run.cipher.blocks(run, false, out, in, segments)) return;
    const size_t b = run.cipher.blockSize;
    switch (run.mode) {
    case BN_MODE_ECB:
        for (size_t s = 0; s < segments; ++s) run.cipher.crypt(run.schedule, kForward, in + s * b, out + s * b);
        break;
    case BN_MODE_CBC: {
        uint8_t x[kMaxBlock];
        for (size_t s = 0; s < segments; ++s, in += b, out += b) {
            XorBytes(x, in, run.iv, b);
            run.cipher.crypt(run.schedule, kForward, x, out);
            std::memcpy(run.iv, out, b);
        }
        break;
    }
    case BN_MODE_CFB:
        FeedbackSegments<false, false>(run, out, in, segments);
        break;
    case BN_MODE_OFB:
        FeedbackSegments<true, false>(run, out, in, segments);
        break;
    case BN_MODE_CTR:
        CounterSegments(run, out, in, segments);
        break;
    }
}

void DecryptSegments(const ModeRun &run, uint8_t *out, const uint8_t *in, size_t segments) {
    if (run.cipher.blocks && run.cipher.blocks(run, true, out, in, segments)) return;
    const size_t b = run.cipher.blockSize;
    switch (run.mode) {
    case BN_MODE_ECB:
        for (size_t s = 0; s < segments; ++s) run.cipher.crypt(run.schedule, kInverse, in + s * b, out + s * b);
        break;
    case BN_MODE_CBC: {
        uint8_t cipherBlock[kMaxBlock], plain[kMaxBlock];
        for (size_t s = 0; s < segments; ++s, in += b, out += b) {
            std::memcpy(cipherBlock, in, b);  // in and out may be the same buffer
            run.cipher.crypt(run.schedule, kInverse, cipherBlock, plain);
            XorBytes(out, plain, run.iv, b);
            std::memcpy(run.iv, cipherBlock, b);
        }
        SecureZero(plain, sizeof plain);
        break;
    }
    case BN_MODE_CFB:
        FeedbackSegments<false, true>(run, out, in, segments);
        break;
    case BN_MODE_OFB:
        FeedbackSegments<true, true>(run, out, in, segments);
        break;
    case BN_MODE_CTR:
        CounterSegments(run, out, in, segments);
        break;
    }
}

int OneShotBlockMode(const CipherMember &cipher, int mode, uint8_t *out, unsigned int *outLen, const uint8_t *in,
                     unsigned int inLen, const uint8_t *key, size_t keyLen, uint8_t *iv, unsigned int segmentBytes,
                     int direction, int cipherParam) {
    const size_t b = cipher.blockSize;
    const bool feedbackMode = mode == BN_MODE_CFB || mode == BN_MODE_OFB;
    const size_t segment = feedbackMode ? segmentBytes : b;
    if (!out || !outLen || !in || !key || (mode != BN_MODE_ECB && !iv)) return BN_ERR_INVALID_ARGUMENT;
    if (direction != BN_ENCRYPT && direction != BN_DECRYPT) return BN_ERR_INVALID_ARGUMENT;
    if (segment == 0 || segment > b || inLen % segment != 0) return BN_ERR_INVALID_ARGUMENT;

    uint32_t schedule[kScheduleWords];
    // CFB and OFB only ever encrypt the register.
    int setupDirection = feedbackMode ? kForward : direction;
    if (cipher.setup(schedule, key, keyLen, setupDirection, cipherParam) != 0) return BN_ERR_INVALID_ARGUMENT;
    uint8_t reg[kMaxBlock] = {};
    if (iv) std::memcpy(reg, iv, b);
    ModeRun run{cipher, schedule, mode, segment, reg, b};
    if (direction == BN_ENCRYPT || mode == BN_MODE_OFB)
        EncryptSegments(run, out, in, inLen / segment);
    else
        DecryptSegments(run, out, in, inLen / segment);
    if (iv) std::memcpy(iv, reg, b);
    *outLen = inLen;
    SecureZero(schedule, sizeof schedule);
    return 0;
}

}  // namespace korvan::crypto
