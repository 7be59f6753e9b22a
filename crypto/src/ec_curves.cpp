// The eight named curves with their object identifiers, and the DER OBJECT IDENTIFIER
// form of a group's curve.
#include "der.h"
#include "ec_internal.h"

#include <cstring>
#include <vector>

namespace korvan::ec {
namespace {

struct NamedCurve {
    int id;
    std::vector<uint8_t> oid;  // content octets
    const char *modulus, *a, *b, *order, *cofactor, *gx, *gy;
};

const NamedCurve kCurves[] = {
    {BN_EC_SECP192R1,
     {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x01},
     "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFFFFFFFFFFFF",
     "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFFFFFFFFFFFC",
     "64210519E59C80E70FA7E9AB72243049FEB8DEECC146B9B1",
     "FFFFFFFFFFFFFFFFFFFFFFFF99DEF836146BC9B1B4D22831",
     "1",
     "188DA80EB03090F67CBF20EB43A18800F4FF0AFD82FF1012",
     "07192B95FFC8DA78631011ED6B24CDD573F977A11E794811"},
    {BN_EC_SECP224R1,
     {0x2B, 0x81, 0x04, 0x00, 0x21},
     "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF000000000000000000000001",
     "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFE",
     "B4050A850C04B3ABF54132565044B0B7D7BFD8BA270B39432355FFB4",
     "FFFFFFFFFFFFFFFFFFFFFFFFFFFF16A2E0B8F03E13DD29455C5C2A3D",
     "1",
     "B70E0CBD6BB4BF7F321390B94A03C1D356C21122343280D6115C1D21",
     "BD376388B5F723FB4C22DFE6CD4375A05A07476444D5819985007E34"},
    {BN_EC_SECP256R1,
     {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07},
     "FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF",
     "FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFC",
     "5AC635D8AA3A93E7B3EBBD55769886BC651D06B0CC53B0F63BCE3C3E27D2604B",
     "FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551",
     "1",
     "6B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C296",
     "4FE342E2FE1A7F9B8EE7EB4A7C0F9E162BCE33576B315ECECBB6406837BF51F5"},
    {BN_EC_SECP224K1,
     {0x2B, 0x81, 0x04, 0x00, 0x20},
     "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFE56D",
     "0",
     "5",
     "010000000000000000000000000001DCE8D2EC6184CAF0A971769FB1F7",
     "1",
     "A1455B334DF099DF30FC28A169A467E9E47075A90F7E650EB6B7A45C",
     "7E089FED7FBA344282CAFBD6F7E319F7C0B0BD59E2CA4BDB556D61A5"},
    // Binary curves: the modulus is the reduction polynomial.
    {BN_EC_SECT163K1,
     {0x2B, 0x81, 0x04, 0x00, 0x01},
     "800000000000000000000000000000000000000C9",
     "1",
     "1",
     "4000000000000000000020108A2E0CC0D99F8A5EF",
     "2",
     "2FE13C0537BBC11ACAA07D793DE4E6D5E5C94EEE8",
     "289070FB05D38FF58321F2E800536D538CCDAA3D9"},
    {BN_EC_SECT163R2,
     {0x2B, 0x81, 0x04, 0x00, 0x0F},
     "800000000000000000000000000000000000000C9",
     "1",
     "20A601907B8C953CA1481EB10512F78744A3205FD",
     "40000000000000000000292FE77E70C12A4234C33",
     "2",
     "3F0EBA16286A2D57EA0991168D4994637E8343E36",
     "0D51FBC6C71A0094FA2CDD545B11C5C0C797324F1"},
    {BN_EC_SECT233K1,
     {0x2B, 0x81, 0x04, 0x00, 0x1A},
     "20000000000000000000000000000000000000004000000000000000001",
     "0",
     "1",
     "8000000000000000000000000000069D5BB915BCD46EFB1AD5F173ABDF",
     "4",
     "17232BA853A7E731AF129F22FF4149563A419C26BF50A4C9D6EEFAD6126",
     "1DB537DECE819B7F70F555A67C427A8CD9BF18AEB9B56E0C11056FAE6A3"},
    {BN_EC_SECT233R1,
     {0x2B, 0x81, 0x04, 0x00, 0x1B},
     "20000000000000000000000000000000000000004000000000000000001",
     "1",
     "066647EDE6C332C7F8C0923BB58213B333B20E9CE4281FE115F7D8F90AD",
     "1000000000000000000000000000013E974E72F8A6922031D2603CFE0D7",
     "2",
     "0FAC9DFCBAC8313BB2139F1BB755FEF65BC391F8B36F8F8EB7371FD558B",
     "1006A08A41903350678E58528BEBF8A0BEFF867A7CA36716F7E01F81052"},
};

const NamedCurve *find_curve(int id) {
    for (const auto &c : kCurves)
        if (c.id == id) return &c;
    return nullptr;
}

constexpr uint8_t kOidTag = 0x06;
constexpr int kMaxOidContent = 128;

}  // namespace
}  // namespace korvan::ec

