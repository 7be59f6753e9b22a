// EC-KCDSA with SHA-1 or HAS-160: the public key is x^-1 G, the message digest is prefixed
// with the signer's public key, r is the hash of W's x coordinate and s = x (k - e) mod n.
#include "der.h"
#include "ec_internal.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace korvan::ec {
namespace {

using bn::is_zero;
using bn::valid;

constexpr int kROctets = BN_ECKCDSA_R_OCTETS;
constexpr int kPrefixOctets = 64;  // the hash block of SHA-1 and HAS-160
constexpr int kRetry = 1;          // s came out zero: draw a new nonce

bool hash_ok(int hashId) {
    return hashId == BN_HASH_SHA1 || hashId == BN_HASH_HAS160;
}

bool params_ok(const EcParams *params) {
    return params && complete(params->group) && params->group->generator && valid(params->group->order) &&
           !is_zero(params->group->order);
}

// r = hash(x coordinate of W, L octets as in W's compressed form).
int hash_of_x(uint8_t *r, int hashId, EcGroup *g, const EcPoint *w, BigIntPool *pool) {
    const int L = BN_EC_Group_FieldLength(g);
    std::vector<uint8_t> encoded(static_cast<std::size_t>(L) + 1);
    int len = 0, digestLen = 0;
    int status = BN_EC_Point_Encode(g, encoded.data(), &len, L + 1, w, BN_EC_FORM_COMPRESSED, pool);
    if (!status && len != L + 1) status = BN_ERR_ECKCDSA_SIGNATURE;  // W at infinity
    if (!status) status = BN_Hash(r, &digestLen, encoded.data() + 1, L, hashId);
    return status;
}

// e = (r XOR H) mod n
int xor_scalar(BigInt *e, const uint8_t *r, const uint8_t *h, const BigInt *n, BigIntPool *pool) {
    uint8_t mixed[kROctets];
    for (int i = 0; i < kROctets; ++i) mixed[i] = r[i] ^ h[i];
    int status = BN_BigInt_FromOctets(e, mixed, kROctets);
    bn::wipe(mixed, sizeof mixed);
    return status ? status : BN_BigInt_Mod(e, e, n, pool);
}

// Q = (x^-1 mod n) G
int public_from_private(EcPoint *q, const BigInt *x, EcGroup *g, BigIntPool *pool) {
    Temp inverse(pool, g->order->used);
    if (!inverse) return kNoMemory;
    int status = BN_BigInt_ModInverse(inverse, x, g->order, pool);
    if (!status) status = BN_EC_Point_MulBase(g, q, g->generator, inverse, pool);
    return status;
}

int sign_once(EckcdsaSignature *sig, int hashId, const uint8_t *h, EcGroup *g, const BigInt *x, const BigInt *k,
              BigIntPool *pool) {
    const BigInt *n = g->order;
    Point w(BN_EC_Point_New(g));
    Temp e(pool, n->used + 1), t(pool, n->used + 1);
    if (!w || !e || !t) return kNoMemory;
    int status = BN_EC_Point_MulBase(g, w.get(), g->generator, k, pool);
    if (!status) status = hash_of_x(sig->r, hashId, g, w.get(), pool);
    if (!status) status = xor_scalar(e, sig->r, h, n, pool);
    if (!status) status = BN_BigInt_ModSub(t, k, e, n, pool);
    if (!status) status = BN_BigInt_ModMul(sig->s, x, t, n, pool);
    if (status) return status;
    return is_zero(sig->s) ? kRetry : kOk;
}

}  // namespace

int eckcdsa_sign_with_k(EckcdsaSignature *sig, int hashId, const uint8_t *h, EcParams *params, const BigInt *x,
                        const BigInt *k) {
    if (!sig || !h || !params_ok(params) || !valid(x) || !valid(k) || !hash_ok(hashId)) return kBadArgument;
    if (!sig->s && !(sig->s = BN_BigInt_New(0))) return kNoMemory;
    OwnPool own(nullptr);
    return sign_once(sig, hashId, h, params->group, x, k, own.get());
}

}  // namespace korvan::ec

