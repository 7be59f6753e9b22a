// Dravik's digests and its keyed encryption, over KorvanCrypto_v20: SEED with PKCS#5
// padding in ECB or CBC.
#include <cstring>

#include "Dravik.h"
#include "KorvanCrypto.h"

namespace {

constexpr int kSeedKeyBytes = 16;
constexpr int kSeedBlock = 16;

// Hands a block of length bytes to an empty BIN the caller releases with KVL_MemFree.
void Deliver(BIN *out, unsigned char *block, int length) {
    KVL_free(out->data);
    out->data = block;
    out->len = length;
}

int Crypt(bool encrypt, const unsigned char *in, int length, const unsigned char *key, BIN *out, const char *ivText,
          int algorithm, int mode) {
    if (!out || !key || length < 0 || (!in && length > 0)) return KVL_CRYPT_ERR_ARGUMENT;
    if (algorithm != KVL_CIPHER_SEED || (mode != KVL_MODE_ECB && mode != KVL_MODE_CBC)) return KVL_CRYPT_ERR_ALGORITHM;
    CipherParams params{};
    params.mode = mode == KVL_MODE_CBC ? BN_MODE_CBC : BN_MODE_ECB;
    params.padding = BN_PAD_PKCS5;
    if (mode == KVL_MODE_CBC) {
        if (!ivText || std::strlen(ivText) < kSeedBlock) return KVL_CRYPT_ERR_ARGUMENT;
        std::memcpy(params.iv, ivText, kSeedBlock);
        params.ivLen = kSeedBlock;
    }
    // Encryption adds at most one block; decryption writes the padding before cutting it off.
    const int room = length + kSeedBlock;
    auto *block = static_cast<unsigned char *>(KVL_malloc(room));
    if (!block) return KVL_CRYPT_ERR_MEMORY;
    static const unsigned char kNoData[1] = {};
    const unsigned char *data = length ? in : kNoData;
    unsigned int written = 0;
    const int status =
        encrypt
            ? BN_Cipher_Encrypt(block, &written, data, unsigned(length), key, kSeedKeyBytes, BN_CIPHER_SEED, &params)
            : BN_Cipher_Decrypt(block, &written, data, unsigned(length), key, kSeedKeyBytes, BN_CIPHER_SEED, &params);
    if (status != 0) {
        std::memset(block, 0, size_t(room));
        KVL_free(block);
        return KVL_CRYPT_ERR_CIPHER;
    }
    Deliver(out, block, int(written));
    return 0;
}

}  // namespace

extern "C" int KVL_Hash(int algorithm, const unsigned char *data, int length, BIN *digest) {
    if (!digest || length < 0 || (!data && length > 0)) return KVL_CRYPT_ERR_ARGUMENT;
    if (algorithm != KVL_HASH_SHA256) return KVL_CRYPT_ERR_ALGORITHM;
    auto *block = static_cast<unsigned char *>(KVL_malloc(BN_HASH_MAX_DIGEST));
    if (!block) return KVL_CRYPT_ERR_MEMORY;
    int digestLength = 0;
    static const unsigned char kNoData[1] = {};
    if (BN_Hash(block, &digestLength, length ? data : kNoData, length, BN_HASH_SHA256) != 0) {
        KVL_free(block);
        return KVL_CRYPT_ERR_ALGORITHM;
    }
    Deliver(digest, block, digestLength);
    return 0;
}

extern "C" int KVL_Encryption(const unsigned char *in, int length, const unsigned char *key, BIN *out,
                              const char *ivText, int algorithm, int mode) {
    return Crypt(true, in, length, key, out, ivText, algorithm, mode);
}

extern "C" int KVL_Decryption(const unsigned char *in, int length, const unsigned char *key, BIN *out,
                              const char *ivText, int algorithm, int mode) {
    return Crypt(false, in, length, key, out, ivText, algorithm, mode);
}
