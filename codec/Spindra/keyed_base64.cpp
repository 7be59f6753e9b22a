// The base64 form of the keyed encryption: the CBC ciphertext of a short text and an SSL
// 3.0 style keyed digest of the plaintext, each in base64, joined by ";".
#include "KorvanCrypto.h"
#include "KorvanIO.h"
#include "Spindra.h"
#include "keyed_types.h"
#include "text_codecs.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(KwCryptContext) == 16 && offsetof(KwCryptContext, digestType) == 1);
static_assert(offsetof(KwCryptContext, digestKey) == 4 && offsetof(KwCryptContext, cipherKey) == 8 &&
              offsetof(KwCryptContext, iv) == 12);
#endif

namespace korvan::spindra {
namespace {

// Texts beyond this many bytes are refused, so every length below fits an int.
constexpr int kMaxInput = 0x3fffffff;

// A zeroed scratch block from KorvanIO_v20, wiped when it goes.
class Scratch {
public:
    explicit Scratch(size_t size)
        : size_(size), data_(static_cast<uint8_t *>(KVL_calloc(int(std::max<size_t>(size, 1)), 1))) {}
    ~Scratch() {
        if (!data_) return;
        Wipe(data_, size_);
        KVL_free(data_);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    explicit operator bool() const { return data_ != nullptr; }
    uint8_t *data() const { return data_; }

private:
    size_t size_;
    uint8_t *data_;
};

size_t Base64Length(size_t bytes) {
    return 4 * ((bytes + 2) / 3);
}

bool Usable(const KwCryptContext *ctx) {
    return ctx && ctx->digestKey && ctx->cipherKey && ctx->iv;
}

CipherParams CbcParams(const KwCipher &cipher, const uint8_t *iv, int padding) {
    CipherParams p{};
    p.mode = BN_MODE_CBC;
    std::memcpy(p.iv, iv, cipher.ivBytes);
    p.ivLen = unsigned(cipher.ivBytes);
    p.padding = padding;
    return p;
}

// The length of valid PKCS#5 padding at the end of a whole number of blocks, 0 when it is
// not valid; it reads the whole last block whatever it finds.
size_t PaddingLength(const uint8_t *plain, size_t length, size_t block) {
    if (length < block) return 0;
    const unsigned pad = plain[length - 1];
    unsigned bad = unsigned(pad == 0) | unsigned(pad > block);
    for (size_t i = 0; i < block; ++i) bad |= unsigned(i < pad) & unsigned(plain[length - 1 - i] != pad);
    return bad ? 0 : pad;
}

bool SameBytes(const uint8_t *a, const uint8_t *b, size_t n) {
    unsigned diff = 0;
    for (size_t i = 0; i < n; ++i) diff |= unsigned(a[i] ^ b[i]);
    return diff == 0;
}

int EncryptBase64(const KwCryptContext &ctx, char **text, int *textLength, const uint8_t *plain, size_t length) {
    const KwDigest *digest = FindKwDigest(ctx.digestType);
    if (!digest) return BNKW_ERR_INPUT;
    SecretBytes<kMaxKwDigest> mac;
    if (!KeyedDigest(*digest, ctx.digestKey, plain, length, mac.bytes)) return BNKW_ERR_INPUT;
    const KwCipher *cipher = FindKwCipher(ctx.cipherType);
    if (!cipher) return BNKW_ERR_CIPHER;
    Scratch cipherText(length + cipher->blockBytes);
    if (!cipherText) return BNKW_ERR_INPUT;
    const CipherParams p = CbcParams(*cipher, ctx.iv, BN_PAD_PKCS5);
    unsigned written = 0;
    // An external cipher whose module cannot be loaded fails here; nothing is encoded then.
    if (BN_Cipher_Encrypt(cipherText.data(), &written, plain, unsigned(length), ctx.cipherKey,
                          unsigned(cipher->keyBytes), cipher->cipherId, &p) != 0)
        return BNKW_ERR_CIPHER;
    const size_t total = Base64Length(written) + 1 + Base64Length(digest->digestBytes);
    auto *out = static_cast<char *>(KVL_calloc(int(total + 1), 1));
    if (!out) return BNKW_ERR_INPUT;
    int at = codec::Base64Encode(out, cipherText.data(), int(written));
    out[at++] = ';';
    at += codec::Base64Encode(out + at, mac.bytes, int(digest->digestBytes));
    *text = out;
    *textLength = at;
    return 0;
}

// Padding and digest are both checked before either is reported, and both failures give
// the same result, so a changed ciphertext teaches nothing about its plaintext.
int DecryptBase64(const KwCryptContext &ctx, const uint8_t *cipherKey, uint8_t **plain, int *plainLength,
                  const char *text, size_t length) {
    const char *semicolon = static_cast<const char *>(std::memchr(text, ';', length));
    if (!semicolon) return BNKW_ERR_INPUT;
    const size_t cipherChars = size_t(semicolon - text), digestChars = length - cipherChars - 1;

    constexpr size_t kMaxDigestChars = 4 * ((kMaxKwDigest + 2) / 3);
    if (codec::TrimBase64Text(semicolon + 1, int(digestChars)).size() > kMaxDigestChars) return BNKW_ERR_INPUT;
    uint8_t received[3 * kMaxDigestChars / 4];
    const int receivedLength = codec::Base64Decode(received, semicolon + 1, int(digestChars));
    if (receivedLength <= 0) return BNKW_ERR_INPUT;

    Scratch cipherText(3 * (cipherChars / 4));
    if (!cipherText) return BNKW_ERR_INPUT;
    const int cipherLength = codec::Base64Decode(cipherText.data(), text, int(cipherChars));
    if (cipherLength < 1) return BNKW_ERR_DECODE;

    const KwCipher *cipher = FindKwCipher(ctx.cipherType);
    if (!cipher) return BNKW_ERR_CIPHER;
    Scratch decrypted{size_t(cipherLength)};
    if (!decrypted) return BNKW_ERR_INPUT;
    const CipherParams p = CbcParams(*cipher, ctx.iv, BN_PAD_NONE);
    unsigned written = 0;
    const int status = BN_Cipher_Decrypt(decrypted.data(), &written, cipherText.data(), unsigned(cipherLength),
                                         cipherKey, unsigned(cipher->keyBytes), cipher->cipherId, &p);
    if (status == BN_ERR_EXTERNAL_MODULE_A || status == BN_ERR_EXTERNAL_MODULE_B) return BNKW_ERR_CIPHER;
    if (status != 0) return BNKW_ERR_NOT_AUTHENTIC;  // not a whole number of blocks

    const KwDigest *digest = FindKwDigest(ctx.digestType);
    if (!digest) return BNKW_ERR_DECODE;
    const size_t padding = PaddingLength(decrypted.data(), written, cipher->blockBytes);
    const size_t plainBytes = written - padding;
    SecretBytes<kMaxKwDigest> expected;
    if (!KeyedDigest(*digest, ctx.digestKey, decrypted.data(), plainBytes, expected.bytes)) return BNKW_ERR_DECODE;
    const bool authentic = (padding != 0) & (size_t(receivedLength) == digest->digestBytes) &
                           SameBytes(expected.bytes, received, digest->digestBytes);
    if (!authentic) return BNKW_ERR_NOT_AUTHENTIC;

    auto *out = static_cast<uint8_t *>(KVL_calloc(int(plainBytes + 1), 1));
    if (!out) return BNKW_ERR_INPUT;
    std::memcpy(out, decrypted.data(), plainBytes);
    *plain = out;
    *plainLength = int(plainBytes);
    return 0;
}

bool DecryptArguments(const KwCryptContext *ctx, unsigned char **plain, int *plainLength, const char *text,
                      int textLength) {
    return Usable(ctx) && plain && plainLength && text && textLength > 0 && textLength <= kMaxInput;
}

}  // namespace
}  // namespace korvan::spindra

using namespace korvan::spindra;

extern "C" int BNKW_Encrypt_Base64(const KwCryptContext *ctx, char **text, int *textLength, const unsigned char *plain,
                                   int plainLength) {
    if (!Usable(ctx) || !text || !textLength || !plain || plainLength <= 0 || plainLength > kMaxInput)
        return BNKW_ERR_INPUT;
    return EncryptBase64(*ctx, text, textLength, plain, size_t(plainLength));
}

extern "C" int BNKW_Decrypt_Base64(const KwCryptContext *ctx, unsigned char **plain, int *plainLength, const char *text,
                                   int textLength) {
    if (!DecryptArguments(ctx, plain, plainLength, text, textLength)) return BNKW_ERR_INPUT;
    return DecryptBase64(*ctx, ctx->cipherKey, plain, plainLength, text, size_t(textLength));
}

extern "C" int BNKW_Decrypt_Base64_Rev_XOR(const KwCryptContext *ctx, unsigned char **plain, int *plainLength,
                                           const char *text, int textLength) {
    if (!DecryptArguments(ctx, plain, plainLength, text, textLength)) return BNKW_ERR_INPUT;
    const KwCipher *cipher = FindKwCipher(ctx->cipherType);
    if (!cipher) return DecryptBase64(*ctx, ctx->cipherKey, plain, plainLength, text, size_t(textLength));
    SecretBytes<32> swapped;
    for (size_t i = 0; i + 1 < cipher->keyBytes; i += 2) {
        swapped.bytes[i] = ctx->cipherKey[i + 1];
        swapped.bytes[i + 1] = ctx->cipherKey[i];
    }
    return DecryptBase64(*ctx, swapped.bytes, plain, plainLength, text, size_t(textLength));
}

extern "C" int BNKW_Decrypt_Base64_REP(const KwCryptContext *, unsigned char **, int *, const char *, int) {
    return BNKW_ERR_INPUT;
}
