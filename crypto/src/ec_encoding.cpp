// Points as octet strings (compressed 02/03, uncompressed 04, hybrid 06/07, infinity 00),
// point decompression, and the DER OCTET STRING wrapper of the uncompressed form.
#include "der.h"
#include "ec_internal.h"

#include <vector>

namespace korvan::ec {
namespace {

using bn::is_zero;
using bn::valid;

bool form_known(int form) {
    return form == BN_EC_FORM_COMPRESSED || form == BN_EC_FORM_UNCOMPRESSED || form == BN_EC_FORM_HYBRID;
}

// A coordinate read from an encoding must be a field element: below p, or of degree
// below m (not merely below f).
bool in_field(const EcGroup *g, const BigInt *v) {
    if (g->fieldType == BN_EC_FIELD_PRIME) return BN_BigInt_Compare(v, g->modulus) < 0;
    return BN_BigInt_BitLength(v) <= BN_GF2m_Degree(g->modulus);
}

// The bit that tells y from the other root: y's lowest bit over GF(p); over GF(2^m) the
// lowest bit of y/x (0 for x = 0).
int y_bit(EcGroup *g, const BigInt *x, const BigInt *y, BigIntPool *pool, int *bit) {
    if (g->fieldType == BN_EC_FIELD_PRIME || is_zero(x)) {
        *bit = g->fieldType == BN_EC_FIELD_PRIME ? static_cast<int>(y->words[0] & 1u) : 0;
        return kOk;
    }
    const Field f{g, pool};
    Temp t(pool, product_words(g));
    if (!t) return kNoMemory;
    int status = f.inv(t, x);
    if (!status) status = f.mul(t, t, y);
    *bit = static_cast<int>(t->words[0] & 1u);
    return status;
}

int decompress_prime(EcGroup *g, EcPoint *point, const BigInt *x, int yBit, BigIntPool *pool) {
    const Field f{g, pool};
    Temp z(pool, product_words(g)), y(pool, product_words(g));
    if (!z || !y) return kNoMemory;
    // z = x^3 + ax + b
    int status = f.sqr(z, x);
    status |= f.add(z, z, g->a);
    status |= f.mul(z, z, x);
    status |= f.add(z, z, g->b);
    if (status) return status;
    if ((status = BN_BigInt_ModSqrt(y, z, g->modulus, pool))) return status;
    if (static_cast<int>(y->words[0] & 1u) != yBit) {
        if (is_zero(y)) return BN_ERR_EC_INVALID_POINT;
        status = BN_BigInt_Sub(y, g->modulus, y);
    }
    return status | set_affine_raw(point, x, y);
}

int decompress_binary(EcGroup *g, EcPoint *point, const BigInt *x, int yBit, BigIntPool *pool) {
    const Field f{g, pool};
    const int n = product_words(g);
    Temp y(pool, n), beta(pool, n), z(pool, n), t(pool, n);
    if (!y || !beta || !z || !t) return kNoMemory;
    int status;
    if (is_zero(x)) {  // y = sqrt(b) = b^(2^(m-1))
        status = BN_BigInt_Copy(y, g->b);
        for (int i = BN_GF2m_Degree(g->modulus) - 1; i > 0 && !status; --i) status = f.sqr(y, y);
        return status | set_affine_raw(point, x, y);
    }
    // beta = x + a + b / x^2; z^2 + z = beta; y = x z with z's lowest bit the y-bit
    status = f.sqr(t, x);
    if (!status) status = f.inv(t, t);
    status |= f.mul(beta, t, g->b);
    status |= f.add(beta, beta, x);
    status |= f.add(beta, beta, g->a);
    if (status) return status;
    status = BN_GF2m_SolveQuadratic(z, beta, g->modulus, pool);
    if (status == BN_ERR_GF2_NO_QUADRATIC_ROOT) return BN_ERR_EC_INVALID_POINT;
    if (status) return status;
    if (static_cast<int>(z->words[0] & 1u) != yBit) z->words[0] ^= 1u;  // the other root, z + 1
    status |= f.mul(y, x, z);
    return status | set_affine_raw(point, x, y);
}

}  // namespace
}  // namespace korvan::ec

using namespace korvan::ec;
using korvan::bn::valid;