using namespace korvan::ec;
using korvan::bn::is_zero;
using korvan::bn::valid;

extern "C" {

EcParams *BN_ECKCDSA_Params_New(void) {
    return BN_ECDSA_Params_New();
}

int BN_ECKCDSA_Params_Free(EcParams *params) {
    return BN_ECDSA_Params_Free(params);
}

EckcdsaSignature *BN_ECKCDSA_Signature_New(void) {
    return static_cast<EckcdsaSignature *>(std::calloc(1, sizeof(EckcdsaSignature)));
}

int BN_ECKCDSA_Signature_Free(EckcdsaSignature *signature) {
    if (!signature) return kOk;
    BN_BigInt_Free(signature->s);
    korvan::bn::wipe(signature, sizeof *signature);
    std::free(signature);
    return kOk;
}

int BN_ECKCDSA_GenerateKey(BigInt *x, EcPoint *q, EcParams *params) {
    if (!valid(x) || !usable(q) || !params_ok(params)) return kBadArgument;
    OwnPool own(nullptr);
    EcGroup *g = params->group;
    int status = korvan::bn::random_below(x, g->order, own.get());
    if (!status) status = public_from_private(q, x, g, own.get());
    if (!status) status = make_affine(g, q, own.get());
    return status;
}

int BN_ECKCDSA_CheckPublicKey(const EcPoint *q, EcParams *params) {
    return BN_ECDSA_CheckPublicKey(q, params);
}

int BN_ECKCDSA_CheckKeyPair(const BigInt *x, const EcPoint *q, EcParams *params) {
    if (!valid(x) || !usable(q) || !params_ok(params)) return kBadArgument;
    OwnPool own(nullptr);
    EcGroup *g = params->group;
    Point r(BN_EC_Point_New(g));
    if (!r) return kNoMemory;
    int status = public_from_private(r.get(), x, g, own.get());
    if (status == BN_ERR_NO_INVERSE) return BN_ERR_ECKCDSA_KEY_MISMATCH;
    if (!status) status = BN_EC_Point_Compare(g, r.get(), q, own.get()) == 0 ? kOk : BN_ERR_ECKCDSA_KEY_MISMATCH;
    return status;
}

int BN_ECKCDSA_HashMessage(uint8_t *h, int *hLen, const uint8_t *message, int messageLen, int hashId, const EcPoint *q,
                           EcParams *params) {
    if (!h || !hLen || (!message && messageLen) || messageLen < 0 || !usable(q) || !params_ok(params) ||
        !hash_ok(hashId))
        return kBadArgument;
    // z = x || y of Q, zero-extended or cut to the hash block.
    const int L = BN_EC_Group_FieldLength(params->group);
    std::vector<uint8_t> encoded(static_cast<std::size_t>(std::max(2 * L + 1, kPrefixOctets + 1)));
    int len = 0;
    int status = BN_EC_Point_Encode(params->group, encoded.data(), &len, static_cast<int>(encoded.size()), q,
                                    BN_EC_FORM_UNCOMPRESSED, nullptr);
    if (status) return status;
    if (len != 2 * L + 1) return BN_ERR_EC_POINT_AT_INFINITY;
    HashContext ctx;
    status = BN_Hash_Init(&ctx, hashId);
    if (!status) status = BN_Hash_Update(&ctx, encoded.data() + 1, kPrefixOctets);
    if (!status) status = BN_Hash_Update(&ctx, message, messageLen);
    if (!status) status = BN_Hash_Final(&ctx, h, hLen);
    korvan::bn::wipe(&ctx, sizeof ctx);
    return status;
}

int BN_ECKCDSA_Sign(EckcdsaSignature *signature, int hashId, const uint8_t *h, int, EcParams *params, const BigInt *x) {
    if (!signature || !h || !params_ok(params) || !valid(x) || !hash_ok(hashId)) return kBadArgument;
    OwnPool own(nullptr);
    Temp k(own.get(), params->group->order->used);
    if (!k) return kNoMemory;
    int status = kRetry;
    while (status == kRetry) {
        status = korvan::bn::random_below(k, params->group->order, own.get());
        if (!status) status = eckcdsa_sign_with_k(signature, hashId, h, params, x, k);
    }
    return status;
}

int BN_ECKCDSA_Verify(const EckcdsaSignature *signature, int hashId, const uint8_t *h, int, EcParams *params,
                      const EcPoint *q) {
    if (!signature || !h || !params_ok(params) || !usable(q) || !hash_ok(hashId)) return kBadArgument;
    EcGroup *g = params->group;
    const BigInt *s = signature->s;
    if (!valid(s) || s->negative || is_zero(s) || BN_BigInt_Compare(s, g->order) >= 0) return BN_ERR_ECKCDSA_SIGNATURE;
    OwnPool own(nullptr);
    BigIntPool *pool = own.get();
    Temp e(pool, g->order->used + 1);
    Point w(BN_EC_Point_New(g));
    if (!e || !w) return kNoMemory;
    uint8_t r[kROctets];
    int status = xor_scalar(e, signature->r, h, g->order, pool);
    if (!status) status = combine(g, w.get(), e, s, q, pool);
    if (!status) status = hash_of_x(r, hashId, g, w.get(), pool);
    if (!status && std::memcmp(r, signature->r, kROctets) != 0) status = BN_ERR_ECKCDSA_SIGNATURE;
    return status;
}

int BN_ECKCDSA_EncodeParams(uint8_t *out, int *outLen, const EcParams *params) {
    return BN_ECDSA_EncodeParams(out, outLen, params);
}

int BN_ECKCDSA_DecodeParams(EcParams *params, const uint8_t *data, int len) {
    return BN_ECDSA_DecodeParams(params, data, len);
}

int BN_ECKCDSA_EncodeSignature(uint8_t *out, int *outLen, const EckcdsaSignature *signature) {
    if (!outLen || !signature || !valid(signature->s)) return kBadArgument;
    const int sLen = BN_BigInt_ByteLength(signature->s);
    if (!out) {
        *outLen = sLen + 38;
        return kOk;
    }
    std::vector<uint8_t> sOctets(static_cast<std::size_t>(sLen)), body(static_cast<std::size_t>(sLen) + 38);
    int status = BN_BigInt_ToOctets(sOctets.data(), signature->s, sLen);
    if (status) return status;
    int rLen = 0, sTlvLen = 0;
    using korvan::bn::kOctetStringTag;
    korvan::bn::write_tlv(body.data(), &rLen, kOctetStringTag, signature->r, kROctets);
    korvan::bn::write_tlv(body.data() + rLen, &sTlvLen, kOctetStringTag, sOctets.data(), sOctets.size());
    korvan::bn::write_tlv(out, outLen, korvan::bn::kSequenceTag, body.data(), static_cast<std::size_t>(rLen + sTlvLen));
    return kOk;
}

int BN_ECKCDSA_DecodeSignature(EckcdsaSignature *signature, const uint8_t *data, int len) {
    if (!signature || !data || len < 0) return kBadArgument;
    using namespace korvan::bn;
    Tlv seq, r, s;
    if (len < 1 || data[0] != kSequenceTag) return BN_ERR_DER_UNEXPECTED_TAG;
    if (int status = read_tlv(data, len, seq)) return status;
    if (seq.contentLen < 1 || seq.content[0] != kOctetStringTag) return BN_ERR_DER_UNEXPECTED_TAG;
    if (int status = read_tlv(seq.content, seq.contentLen, r)) return status;
    const int left = seq.contentLen - r.size;
    if (left < 1 || seq.content[r.size] != kOctetStringTag) return BN_ERR_DER_UNEXPECTED_TAG;
    if (int status = read_tlv(seq.content + r.size, left, s)) return status;
    if (r.contentLen != kROctets) return kBadArgument;
    if (!signature->s && !(signature->s = BN_BigInt_New(s.contentLen / 4 + 1))) return kNoMemory;
    std::memcpy(signature->r, r.content, kROctets);
    return BN_BigInt_FromOctets(signature->s, s.content, s.contentLen);
}

}  // extern "C"
