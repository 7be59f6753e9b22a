// The symmetric cipher interface: one 4,580-byte context, the modes, the holding back of
// part segments, the padding and its check.
#include "KorvanCrypto.h"

#include "block_cipher.h"
#include "bytes.h"
#include "cipher_table.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace korvan::crypto {
namespace {

constexpr size_t kMaxBlock = 32;

struct CipherContextLayout {
    int32_t cipherId;
    CipherInfo info;
    CipherParams params;  // params.iv is the running chaining value, register or counter
    int32_t decrypting;
    uint32_t pendingLen;
    uint8_t pending[kMaxBlock];
    uint32_t lastPlainLen;  // decryption: the last plaintext block, for the padding check
    uint8_t lastPlain[kMaxBlock];
    uint32_t counterUsed;  // CTR decryption: keystream bytes used of the current counter
    uint8_t counterKeystream[kMaxBlock];
    uint32_t schedule[kScheduleWords];
};
static_assert(sizeof(CipherParams) == 52);
static_assert(sizeof(CipherContextLayout) <= sizeof(CipherContext));
static_assert(alignof(CipherContextLayout) <= alignof(CipherContext));

CipherContextLayout &Layout(CipherContext *ctx) {
    return *reinterpret_cast<CipherContextLayout *>(ctx);
}

const CipherMember &Member(const CipherContextLayout &c) {
    return *FindCipherMember(c.cipherId);
}

bool IsStream(const CipherContextLayout &c) {
    return c.info.isBlockCipher == 0;
}

size_t SegmentSize(const CipherContextLayout &c) {
    int mode = c.params.mode;
    return mode == BN_MODE_CFB || mode == BN_MODE_OFB ? c.params.feedback : size_t(c.info.blockSize);
}

ModeRun RunOf(CipherContextLayout &c) {
    return ModeRun{Member(c), c.schedule, c.params.mode, SegmentSize(c), c.params.iv, c.params.ivLen};
}

int Init(CipherContext *ctx, const uint8_t *key, unsigned int keyLen, int cipherId, const CipherParams *params,
         bool decrypting) {
    if (!ctx || !key || !params) return BN_ERR_INVALID_ARGUMENT;
    std::memset(ctx, 0, sizeof *ctx);
    CipherContextLayout &c = Layout(ctx);
    c.cipherId = cipherId;
    c.decrypting = decrypting;
    const CipherInfo *info = FindCipherInfo(cipherId);
    const CipherMember *member = FindCipherMember(cipherId);
    if (!info || !member) return BN_ERR_UNKNOWN_CIPHER;
    c.info = *info;
    const size_t block = size_t(info->blockSize);
    if (info->isBlockCipher) {
        c.params = *params;
        const int mode = c.params.mode;
        if (mode < BN_MODE_ECB || mode > BN_MODE_CTR) return BN_ERR_BAD_MODE;
        // The register never reaches past the iv field, and a CTR counter is one block.
        if (mode != BN_MODE_ECB && (c.params.ivLen < block || c.params.ivLen > sizeof c.params.iv ||
                                    (mode == BN_MODE_CTR && c.params.ivLen > block)))
            return BN_ERR_BAD_IV_LENGTH;
        const bool feedbackMode = mode == BN_MODE_CFB || mode == BN_MODE_OFB;
        if (feedbackMode && (c.params.feedback < 1 || c.params.feedback > block)) return BN_ERR_BAD_FEEDBACK;
        if (c.params.padding < BN_PAD_NONE || c.params.padding > BN_PAD_PKCS5) return BN_ERR_BAD_PADDING_TYPE;
        // A padded block must divide into whole segments, and a counter stream takes no padding.
        if (c.params.padding != BN_PAD_NONE) {
            if (feedbackMode && block % c.params.feedback != 0) return BN_ERR_BAD_FEEDBACK;
            if (mode == BN_MODE_CTR) return BN_ERR_BAD_PADDING_TYPE;
        }
    }
    if (keyLen < unsigned(info->minKeyLen)) return BN_ERR_KEY_TOO_SHORT;
    const bool inverse =
        decrypting && info->isBlockCipher && (c.params.mode == BN_MODE_ECB || c.params.mode == BN_MODE_CBC);
    return member->setup(c.schedule, key, keyLen, inverse ? kInverse : kForward, params->cipherParam);
}

// A block-mode update: complete a held-back segment, run whole segments, hold the rest.
template <class Process>
unsigned int HoldBackUpdate(CipherContextLayout &c, uint8_t *out, const uint8_t *in, size_t inLen, Process &&process) {
    const size_t seg = SegmentSize(c);
    if (c.pendingLen && c.pendingLen + inLen < seg) {
        std::memcpy(c.pending + c.pendingLen, in, inLen);
        c.pendingLen += uint32_t(inLen);
        return 0;
    }
    size_t written = 0;
    if (c.pendingLen) {
        size_t fill = seg - c.pendingLen;
        std::memcpy(c.pending + c.pendingLen, in, fill);
        process(out, c.pending, 1);
        in += fill;
        inLen -= fill;
        written = seg;
        c.pendingLen = 0;
    }
    size_t segments = inLen / seg;
    process(out + written, in, segments);
    written += segments * seg;
    c.pendingLen = uint32_t(inLen - segments * seg);
    std::memcpy(c.pending, in + segments * seg, c.pendingLen);
    return unsigned(written);
}

// Keeps the last block of plaintext produced so far, across calls.
void RememberPlaintext(CipherContextLayout &c, const uint8_t *plain, size_t len) {
    const size_t block = size_t(c.info.blockSize);
    if (len >= block) {
        std::memcpy(c.lastPlain, plain + len - block, block);
        c.lastPlainLen = uint32_t(block);
        return;
    }
    size_t keep = std::min(size_t(c.lastPlainLen), block - len);
    std::memmove(c.lastPlain, c.lastPlain + c.lastPlainLen - keep, keep);
    std::memcpy(c.lastPlain + keep, plain, len);
    c.lastPlainLen = uint32_t(keep + len);
}

// CTR decryption holds nothing back: a part block uses the leading keystream bytes of the
// current counter, which advances once all of its keystream is used.
size_t CounterDecrypt(CipherContextLayout &c, uint8_t *out, const uint8_t *in, size_t len) {
    const size_t block = size_t(c.info.blockSize);
    const CipherMember &cipher = Member(c);
    size_t done = 0;
    auto useKeystream = [&](size_t n) {
        XorBytes(out + done, in + done, c.counterKeystream + c.counterUsed, n);
        c.counterUsed += uint32_t(n);
        done += n;
        if (c.counterUsed == block) {
            IncrementCounter(c.params.iv, c.params.ivLen);
            c.counterUsed = 0;
        }
    };
    if (c.counterUsed) useKeystream(std::min(len, block - c.counterUsed));
    size_t blocks = (len - done) / block;
    ModeRun run = RunOf(c);
    DecryptSegments(run, out + done, in + done, blocks);
    done += blocks * block;
    if (done < len) {
        cipher.crypt(c.schedule, kForward, c.params.iv, c.counterKeystream);
        useKeystream(len - done);
    }
    return len;
}

}  // namespace

