#include "keyed_types.h"

#include "KorvanCrypto.h"

#include <cstring>

namespace korvan::spindra {
namespace {

struct CipherEntry {
    unsigned type;
    KwCipher cipher;
};

constexpr CipherEntry kCiphers[] = {
    {21, {BN_CIPHER_TDES, 16, 16, 8}},    // 16-byte key: K1, K2, K1
    {31, {BN_CIPHER_SEED, 16, 16, 16}},   //
    {32, {BN_CIPHER_EXT_A, 16, 16, 16}},  //
    {33, {BN_CIPHER_ARIA, 16, 16, 16}},   //
    {34, {BN_CIPHER_ARIA, 32, 16, 16}},   //
    {35, {BN_CIPHER_EXT_B, 32, 32, 32}},
};

struct DigestEntry {
    unsigned type;
    KwDigest digest;
};

constexpr DigestEntry kDigests[] = {
    {1, {BN_HASH_MD5, 16, 48}},
    {11, {BN_HASH_SHA1, 20, 40}},
    {21, {BN_HASH_HAS160, 20, 40}},
};

bool FeedPad(HashContext &ctx, uint8_t byte, size_t count) {
    uint8_t pad[48];
    std::memset(pad, byte, count);
    return BN_Hash_Update(&ctx, pad, int(count)) == 0;
}

}  // namespace

const KwCipher *FindKwCipher(unsigned cipherType) {
    for (const auto &entry : kCiphers)
        if (entry.type == cipherType) return &entry.cipher;
    return nullptr;
}

const KwDigest *FindKwDigest(unsigned digestType) {
    for (const auto &entry : kDigests)
        if (entry.type == digestType) return &entry.digest;
    return nullptr;
}

bool KeyedDigest(const KwDigest &digest, const uint8_t *key, const uint8_t *data, size_t length, uint8_t *out) {
    HashContext ctx;
    uint8_t inner[kMaxKwDigest];
    int n = 0;
    const int keyLength = int(digest.digestBytes);
    bool ok = BN_Hash_Init(&ctx, digest.hashId) == 0 && BN_Hash_Update(&ctx, key, keyLength) == 0 &&
              FeedPad(ctx, 0x36, digest.padBytes) && BN_Hash_Update(&ctx, data, int(length)) == 0 &&
              BN_Hash_Final(&ctx, inner, &n) == 0;
    ok = ok && BN_Hash_Init(&ctx, digest.hashId) == 0 && BN_Hash_Update(&ctx, key, keyLength) == 0 &&
         FeedPad(ctx, 0x5c, digest.padBytes) && BN_Hash_Update(&ctx, inner, n) == 0 &&
         BN_Hash_Final(&ctx, out, &n) == 0;
    Wipe(inner, sizeof inner);
    Wipe(&ctx, sizeof ctx);
    return ok;
}

}  // namespace korvan::spindra
