// DER RSAPublicKey and RSAPrivateKey (PKCS#1), and the I2OSP/OS2IP conversions.
#include "rsa_internal.h"

#include <vector>

namespace korvan::bn {
namespace {

constexpr uint8_t kSequenceTag = 0x30;
constexpr uint8_t kIntegerTag = 0x02;

// One TLV at data[0..len): its tag, content and total size, each length checked against
// the bytes that remain; long lengths have at most four octets.
struct Tlv {
    uint8_t tag = 0;
    const uint8_t *content = nullptr;
    int contentLen = 0;
    int size = 0;
};

int read_tlv(const uint8_t *data, int len, Tlv &out) {
    if (len < 2) return BN_ERR_DER_LENGTH;
    out.tag = data[0];
    int pos = 2;
    uint32_t n = data[1];
    if (n & 0x80) {
        const int count = static_cast<int>(n & 0x7F);
        if (count == 0 || count > 4 || pos + count > len) return BN_ERR_DER_LENGTH;
        n = 0;
        for (int i = 0; i < count; ++i) n = (n << 8) | data[pos++];
    }
    if (n > static_cast<uint32_t>(len - pos)) return BN_ERR_DER_LENGTH;
    out.content = data + pos;
    out.contentLen = static_cast<int>(n);
    out.size = pos + out.contentLen;
    return kOk;
}

void put_length(std::vector<uint8_t> &out, std::size_t len) {
    if (len < 128) {
        out.push_back(static_cast<uint8_t>(len));
        return;
    }
    int count = len > 0xFFFFFF ? 4 : len > 0xFFFF ? 3 : len > 0xFF ? 2 : 1;
    out.push_back(static_cast<uint8_t>(0x80 | count));
    for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(len >> (8 * i)));
}

// SEQUENCE { INTEGER ... } of the given values into out (NULL: only the length).
int encode_sequence(uint8_t *out, int *outLen, const BigInt *const *values, int count) {
    std::vector<uint8_t> body;
    for (int i = 0; i < count; ++i) {
        int bound = 0, len = 0;
        if (int status = BN_BigInt_EncodeDER(nullptr, &bound, values[i])) return status;
        std::size_t at = body.size();
        body.resize(at + static_cast<std::size_t>(bound));
        if (int status = BN_BigInt_EncodeDER(body.data() + at, &len, values[i])) return status;
        body.resize(at + static_cast<std::size_t>(len));
    }
    std::vector<uint8_t> head{kSequenceTag};
    put_length(head, body.size());
    *outLen = static_cast<int>(head.size() + body.size());
    if (out) {
        std::copy(head.begin(), head.end(), out);
        std::copy(body.begin(), body.end(), out + head.size());
    }
    wipe(body.data(), body.size());
    return kOk;
}

// Reads SEQUENCE { INTEGER x count } exactly filling der[0..len) into values.
int decode_sequence(const uint8_t *der, int len, BigInt **values, int count) {
    Tlv seq;
    if (int status = read_tlv(der, len, seq)) return status;
    if (seq.tag != kSequenceTag) return BN_ERR_DER_UNEXPECTED_TAG;
    if (seq.size != len) return BN_ERR_PKCS1_KEY_FORMAT;
    const uint8_t *p = seq.content;
    int left = seq.contentLen;
    for (int i = 0; i < count; ++i) {
        Tlv item;
        if (int status = read_tlv(p, left, item)) return status;
        if (item.tag != kIntegerTag) return BN_ERR_DER_UNEXPECTED_TAG;
        if (item.contentLen == 0) return BN_ERR_PKCS1_KEY_FORMAT;
        values[i] = BN_BigInt_New(item.contentLen / 4 + 1);
        if (!values[i]) return kNoMemory;
        if (int status = BN_BigInt_DecodeDER(values[i], p, item.size)) return status;
        if (values[i]->negative) return BN_ERR_PKCS1_KEY_FORMAT;
        p += item.size;
        left -= item.size;
    }
    return left == 0 ? kOk : BN_ERR_PKCS1_KEY_FORMAT;
}

}  // namespace
}  // namespace korvan::bn

