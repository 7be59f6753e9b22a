// The MAC interface: one 4,592-byte context for HMAC, CBC-MAC and MD5-MAC, selected by the
// kind bits of the MAC id, with streaming, one-shot and size-query calls.
#include "KorvanCrypto.h"

#include "bytes.h"
#include "mac_members.h"

#include <cstdlib>
#include <cstring>

namespace korvan::crypto {
namespace {

enum class MacKind { kNone, kHmac, kCbc, kMd5Mac };

struct MacContextLayout {
    int32_t macId;  // 0 until an init succeeds: a failed init leaves a context of no kind
    union {
        HmacState hmac;
        CbcMacState cbc;
        Md5MacState md5;
    } state;
};
static_assert(sizeof(MacContext) == 4592);
static_assert(sizeof(MacInfo) == 20);
static_assert(sizeof(MacContextLayout) <= sizeof(MacContext));
static_assert(alignof(MacContextLayout) <= alignof(MacContext));

MacContextLayout &Layout(MacContext *ctx) {
    return *reinterpret_cast<MacContextLayout *>(ctx);
}

MacKind KindOf(int kindBits) {
    switch (kindBits) {
    case BN_MAC_HMAC:
        return MacKind::kHmac;
    case BN_MAC_CBC:
        return MacKind::kCbc;
    case BN_MAC_MD5MAC:
        return MacKind::kMd5Mac;
    default:
        return MacKind::kNone;
    }
}

// The kind is bits 8 to 11 of the MAC id; the rest, with the kind bit cleared, is the
// hash or cipher id it runs on (MD5-MAC ignores it).
constexpr int kKindMask = 0xf00;

MacKind KindOfId(int macId) {
    return KindOf(macId & kKindMask);
}

bool BadData(const void *data, int len) {
    return len < 0 || (!data && len != 0);
}

int InitKind(MacContext *ctx, const uint8_t *key, int keyLen, MacKind kind, int innerId, const int *param) {
    if (!ctx || !key || keyLen < 0) return BN_ERR_INVALID_ARGUMENT;
    if (kind == MacKind::kNone) return BN_ERR_UNKNOWN_MAC;
    std::memset(ctx, 0, sizeof *ctx);
    MacContextLayout &c = Layout(ctx);
    const size_t len = size_t(keyLen);
    int status, kindBits;
    switch (kind) {
    case MacKind::kHmac:
        status = HmacInit(c.state.hmac, key, len, innerId);
        kindBits = BN_MAC_HMAC;
        break;
    case MacKind::kCbc:
        status = CbcMacInit(c.state.cbc, key, len, innerId, param);
        kindBits = BN_MAC_CBC;
        break;
    default:
        status = Md5MacInit(c.state.md5, key, len);
        kindBits = BN_MAC_MD5MAC;
        innerId = 0;
        break;
    }
    if (status != 0) {
        SecureZero(ctx, sizeof *ctx);
        return status;
    }
    c.macId = kindBits | innerId;
    return 0;
}

int OneShot(uint8_t *out, int *outLen, const uint8_t *data, int dataLen, const uint8_t *key, int keyLen, MacKind kind,
            int innerId, const int *param) {
    if (BadData(data, dataLen)) return BN_ERR_INVALID_ARGUMENT;
    MacContext ctx;
    int status = InitKind(&ctx, key, keyLen, kind, innerId, param);
    if (status == 0) status = BN_MAC_Update(&ctx, data, dataLen);
    if (status == 0) status = BN_MAC_Final(&ctx, out, outLen);
    SecureZero(&ctx, sizeof ctx);
    return status;
}

}  // namespace
}  // namespace korvan::crypto

using namespace korvan::crypto;

