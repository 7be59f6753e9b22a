// Finite-field Diffie-Hellman over p with a generator g of prime order q: parameter
// generation, checks, key pairs, the shared secret and DER forms.
#include "der.h"
#include "dsa_internal.h"

#include <cstdlib>

namespace korvan::bn {
namespace {

constexpr int kMinQOctets = 20;

int ensure(BigInt **slot) {
    return *slot || (*slot = BN_BigInt_New(0)) ? kOk : kNoMemory;
}

}  // namespace
}  // namespace korvan::bn

using namespace korvan::bn;

extern "C" {

DhParams *BN_DH_Params_New(void) {
    return static_cast<DhParams *>(std::calloc(1, sizeof(DhParams)));
}

int BN_DH_Params_Free(DhParams *params) {
    if (!params) return kOk;
    for (BigInt *v : {params->p, params->g, params->q, params->optionalA, params->optionalB}) BN_BigInt_Free(v);
    wipe(params, sizeof *params);
    std::free(params);
    return kOk;
}

int BN_DH_GenerateParams(DhParams *params, int pOctets, int qOctets) {
    if (!params || pOctets < kMinQOctets + 1) return kBadArgument;
    // q must leave p at least one octet: p = 1 mod 2q has no 8P-bit solution otherwise.
    if (qOctets < kMinQOctets || qOctets >= pOctets) qOctets = kMinQOctets;
    if (ensure(&params->p) || ensure(&params->g) || ensure(&params->q)) return kNoMemory;
    OwnPool own(nullptr);
    return generate_group(params->p, params->q, params->g, pOctets, qOctets, pOctets, own.get());
}

int BN_DH_CheckParams(const DhParams *params) {
    if (!params || !valid(params->p) || !valid(params->g)) return kBadArgument;
    OwnPool own(nullptr);
    // 1 < g < p - 1: g = 1 passes g^q = 1 but makes every public value and shared secret 1,
    // and p - 1 confines them to two values.
    if (!in_open_range(params->g, params->p, own.get())) return BN_ERR_DH_PARAMETERS;
    if (!valid(params->q)) return kOk;  // g^0 = 1: nothing more to check without q
    int status = has_order_q(params->g, params->p, params->q, own.get());
    return status < 0 ? status : status ? kOk : BN_ERR_DH_PARAMETERS;
}

int BN_DH_GenerateKey(BigInt *x, BigInt *y, const DhParams *params) {
    if (!valid(x) || !valid(y) || !params || !valid(params->p) || !valid(params->g)) return kBadArgument;
    OwnPool own(nullptr);
    BigIntPool *pool = own.get();
    // x uniform in [1, bound - 1]: q when present, else 2^privateBits or p - 1.
    Temp bound(pool, params->p->used + 1);
    if (!bound) return kNoMemory;
    int status;
    if (valid(params->q))
        status = BN_BigInt_Copy(bound, params->q);
    else if (params->privateBits > 0 && params->privateBits < BN_BigInt_BitLength(params->p))
        status = BN_BigInt_SetInt(bound, 0) | BN_BigInt_SetBit(bound, params->privateBits);
    else
        status = BN_BigInt_SubWord(bound, params->p, 1);
    if (!status) status = random_below(x, bound, pool);
    if (!status) status = BN_BigInt_ModExp(y, params->g, x, params->p, pool);
    return status;
}

int BN_DH_CheckPublicKey(const BigInt *y, const DhParams *params) {
    if (!valid(y) || !params || !valid(params->p)) return kBadArgument;
    OwnPool own(nullptr);
    // 1 < y < p - 1 always: 0, 1 and p - 1 confine the secret to at most two values.
    if (!in_open_range(y, params->p, own.get())) return BN_ERR_DH_PUBLIC_VALUE;
    if (!valid(params->q)) return kOk;
    int status = has_order_q(y, params->p, params->q, own.get());
    return status < 0 ? status : status ? kOk : BN_ERR_DH_PUBLIC_VALUE;
}

int BN_DH_CheckKeyPair(const BigInt *x, const BigInt *y, const DhParams *params) {
    if (!valid(x) || !valid(y) || !params || !valid(params->p) || !valid(params->g)) return kBadArgument;
    OwnPool own(nullptr);
    int status = power_matches(params->g, x, params->p, y, own.get());
    return status < 0 ? status : status ? kOk : BN_ERR_DH_KEY_MISMATCH;
}

int BN_DH_ComputeKey(BigInt *z, const DhParams *params, const BigInt *x, const BigInt *y) {
    if (!valid(z) || !params || !valid(params->p) || !valid(x) || !valid(y)) return kBadArgument;
    OwnPool own(nullptr);
    return BN_BigInt_ModExp(z, y, x, params->p, own.get());
}

int BN_DH_EncodeParams(uint8_t *out, int *outLen, const DhParams *params) {
    if (!outLen || !params || !valid(params->p) || !valid(params->g) || !valid(params->q)) return kBadArgument;
    const BigInt *values[] = {params->p, params->g, params->q};
    return encode_sequence_bounded(out, outLen, values, 3, 24);
}

int BN_DH_DecodeParams(DhParams *params, const uint8_t *data, int len) {
    if (!params || !data || len < 0) return kBadArgument;
    BigInt **members[] = {&params->p, &params->g, &params->q};
    return decode_unsigned_sequence(data, len, members, 3);
}

int BN_DH_EncodeKey(uint8_t *out, int *outLen, const BigInt *key) {
    return BN_BigInt_EncodeDER(out, outLen, key);
}

int BN_DH_DecodeKey(BigInt *key, const uint8_t *data, int len) {
    return BN_BigInt_DecodeDER(key, data, len);
}

}  // extern "C"