using namespace korvan::bn;

extern "C" {

int BN_PKCS1_PublicKey_Encode(uint8_t *out, int *outLen, const RsaPublicKey *key) {
    if (!outLen || !key) return kBadArgument;
    if (!usable_public(key->modulus, key->exponent)) return BN_ERR_RSA_NO_KEY;
    const BigInt *values[] = {key->modulus, key->exponent};
    return encode_sequence(out, outLen, values, 2);
}

int BN_PKCS1_PrivateKey_Encode(uint8_t *out, int *outLen, const RsaPrivateKey *key) {
    if (!outLen || !key) return kBadArgument;
    if (!usable_private(key)) return BN_ERR_RSA_NO_KEY;
    BigInt *version = BN_BigInt_New(1);
    if (!version) return kNoMemory;
    const BigInt *values[] = {version, key->n, key->e, key->d, key->p, key->q, key->dP, key->dQ, key->qInv};
    int status = encode_sequence(out, outLen, values, 9);
    BN_BigInt_Free(version);
    return status;
}

int BN_PKCS1_PublicKey_Decode(RsaPublicKey *key, const uint8_t *der, int len) {
    if (!key || !der || len < 0) return kBadArgument;
    BigInt *values[2] = {};
    int status = decode_sequence(der, len, values, 2);
    if (!status && !usable_public(values[0], values[1])) status = BN_ERR_PKCS1_KEY_FORMAT;
    if (status) {
        for (BigInt *v : values) BN_BigInt_Free(v);
        return status;
    }
    BN_BigInt_Free(key->modulus);
    BN_BigInt_Free(key->exponent);
    key->modulus = values[0];
    key->exponent = values[1];
    return kOk;
}

int BN_PKCS1_PrivateKey_Decode(RsaPrivateKey *key, const uint8_t *der, int len) {
    if (!key || !der || len < 0) return kBadArgument;
    BigInt *values[1 + kPrivateMembers] = {};
    int status = decode_sequence(der, len, values, 1 + kPrivateMembers);
    if (!status && !is_zero(values[0])) status = BN_ERR_PKCS1_KEY_FORMAT;  // two-prime keys only
    RsaPrivateKey decoded{};
    if (!status) {
        BigInt **members = private_members(&decoded);
        for (int i = 0; i < kPrivateMembers; ++i) members[i] = values[1 + i];
        if (!usable_private(&decoded)) status = BN_ERR_PKCS1_KEY_FORMAT;
    }
    if (!status) {  // n = p*q, or the CRT would compute with another key's values
        BigInt *product = BN_BigInt_New(decoded.n->used + 1);
        status = product ? BN_BigInt_Mul(product, decoded.p, decoded.q) : kNoMemory;
        if (!status && BN_BigInt_Compare(product, decoded.n) != 0) status = BN_ERR_RSA_KEY_INCONSISTENT;
        BN_BigInt_Free(product);
    }
    if (status) {
        for (BigInt *v : values) BN_BigInt_Free(v);
        return status;
    }
    BN_BigInt_Free(values[0]);
    release_precomputed(key);
    BigInt **members = private_members(key);
    for (int i = 0; i < kPrivateMembers; ++i) {
        BN_BigInt_Free(members[i]);
        members[i] = values[1 + i];
    }
    return prepare_private(key);
}

int BN_PKCS1_I2OSP(uint8_t *out, int len, const BigInt *x) {
    return BN_BigInt_ToOctets(out, x, len);
}

int BN_PKCS1_OS2IP(BigInt *x, const uint8_t *data, int len) {
    return BN_BigInt_FromOctets(x, data, len);
}

}  // extern "C"