extern "C" {

BN_API MacContext *BN_MAC_New(void) {
    return static_cast<MacContext *>(std::calloc(1, sizeof(MacContext)));
}

BN_API void BN_MAC_Free(MacContext *ctx) {
    if (!ctx) return;
    SecureZero(ctx, sizeof *ctx);
    std::free(ctx);
}

// The query reads the kind from bits 8 to 15 and the inner id from bits 0 to 7.
BN_API int BN_MAC_GetInfo(MacInfo *info, int macId) {
    if (!info) return BN_ERR_INVALID_ARGUMENT;
    const int inner = macId & 0xff;
    switch (KindOf(macId & 0xff00)) {
    case MacKind::kHmac: {
        HashInfo hash{};
        if (int status = BN_Hash_GetInfo(&hash, inner); status != 0) return status;
        *info = {hash.digestSize, hash.digestSize / 2, hash.digestSize / 2, hash.blockSize, 1};
        return 0;
    }
    case MacKind::kCbc: {
        CipherInfo cipher{};
        if (int status = BN_Cipher_GetInfo(&cipher, inner == 63 ? BN_CIPHER_DES : inner); status != 0) return status;
        if (!IsCbcMacCipher(inner)) return BN_ERR_MAC_CIPHER;
        *info = {cipher.blockSize, cipher.defaultKeyLen, cipher.minKeyLen, cipher.maxKeyLen, cipher.keyLenStep};
        return 0;
    }
    case MacKind::kMd5Mac:
        *info = {8, 16, 16, 16, 0};
        return 0;
    default:
        return BN_ERR_UNKNOWN_MAC;
    }
}

BN_API int BN_MAC_Init(MacContext *ctx, const unsigned char *key, int keyLen, int macId, const int *param) {
    const int kindBits = macId & kKindMask;
    return InitKind(ctx, key, keyLen, KindOf(kindBits), macId ^ kindBits, param);
}

BN_API int BN_MAC_Update(MacContext *ctx, const unsigned char *data, int len) {
    if (!ctx || BadData(data, len)) return BN_ERR_INVALID_ARGUMENT;
    MacContextLayout &c = Layout(ctx);
    switch (KindOfId(c.macId)) {
    case MacKind::kHmac:
        return HmacUpdate(c.state.hmac, data, size_t(len));
    case MacKind::kCbc:
        return CbcMacUpdate(c.state.cbc, data, size_t(len));
    case MacKind::kMd5Mac:
        return Md5MacUpdate(c.state.md5, data, size_t(len));
    default:
        return BN_ERR_UNKNOWN_MAC;
    }
}

BN_API int BN_MAC_Final(MacContext *ctx, unsigned char *out, int *outLen) {
    if (!ctx || !out || !outLen) return BN_ERR_INVALID_ARGUMENT;
    MacContextLayout &c = Layout(ctx);
    switch (KindOfId(c.macId)) {
    case MacKind::kHmac:
        return HmacFinal(c.state.hmac, out, outLen);
    case MacKind::kCbc:
        return CbcMacFinal(c.state.cbc, out, outLen);
    case MacKind::kMd5Mac:
        return Md5MacFinal(c.state.md5, out, outLen);
    default:
        return BN_ERR_UNKNOWN_MAC;
    }
}

BN_API int BN_MAC(unsigned char *out, int *outLen, const unsigned char *data, int dataLen, const unsigned char *key,
                  int keyLen, int macId, const int *param) {
    const int kindBits = macId & kKindMask;
    return OneShot(out, outLen, data, dataLen, key, keyLen, KindOf(kindBits), macId ^ kindBits, param);
}

BN_API int BN_HMAC(unsigned char *out, int *outLen, const unsigned char *data, int dataLen, const unsigned char *key,
                   int keyLen, int hashId) {
    return OneShot(out, outLen, data, dataLen, key, keyLen, MacKind::kHmac, hashId, nullptr);
}

BN_API int BN_HMAC_MD5(unsigned char *out, int *outLen, const unsigned char *data, int dataLen,
                       const unsigned char *key, int keyLen) {
    return BN_HMAC(out, outLen, data, dataLen, key, keyLen, BN_HASH_MD5);
}

BN_API int BN_HMAC_SHA1(unsigned char *out, int *outLen, const unsigned char *data, int dataLen,
                        const unsigned char *key, int keyLen) {
    return BN_HMAC(out, outLen, data, dataLen, key, keyLen, BN_HASH_SHA1);
}

BN_API int BN_CBCMAC(unsigned char *out, int *outLen, const unsigned char *data, int dataLen, const unsigned char *key,
                     int keyLen, int cipherId, const int *param) {
    return OneShot(out, outLen, data, dataLen, key, keyLen, MacKind::kCbc, cipherId, param);
}

BN_API int BN_MD5MAC(unsigned char *out, int *outLen, const unsigned char *data, int dataLen, const unsigned char *key,
                     int keyLen) {
    if (!out) return BN_ERR_INVALID_ARGUMENT;
    return OneShot(out, outLen, data, dataLen, key, keyLen, MacKind::kMd5Mac, 0, nullptr);
}

}  // extern "C"
