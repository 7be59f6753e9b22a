// The crypto seam over KorvanCrypto_v20's hash, cipher and random interfaces.
#include <cstring>

#include "KorvanCrypto.h"
#include "crypto_port.h"

namespace kssl::crypto {

static_assert(sizeof(HashContext) == sizeof(::HashContext), "running hashes are the library's contexts");
static_assert(kCipherContextSize == BN_CIPHER_CONTEXT_SIZE, "stream contexts are the library's contexts");

namespace {

::HashContext *lib(HashContext &ctx) {
    return reinterpret_cast<::HashContext *>(ctx.bytes);
}

CipherParams cbc_params(ByteView iv) {
    CipherParams p{};
    p.mode = BN_MODE_CBC;
    std::memcpy(p.iv, iv.data(), iv.size());
    p.ivLen = static_cast<unsigned int>(iv.size());
    p.padding = BN_PAD_NONE;
    return p;
}

}  // namespace

int hash_init(HashContext &ctx, int hashId) {
    return BN_Hash_Init(lib(ctx), hashId);
}

int hash_update(HashContext &ctx, ByteView data) {
    if (data.empty()) return 0;
    return BN_Hash_Update(lib(ctx), data.data(), static_cast<int>(data.size()));
}

int hash_final(HashContext &ctx, uint8_t *out) {
    int length = 0;
    const int e = BN_Hash_Final(lib(ctx), out, &length);
    return e != 0 ? e : length;
}

int stream_init(void *ctx, ByteView key, int cipherId) {
    CipherParams p{};
    p.mode = BN_MODE_ECB;
    p.padding = BN_PAD_NONE;
    return BN_Cipher_Encrypt_Init(static_cast<CipherContext *>(ctx), key.data(), static_cast<unsigned int>(key.size()),
                                  cipherId, &p);
}

int stream_update(void *ctx, bool encrypt, const uint8_t *in, size_t length, uint8_t *out) {
    unsigned int written = 0;
    auto *c = static_cast<CipherContext *>(ctx);
    const auto n = static_cast<unsigned int>(length);
    const int e =
        encrypt ? BN_Cipher_Encrypt_Update(c, out, &written, in, n) : BN_Cipher_Decrypt_Update(c, out, &written, in, n);
    return (e != 0 || written != n) ? (e ? e : -1) : 0;
}

int cbc_encrypt(int cipherId, ByteView key, ByteView iv, const uint8_t *in, size_t length, uint8_t *out) {
    const CipherParams p = cbc_params(iv);
    unsigned int written = 0;
    const int e = BN_Cipher_Encrypt(out, &written, in, static_cast<unsigned int>(length), key.data(),
                                    static_cast<unsigned int>(key.size()), cipherId, &p);
    return (e != 0 || written != length) ? (e ? e : -1) : 0;
}

int cbc_decrypt(int cipherId, ByteView key, ByteView iv, const uint8_t *in, size_t length, uint8_t *out) {
    const CipherParams p = cbc_params(iv);
    unsigned int written = 0;
    const int e = BN_Cipher_Decrypt(out, &written, in, static_cast<unsigned int>(length), key.data(),
                                    static_cast<unsigned int>(key.size()), cipherId, &p);
    return (e != 0 || written != length) ? (e ? e : -1) : 0;
}

void random_bytes(uint8_t *out, size_t length) {
    BN_GetRandom(out, static_cast<int>(length));
}

}  // namespace kssl::crypto