size_t HeldBackBytes(const CipherContext &ctx) {
    return reinterpret_cast<const CipherContextLayout &>(ctx).pendingLen;
}

void CopyChainingValue(const CipherContext &ctx, uint8_t *out) {
    const CipherContextLayout &c = reinterpret_cast<const CipherContextLayout &>(ctx);
    std::memcpy(out, c.params.iv, size_t(c.info.blockSize));
}

}  // namespace korvan::crypto

using namespace korvan::crypto;

extern "C" {

BN_API CipherContext *BN_Cipher_New(void) {
    return static_cast<CipherContext *>(std::calloc(1, sizeof(CipherContext)));
}

BN_API void BN_Cipher_Free(CipherContext *ctx) {
    if (!ctx) return;
    SecureZero(ctx, sizeof *ctx);
    std::free(ctx);
}

BN_API int BN_Cipher_Encrypt_Init(CipherContext *ctx, const unsigned char *key, unsigned int keyLen, int cipherId,
                                  const CipherParams *params) {
    return Init(ctx, key, keyLen, cipherId, params, false);
}

BN_API int BN_Cipher_Decrypt_Init(CipherContext *ctx, const unsigned char *key, unsigned int keyLen, int cipherId,
                                  const CipherParams *params) {
    return Init(ctx, key, keyLen, cipherId, params, true);
}

BN_API int BN_Cipher_Encrypt_Update(CipherContext *ctx, unsigned char *out, unsigned int *outLen,
                                    const unsigned char *in, unsigned int inLen) {
    if (!ctx || !out || !outLen || !in) return BN_ERR_INVALID_ARGUMENT;
    CipherContextLayout &c = Layout(ctx);
    if (!FindCipherMember(c.cipherId)) return BN_ERR_UNKNOWN_CIPHER;
    if (IsStream(c)) {
        Member(c).stream(c.schedule, out, in, inLen);
        *outLen = inLen;
        return 0;
    }
    ModeRun run = RunOf(c);
    *outLen = HoldBackUpdate(c, out, in, inLen,
                             [&](uint8_t *o, const uint8_t *i, size_t n) { EncryptSegments(run, o, i, n); });
    return 0;
}

BN_API int BN_Cipher_Decrypt_Update(CipherContext *ctx, unsigned char *out, unsigned int *outLen,
                                    const unsigned char *in, unsigned int inLen) {
    if (!ctx || !out || !outLen || !in) return BN_ERR_INVALID_ARGUMENT;
    CipherContextLayout &c = Layout(ctx);
    if (!FindCipherMember(c.cipherId)) return BN_ERR_UNKNOWN_CIPHER;
    if (IsStream(c)) {
        Member(c).stream(c.schedule, out, in, inLen);
        *outLen = inLen;
        return 0;
    }
    size_t written;
    if (c.params.mode == BN_MODE_CTR) {
        written = CounterDecrypt(c, out, in, inLen);
    } else {
        ModeRun run = RunOf(c);
        written = HoldBackUpdate(c, out, in, inLen,
                                 [&](uint8_t *o, const uint8_t *i, size_t n) { DecryptSegments(run, o, i, n); });
    }
    if (written) RememberPlaintext(c, out, written);
    *outLen = unsigned(written);
    return 0;
}

BN_API int BN_Cipher_Encrypt_Final(CipherContext *ctx, unsigned char *out, unsigned int *outLen) {
    if (!ctx || !out || !outLen) return BN_ERR_INVALID_ARGUMENT;
    CipherContextLayout &c = Layout(ctx);
    if (!FindCipherMember(c.cipherId)) return BN_ERR_UNKNOWN_CIPHER;
    *outLen = 0;
    if (IsStream(c)) return 0;
    const size_t block = size_t(c.info.blockSize);
    const size_t pending = c.pendingLen;
    if (c.params.mode == BN_MODE_CTR && pending) {
        uint8_t keystream[kMaxBlock];
        Member(c).crypt(c.schedule, kForward, c.params.iv, keystream);
        XorBytes(out, c.pending, keystream, pending);
        IncrementCounter(c.params.iv, c.params.ivLen);
        SecureZero(keystream, sizeof keystream);
        c.pendingLen = 0;
        *outLen = unsigned(pending);
        return 0;
    }
    if (c.params.padding == BN_PAD_NONE) return pending ? BN_ERR_INCOMPLETE_BLOCK : 0;
    uint8_t padded[kMaxBlock];
    std::memcpy(padded, c.pending, pending);
    const size_t fill = block - pending;
    switch (c.params.padding) {
    case BN_PAD_ZERO:
        std::memset(padded + pending, 0, fill);
        break;
    case BN_PAD_ONE_ZEROS:
        padded[pending] = 0x80;
        std::memset(padded + pending + 1, 0, fill - 1);
        break;
    default:
        std::memset(padded + pending, int(fill), fill);
        break;
    }
    c.pendingLen = 0;
    int status = BN_Cipher_Encrypt_Update(ctx, out, outLen, padded, unsigned(block));
    SecureZero(padded, sizeof padded);
    return status;
}

BN_API int BN_Cipher_Decrypt_Final(CipherContext *ctx, unsigned int *padLen) {
    if (!ctx || !padLen) return BN_ERR_INVALID_ARGUMENT;
    *padLen = 0;
    CipherContextLayout &c = Layout(ctx);
    if (!FindCipherMember(c.cipherId)) return BN_ERR_UNKNOWN_CIPHER;
    if (IsStream(c)) return 0;
    if (c.pendingLen) return BN_ERR_INCOMPLETE_CIPHERTEXT;
    const size_t block = size_t(c.info.blockSize);
    const size_t have = c.lastPlainLen;
    const uint8_t *last = c.lastPlain;
    switch (c.params.padding) {
    case BN_PAD_ONE_ZEROS: {
        size_t zeros = 0;
        while (zeros < have && zeros < block - 1 && last[have - 1 - zeros] == 0) ++zeros;
        if (zeros >= have || last[have - 1 - zeros] != 0x80) return BN_ERR_BAD_PADDING;
        *padLen = unsigned(zeros + 1);
        return 0;
    }
    case BN_PAD_PKCS5: {
        if (have == 0) return BN_ERR_BAD_PADDING;
        size_t n = last[have - 1];
        if (n < 1 || n > block || n > have) return BN_ERR_BAD_PADDING;
        for (size_t i = 2; i <= n; ++i)
            if (last[have - i] != n) return BN_ERR_BAD_PADDING;
        *padLen = unsigned(n);
        return 0;
    }
    default:
        return 0;
    }
}

BN_API int BN_Cipher_Encrypt(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                             const unsigned char *key, unsigned int keyLen, int cipherId, const CipherParams *params) {
    if (!out || !outLen || !in) return BN_ERR_INVALID_ARGUMENT;
    CipherContext ctx;
    unsigned int updateLen = 0, finalLen = 0;
    int status = BN_Cipher_Encrypt_Init(&ctx, key, keyLen, cipherId, params);
    if (status == 0) status = BN_Cipher_Encrypt_Update(&ctx, out, &updateLen, in, inLen);
    if (status == 0) status = BN_Cipher_Encrypt_Final(&ctx, out + updateLen, &finalLen);
    if (status == 0) *outLen = updateLen + finalLen;
    SecureZero(&ctx, sizeof ctx);
    return status;
}

BN_API int BN_Cipher_Decrypt(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                             const unsigned char *key, unsigned int keyLen, int cipherId, const CipherParams *params) {
    if (!out || !outLen || !in || !key || !params) return BN_ERR_INVALID_ARGUMENT;
    CipherContext ctx;
    unsigned int updateLen = 0, padLen = 0;
    int status = BN_Cipher_Decrypt_Init(&ctx, key, keyLen, cipherId, params);
    if (status == 0) status = BN_Cipher_Decrypt_Update(&ctx, out, &updateLen, in, inLen);
    if (status == 0) status = BN_Cipher_Decrypt_Final(&ctx, &padLen);
    if (status == 0) *outLen = updateLen - padLen;
    SecureZero(&ctx, sizeof ctx);
    return status;
}

}  // extern "C"
