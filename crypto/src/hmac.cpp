// HMAC (RFC 2104) over any hash of the hash interface.
#include "bytes.h"
#include "mac_members.h"

#include <cstring>

namespace korvan::crypto {
namespace {

// K0 XOR the pad byte, block-size bytes, into the hash.
int FeedPaddedKey(HmacState &s, uint8_t pad) {
    uint8_t padded[kHmacMaxBlock];
    for (int i = 0; i < s.k0Len; ++i) padded[i] = s.k0[i] ^ pad;
    int status = BN_Hash_Update(&s.hash, padded, s.k0Len);
    SecureZero(padded, sizeof padded);
    return status;
}

}  // namespace

int HmacInit(HmacState &s, const uint8_t *key, size_t keyLen, int hashId) {
    s.hashId = hashId;
    int status = BN_Hash_GetInfo(&s.info, hashId);
    if (status != 0) return status;
    std::memset(s.k0, 0, sizeof s.k0);
    s.k0Len = s.info.blockSize;
    if (keyLen > size_t(s.info.blockSize)) {
        int digestLen = 0;
        status = BN_Hash(s.k0, &digestLen, key, int(keyLen), hashId);
        if (status != 0) return status;
    } else if (keyLen) {
        std::memcpy(s.k0, key, keyLen);
    }
    status = BN_Hash_Init(&s.hash, hashId);
    return status != 0 ? status : FeedPaddedKey(s, 0x36);
}

int HmacUpdate(HmacState &s, const uint8_t *data, size_t len) {
    return BN_Hash_Update(&s.hash, data, int(len));
}

// K0 stays in the state for the caller's free; the hash context is wiped by its final.
int HmacFinal(HmacState &s, uint8_t *out, int *outLen) {
    uint8_t inner[BN_HASH_MAX_DIGEST];
    int innerLen = 0;
    int status = BN_Hash_Final(&s.hash, inner, &innerLen);
    if (status == 0) status = BN_Hash_Init(&s.hash, s.hashId);
    if (status == 0) status = FeedPaddedKey(s, 0x5c);
    if (status == 0) status = BN_Hash_Update(&s.hash, inner, innerLen);
    if (status == 0) status = BN_Hash_Final(&s.hash, out, outLen);
    SecureZero(inner, sizeof inner);
    return status;
}

}  // namespace korvan::crypto
