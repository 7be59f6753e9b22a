#include "csp_ops.h"

#include <cstring>
#include <vector>

#include "rsa_keys.h"

namespace korvan::cert {
namespace {

Bytes view(const BIN *b) {
    if (!b || !b->data || b->len <= 0) return {};
    return {b->data, static_cast<std::size_t>(b->len)};
}

bool readable(const BIN *b) {
    return b && b->len >= 0 && (b->data || b->len == 0);
}

// Hands a result block of len bytes over to out (the caller's empty BIN).
int hand_over(BIN *out, const uint8_t *bytes, int len) {
    auto *block = static_cast<unsigned char *>(KVL_malloc(len));
    if (!block) return kCspNoMemory;
    std::memcpy(block, bytes, static_cast<std::size_t>(len));
    KVL_free(out->data);
    out->data = block;
    out->len = len;
    return 0;
}

constexpr int kMaxModulusBytes = 1024;  // 8192-bit keys

}  // namespace

int compute_signature(BIN *signatureOut, const BIN *data, const BIN *privateKey, int scheme) {
    if (!signatureOut || !readable(data) || !privateKey) return kCspBadArgument;
    if (scheme != kSchemeRawPkcs1Signature) return kCspBadScheme;
    PrivateKey key = load_private_key(view(privateKey));
    if (!key) return kCspBadKey;
    // The signature is as long as the modulus, which is shorter than the key's encoding.
    std::vector<uint8_t> block(static_cast<std::size_t>(privateKey->len));
    int length = 0;
    // The crypto library checks its CRT result with the public operation before it returns.
    const Bytes input = view(data);
    if (int rc = BN_PKCS1_V15_Sign(block.data(), &length, -1, input.data(), static_cast<int>(input.size()), key.get()))
        return rc;
    return hand_over(signatureOut, block.data(), length);
}

int public_encrypt(BIN *out, const BIN *data, const BIN *publicKey, int scheme) {
    if (!out || !readable(data) || !publicKey) return kCspBadArgument;
    if (scheme != kSchemePkcs1Encryption) return kCspBadScheme;
    PublicKey key = load_public_key(view(publicKey));
    if (!key) return kCspBadKey;
    if (BN_BigInt_ByteLength(key->modulus) > kMaxModulusBytes) return kCspBadKey;
    uint8_t block[kMaxModulusBytes];
    int length = 0;
    const Bytes input = view(data);
    if (int rc = BN_PKCS1_V15_Encrypt(block, &length, input.data(), static_cast<int>(input.size()), key.get()))
        return rc;
    return hand_over(out, block, length);
}

int verify_signature(const BIN *signature, const BIN *data, const BIN *publicKey, int scheme) {
    if (!readable(signature) || !readable(data) || !publicKey) return kCspBadArgument;
    if (scheme != kSchemeRawPkcs1Signature) return kCspBadScheme;
    PublicKey key = load_public_key(view(publicKey));
    if (!key) return kCspBadKey;
    const Bytes sig = view(signature), input = view(data);
    static const uint8_t kNothing = 0;
    return BN_PKCS1_V15_Verify(sig.empty() ? &kNothing : sig.data(), static_cast<int>(sig.size()), -1, input.data(),
                               static_cast<int>(input.size()), key.get());
}

}  // namespace korvan::cert
