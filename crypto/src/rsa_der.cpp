// DER RSAPublicKey and RSAPrivateKey (PKCS#1), and the I2OSP/OS2IP conversions.
#include "der.h"
#include "rsa_internal.h"

#include <vector>

namespace korvan::bn {
namespace {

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