using namespace korvan::ec;

extern "C" {

int BN_EC_Group_SetNamedCurve(EcGroup *group, int curveId, BigIntPool *given) {
    if (!group) return kBadArgument;
    const NamedCurve *c = find_curve(curveId);
    if (!c) return BN_ERR_EC_UNKNOWN_CURVE;
    if (!(curveId & 0x300)) return BN_ERR_EC_FIELD_TYPE;
    OwnPool own(given);
    BigIntPool *pool = own.get();
    Temp m(pool, 9), a(pool, 9), b(pool, 9), n(pool, 9), h(pool, 1), x(pool, 9), y(pool, 9);
    if (!m || !a || !b || !n || !h || !x || !y) return kNoMemory;
    int status = BN_BigInt_FromHex(m, c->modulus) | BN_BigInt_FromHex(a, c->a) | BN_BigInt_FromHex(b, c->b) |
                 BN_BigInt_FromHex(n, c->order) | BN_BigInt_FromHex(h, c->cofactor) | BN_BigInt_FromHex(x, c->gx) |
                 BN_BigInt_FromHex(y, c->gy);
    if (status) return status;
    status = (curveId & 0x100) ? BN_EC_Group_SetGF2mCurve(group, m, a, b) : BN_EC_Group_SetGFpCurve(group, m, a, b);
    if (status) return status;
    group->curveId = curveId;
    EcPoint *g = BN_EC_Point_New(group);
    if (!g) return kNoMemory;
    status = BN_EC_Point_SetAffine(group, g, x, y, pool);
    if (!status) status = BN_EC_Group_SetGenerator(group, g, n, h);
    BN_EC_Point_Free(g);
    return status;
}

int BN_EC_CurveOID(uint8_t *out, int *outLen, int outSize, int curveId) {
    if (!out || !outLen) return kBadArgument;
    const NamedCurve *c = find_curve(curveId);
    if (!c) return BN_ERR_EC_UNKNOWN_CURVE;
    const int len = static_cast<int>(c->oid.size());
    if (outSize < len) return BN_ERR_EC_BUFFER_SHORT;
    std::memcpy(out, c->oid.data(), c->oid.size());
    *outLen = len;
    return kOk;
}

int BN_EC_CurveIdFromOID(const uint8_t *content, int len) {
    if (!content || len <= 0) return 0;
    for (const auto &c : kCurves)
        if (static_cast<int>(c.oid.size()) == len && std::memcmp(c.oid.data(), content, c.oid.size()) == 0) return c.id;
    return 0;
}

int BN_EC_Group_EncodeOID(const EcGroup *group, uint8_t *out, int *outLen) {
    if (!group || !outLen) return kBadArgument;
    uint8_t content[kMaxOidContent];
    int len = 0;
    if (int status = BN_EC_CurveOID(content, &len, kMaxOidContent, group->curveId)) return status;
    if (!out) {
        *outLen = len + 12;
        return kOk;
    }
    out[0] = kOidTag;
    out[1] = static_cast<uint8_t>(len);  // identifiers here are shorter than 128 octets
    std::memcpy(out + 2, content, static_cast<std::size_t>(len));
    *outLen = len + 2;
    return kOk;
}

int BN_EC_Group_DecodeOID(EcGroup *group, const uint8_t *data, int len) {
    if (!group || !data || len < 0) return kBadArgument;
    if (len < 1 || data[0] != kOidTag) return BN_ERR_DER_UNEXPECTED_TAG;
    korvan::bn::Tlv oid;
    if (int status = korvan::bn::read_tlv(data, len, oid)) return status;
    const int id = BN_EC_CurveIdFromOID(oid.content, oid.contentLen);
    if (!id) return BN_ERR_EC_UNKNOWN_CURVE;
    return BN_EC_Group_SetNamedCurve(group, id, nullptr);
}

}  // extern "C"
