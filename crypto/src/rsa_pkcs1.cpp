// PKCS#1 v1.5: encryption (block type 2) and signatures (block type 1, with a DigestInfo or,
// for hash id -1, around the data as it stands).
#include "rsa_internal.h"

#include <cstring>
#include <span>
#include <vector>

namespace korvan::bn {
namespace {

constexpr int kMinPadding = 8;
constexpr int kRawHashId = -1;

// DER of DigestInfo up to the digest octets, by hash id.
struct DigestPrefix {
    int hashId;
    std::span<const uint8_t> prefix;
};
constexpr uint8_t kMd2[] = {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
                            0x86, 0xf7, 0x0d, 0x02, 0x02, 0x05, 0x00, 0x04, 0x10};
constexpr uint8_t kMd5[] = {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
                            0x86, 0xf7, 0x0d, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};
constexpr uint8_t kSha1[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e, 0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
constexpr uint8_t kRipemd160[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x24,
                                  0x03, 0x02, 0x01, 0x05, 0x00, 0x04, 0x14};
constexpr uint8_t kSha224[] = {0x30, 0x2d, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                               0x65, 0x03, 0x04, 0x02, 0x04, 0x05, 0x00, 0x04, 0x1c};
constexpr uint8_t kSha256[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                               0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
constexpr uint8_t kSha384[] = {0x30, 0x41, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                               0x65, 0x03, 0x04, 0x02, 0x02, 0x05, 0x00, 0x04, 0x30};
constexpr uint8_t kSha512[] = {0x30, 0x51, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                               0x65, 0x03, 0x04, 0x02, 0x03, 0x05, 0x00, 0x04, 0x40};
constexpr DigestPrefix kPrefixes[] = {
    {BN_HASH_MD2, kMd2},       {BN_HASH_MD5, kMd5},       {BN_HASH_SHA1, kSha1},     {BN_HASH_RIPEMD160, kRipemd160},
    {BN_HASH_SHA224, kSha224}, {BN_HASH_SHA256, kSha256}, {BN_HASH_SHA384, kSha384}, {BN_HASH_SHA512, kSha512},
};

// The T of the signature block: the data itself for hash id -1, else DigestInfo(hash(data)).
int digest_info(std::vector<uint8_t> &t, int hashId, const uint8_t *data, int dataLen) {
    if (hashId == kRawHashId) {
        t.assign(data, data + dataLen);
        return kOk;
    }
    for (const auto &entry : kPrefixes) {
        if (entry.hashId != hashId) continue;
        uint8_t digest[BN_HASH_MAX_DIGEST];
        int digestLen = 0;
        if (int status = BN_Hash(digest, &digestLen, data, dataLen, hashId)) return status;
        t.assign(entry.prefix.begin(), entry.prefix.end());
        t.insert(t.end(), digest, digest + digestLen);
        return kOk;
    }
    return BN_ERR_PKCS1_UNKNOWN_HASH;
}

// 00 01 FF..FF 00 T, k bytes.
int signature_block(std::vector<uint8_t> &em, int k, const std::vector<uint8_t> &t) {
    if (static_cast<int>(t.size()) > k - 3 - kMinPadding) return BN_ERR_PKCS1_DATA_TOO_LONG;
    em.assign(static_cast<std::size_t>(k), 0xFF);
    em[0] = 0x00;
    em[1] = 0x01;
    em[k - t.size() - 1] = 0x00;
    std::memcpy(em.data() + (k - t.size()), t.data(), t.size());
    return kOk;
}

struct Scratch {  // BigInts of one operation, released (wiped) together
    BigInt *a = BN_BigInt_New(0), *b = BN_BigInt_New(0);
    ~Scratch() {
        BN_BigInt_Free(a);
        BN_BigInt_Free(b);
    }
    bool ok() const { return a && b; }
};

}  // namespace
}  // namespace korvan::bn

using namespace korvan::bn;

extern "C" {

int BN_PKCS1_V15_Sign(uint8_t *out, int *outLen, int hashId, const uint8_t *data, int dataLen,
                      const RsaPrivateKey *key) {
    if (!out || !outLen || (!data && dataLen) || dataLen < 0) return kBadArgument;
    if (!usable_private(key)) return BN_ERR_RSA_NO_KEY;
    const int k = BN_BigInt_ByteLength(key->n);
    std::vector<uint8_t> t, em;
    int status = digest_info(t, hashId, data, dataLen);
    if (!status) status = signature_block(em, k, t);
    if (status) return status;
    Scratch s;
    if (!s.ok()) return kNoMemory;
    status = BN_BigInt_FromOctets(s.a, em.data(), k);
    if (!status) status = rsa_private(s.b, s.a, key);
    if (!status) status = BN_BigInt_ToOctets(out, s.b, k);
    if (!status) *outLen = k;
    return status;
}

int BN_PKCS1_V15_Verify(const uint8_t *sig, int sigLen, int hashId, const uint8_t *data, int dataLen,
                        const RsaPublicKey *key) {
    if (!sig || (!data && dataLen) || dataLen < 0 || sigLen < 0) return kBadArgument;
    if (!key || !usable_public(key->modulus, key->exponent)) return BN_ERR_RSA_NO_KEY;
    const int k = BN_BigInt_ByteLength(key->modulus);
    if (sigLen != k) return BN_ERR_PKCS1_BAD_LENGTH;
    std::vector<uint8_t> t, expected, em(static_cast<std::size_t>(k));
    int status = digest_info(t, hashId, data, dataLen);
    if (!status) status = signature_block(expected, k, t);
    if (status) return status == BN_ERR_PKCS1_DATA_TOO_LONG ? BN_ERR_PKCS1_VERIFY : status;
    Scratch s;
    if (!s.ok()) return kNoMemory;
    status = BN_BigInt_FromOctets(s.a, sig, sigLen);
    if (!status) status = rsa_public(s.b, s.a, key->modulus, key->exponent);
    if (status == BN_ERR_RSA_INPUT_RANGE) return BN_ERR_PKCS1_VERIFY;
    if (!status) status = BN_BigInt_ToOctets(em.data(), s.b, k);
    if (status) return status;
    // The whole block is rebuilt and compared, so no malformed padding or DigestInfo can pass.
    return em == expected ? kOk : BN_ERR_PKCS1_VERIFY;
}

int BN_PKCS1_V15_Encrypt(uint8_t *out, int *outLen, const uint8_t *data, int dataLen, const RsaPublicKey *key) {
    if (!out || !outLen || (!data && dataLen) || dataLen < 0) return kBadArgument;
    if (!key || !usable_public(key->modulus, key->exponent)) return BN_ERR_RSA_NO_KEY;
    const int k = BN_BigInt_ByteLength(key->modulus);
    if (dataLen > k - 3 - kMinPadding) return BN_ERR_PKCS1_DATA_TOO_LONG;
    // 00 02 PS 00 data, PS non-zero random bytes.
    std::vector<uint8_t> em(static_cast<std::size_t>(k));
    em[0] = 0x00;
    em[1] = 0x02;
    const int psLen = k - 3 - dataLen;
    random_bytes(em.data() + 2, psLen);
    for (int i = 2; i < 2 + psLen; ++i)
        while (em[i] == 0) random_bytes(&em[i], 1);
    em[2 + psLen] = 0x00;
    std::memcpy(em.data() + 3 + psLen, data, static_cast<std::size_t>(dataLen));
    Scratch s;
    int status = s.ok() ? BN_BigInt_FromOctets(s.a, em.data(), k) : kNoMemory;
    wipe(em.data(), em.size());
    if (!status) status = rsa_public(s.b, s.a, key->modulus, key->exponent);
    if (!status) status = BN_BigInt_ToOctets(out, s.b, k);
    if (!status) *outLen = k;
    return status;
}

int BN_PKCS1_V15_Decrypt(uint8_t *out, int *outLen, const uint8_t *data, int dataLen, const RsaPrivateKey *key) {
    if (!out || !outLen || !data || dataLen < 0) return kBadArgument;
    if (!usable_private(key)) return BN_ERR_RSA_NO_KEY;
    const int k = BN_BigInt_ByteLength(key->n);
    if (dataLen != k) return BN_ERR_PKCS1_BAD_LENGTH;
    Scratch s;
    if (!s.ok()) return kNoMemory;
    std::vector<uint8_t> em(static_cast<std::size_t>(k));
    int status = BN_BigInt_FromOctets(s.a, data, dataLen);
    if (!status) status = rsa_private(s.b, s.a, key);
    if (status == BN_ERR_RSA_INPUT_RANGE) return BN_ERR_PKCS1_DECRYPT;
    if (!status) status = BN_BigInt_ToOctets(em.data(), s.b, k);
    if (status) return status;
    // Examine every byte whatever it finds, and answer one code for any defect, so the time
    // and the result tell a padding oracle nothing about where the block went wrong.
    unsigned bad = em[0] | (em[1] ^ 0x02u);
    int separator = 0;
    for (int i = 2; i < k; ++i) {
        const unsigned isZero = em[i] == 0 ? 1u : 0u;
        const unsigned first = isZero & (separator == 0 ? 1u : 0u);
        separator = first ? i : separator;
    }
    bad |= separator == 0 ? 1u : 0u;
    bad |= separator < 2 + kMinPadding ? 1u : 0u;
    if (bad) {
        wipe(em.data(), em.size());
        return BN_ERR_PKCS1_DECRYPT;
    }
    const int len = k - separator - 1;
    std::memcpy(out, em.data() + separator + 1, static_cast<std::size_t>(len));
    *outLen = len;
    wipe(em.data(), em.size());
    return kOk;
}

}  // extern "C"