extern "C" {

int BN_EC_Point_Encode(const EcGroup *group, uint8_t *out, int *outLen, int outSize, const EcPoint *point, int form,
                       BigIntPool *given) {
    if (!group || !usable(point) || !outLen || outSize <= 0) return kBadArgument;
    if (!form_known(form)) return BN_ERR_EC_INVALID_POINT;
    if (is_infinity(point)) {
        if (out) out[0] = 0x00;
        *outLen = 1;
        return kOk;
    }
    if (!complete(group)) return kBadArgument;
    const int L = BN_EC_Group_FieldLength(group);
    const int length = form == BN_EC_FORM_COMPRESSED ? 1 + L : 1 + 2 * L;
    if (!out) {
        *outLen = length;
        return kOk;
    }
    if (outSize < length) return BN_ERR_EC_BUFFER_SHORT;
    OwnPool own(given);
    BigIntPool *pool = own.get();
    Temp x(pool, product_words(group)), y(pool, product_words(group));
    if (!x || !y) return kNoMemory;
    EcGroup *g = const_cast<EcGroup *>(group);
    int status = BN_EC_Point_GetAffine(group, x, y, point, pool);
    int bit = 0;
    if (!status) status = y_bit(g, x, y, pool, &bit);
    if (status) return status;
    if (BN_BigInt_ToOctets(out + 1, x, L)) return BN_ERR_EC_ENCODING_LENGTH;
    if (form != BN_EC_FORM_COMPRESSED && BN_BigInt_ToOctets(out + 1 + L, y, L)) return BN_ERR_EC_ENCODING_LENGTH;
    out[0] = static_cast<uint8_t>(form == BN_EC_FORM_UNCOMPRESSED ? 0x04 : form + bit);
    *outLen = length;
    return kOk;
}

int BN_EC_Point_Decompress(const EcGroup *group, EcPoint *point, const BigInt *x, int yBit, BigIntPool *given) {
    if (!complete(group) || !usable(point) || !valid(x)) return kBadArgument;
    if (x->negative || !in_field(group, x)) return BN_ERR_EC_INVALID_POINT;
    OwnPool own(given);
    EcGroup *g = const_cast<EcGroup *>(group);
    yBit &= 1;
    return group->fieldType == BN_EC_FIELD_PRIME ? decompress_prime(g, point, x, yBit, own.get())
                                                 : decompress_binary(g, point, x, yBit, own.get());
}

int BN_EC_Point_Decode(const EcGroup *group, EcPoint *point, const uint8_t *data, int len, BigIntPool *given) {
    if (!complete(group) || !usable(point) || !data || len < 0) return kBadArgument;
    if (len == 0) return BN_ERR_EC_INVALID_POINT;  // no form octet: a malformed encoding
    const int type = data[0] & ~1, bit = data[0] & 1;
    if (data[0] != 0x00 && type != 0x02 && data[0] != 0x04 && type != 0x06) return BN_ERR_EC_INVALID_POINT;
    if (data[0] == 0x00) return len == 1 ? set_infinity(point) : BN_ERR_EC_INVALID_POINT;
    const int L = BN_EC_Group_FieldLength(group);
    if (len != (type == 0x02 ? 1 + L : 1 + 2 * L)) return BN_ERR_EC_INVALID_POINT;
    OwnPool own(given);
    BigIntPool *pool = own.get();
    Temp x(pool, product_words(group)), y(pool, product_words(group));
    if (!x || !y) return kNoMemory;
    int status = BN_BigInt_FromOctets(x, data + 1, L);
    if (type != 0x02) status |= BN_BigInt_FromOctets(y, data + 1 + L, L);
    if (status) return status;
    if (!in_field(group, x) || (type != 0x02 && !in_field(group, y))) return BN_ERR_EC_INVALID_POINT;
    EcGroup *g = const_cast<EcGroup *>(group);
    if (type == 0x02) {
        if ((status = BN_EC_Point_Decompress(group, point, x, bit, pool))) return status;
    } else {
        if (type == 0x06) {
            int expected = 0;
            if ((status = y_bit(g, x, y, pool, &expected))) return status;
            if (expected != bit) return BN_ERR_EC_INVALID_POINT;
        }
        if ((status = set_affine_raw(point, x, y))) return status;
    }
    return BN_EC_Point_IsOnCurve(group, point, pool) == 1 ? kOk : BN_ERR_EC_INVALID_POINT;
}

int BN_EC_Point_EncodeDER(const EcGroup *group, uint8_t *out, int *outLen, int outSize, const EcPoint *point) {
    if (!group || !outLen || !usable(point)) return kBadArgument;
    int contentLen = 0;
    if (int status = BN_EC_Point_Encode(group, nullptr, &contentLen, 1, point, BN_EC_FORM_UNCOMPRESSED, nullptr))
        return status;
    std::vector<uint8_t> content(static_cast<std::size_t>(contentLen) + 6);
    if (int status = BN_EC_Point_Encode(group, content.data(), &contentLen, static_cast<int>(content.size()), point,
                                        BN_EC_FORM_UNCOMPRESSED, nullptr))
        return status;
    int total = 0;
    korvan::bn::write_tlv(nullptr, &total, korvan::bn::kOctetStringTag, content.data(),
                          static_cast<std::size_t>(contentLen));
    if (out && outSize < total) return BN_ERR_EC_BUFFER_SHORT;
    korvan::bn::write_tlv(out, outLen, korvan::bn::kOctetStringTag, content.data(),
                          static_cast<std::size_t>(contentLen));
    return kOk;
}

int BN_EC_Point_DecodeDER(const EcGroup *group, EcPoint *point, const uint8_t *data, int len) {
    if (!group || !usable(point) || !data || len < 0) return kBadArgument;
    if (len < 1 || data[0] != korvan::bn::kOctetStringTag) return BN_ERR_DER_UNEXPECTED_TAG;
    korvan::bn::Tlv tlv;
    if (int status = korvan::bn::read_tlv(data, len, tlv)) return status;
    return BN_EC_Point_Decode(group, point, tlv.content, tlv.contentLen, nullptr);
}

}  // extern "C"
