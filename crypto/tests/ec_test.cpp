// Curve groups, points, encodings and scalar multiplication on the eight named curves.
#include "ec_test_util.h"

#include <gtest/gtest.h>

using namespace ec_test;

namespace {

int field_length(const EcParams *p) {
    return BN_EC_Group_FieldLength(p->group);
}

Bytes encode(const EcGroup *g, const EcPoint *p, int form) {
    unsigned char out[80];
    int len = 0;
    if (BN_EC_Point_Encode(g, out, &len, sizeof out, p, form, nullptr)) return {};
    return Bytes(out, out + len);
}

int decode(const EcGroup *g, EcPoint *p, const Bytes &octets) {
    return BN_EC_Point_Decode(g, p, octets.data(), static_cast<int>(octets.size()), nullptr);
}

// A point of the generator's subgroup: k G, affine.
Point multiple(EcGroup *g, int k) {
    Point p = new_point(g);
    Big scalar = make();
    BN_BigInt_SetInt(scalar.get(), k);
    BN_EC_Point_Mul(g, p.get(), g->generator, scalar.get(), nullptr);
    Big x = make(), y = make();
    BN_EC_Point_GetAffine(g, x.get(), y.get(), p.get(), nullptr);
    BN_EC_Point_SetAffine(g, p.get(), x.get(), y.get(), nullptr);
    return p;
}

bool same(EcGroup *g, const EcPoint *a, const EcPoint *b) {
    return BN_EC_Point_Compare(g, a, b, nullptr) == 0;
}

class EveryCurve : public NamedCurveTest {};

}  // namespace

TEST_P(EveryCurve, GeneratorLiesOnTheCurveWithOrderN) {
    bigint_test::Pool pool(BN_Pool_New());
    EXPECT_EQ(BN_EC_Point_IsOnCurve(g(), g()->generator, pool.get()), 1);
    EXPECT_EQ(BN_EC_Point_IsOnCurve(g(), g()->generator, nullptr), 0);  // a pool is required
    Point r = new_point(g());
    ASSERT_EQ(BN_EC_Point_Mul(g(), r.get(), g()->generator, g()->order, nullptr), 0);
    EXPECT_TRUE(r->flags & BN_EC_POINT_INFINITY);
    const EcMethods *alt = g()->fieldType == BN_EC_FIELD_PRIME ? BN_EC_GFp_Methods1() : BN_EC_GF2m_Methods1();
    ASSERT_EQ(alt->mul(g(), r.get(), g()->generator, g()->order, nullptr), 0);  // addition-subtraction
    EXPECT_TRUE(r->flags & BN_EC_POINT_INFINITY);
    ASSERT_EQ(BN_EC_Point_MulBase(g(), r.get(), g()->generator, g()->order, nullptr), 0);
    EXPECT_TRUE(r->flags & BN_EC_POINT_INFINITY);
}

TEST_P(EveryCurve, AdditionLaws) {
    Point p = multiple(g(), 5), q = multiple(g(), 7), neg = new_point(g()), r = new_point(g()), inf = new_point(g());
    ASSERT_EQ(BN_EC_Point_Negate(g(), neg.get(), p.get(), nullptr), 0);
    ASSERT_EQ(BN_EC_Point_Add(g(), r.get(), p.get(), neg.get(), nullptr), 0);
    EXPECT_TRUE(r->flags & BN_EC_POINT_INFINITY);
    inf->flags = BN_EC_POINT_INFINITY;
    ASSERT_EQ(BN_EC_Point_Add(g(), r.get(), p.get(), inf.get(), nullptr), 0);
    EXPECT_TRUE(same(g(), r.get(), p.get()));
    ASSERT_EQ(BN_EC_Point_Add(g(), r.get(), inf.get(), q.get(), nullptr), 0);
    EXPECT_TRUE(same(g(), r.get(), q.get()));
    // 5G + 7G = 12G, doubling 6G = 12G, and an affine plus a Jacobian point agree.
    Point twelve = multiple(g(), 12), six = multiple(g(), 6);
    ASSERT_EQ(BN_EC_Point_Add(g(), r.get(), p.get(), q.get(), nullptr), 0);
    EXPECT_TRUE(same(g(), r.get(), twelve.get()));
    ASSERT_EQ(BN_EC_Point_Double(g(), r.get(), six.get(), nullptr), 0);
    EXPECT_TRUE(same(g(), r.get(), twelve.get()));
    Point jacobian = new_point(g());
    Big seven = make();
    BN_BigInt_SetInt(seven.get(), 7);
    ASSERT_EQ(BN_EC_Point_Mul(g(), jacobian.get(), g()->generator, seven.get(), nullptr), 0);
    ASSERT_NE(to_hex(jacobian->z), "1");
    ASSERT_EQ(BN_EC_Point_Add(g(), r.get(), p.get(), jacobian.get(), nullptr), 0);
    EXPECT_EQ(affine_hex(g(), r.get()), affine_hex(g(), twelve.get()));
    // Doubling of a Jacobian point through the slot.
    ASSERT_EQ(BN_EC_Point_Double(g(), r.get(), jacobian.get(), nullptr), 0);
    EXPECT_EQ(affine_hex(g(), r.get()), affine_hex(g(), multiple(g(), 14).get()));
}

TEST_P(EveryCurve, EveryMultiplicationAgrees) {
    Big k = make(), one = from_hex("1"), minusOne = make();
    BN_BigInt_FromHex(k.get(), "123456789ABCDEF0FEDCBA98765432100123456789");
    BN_BigInt_SetInt(minusOne.get(), -1);
    Point a = new_point(g()), b = new_point(g()), c = new_point(g()), neg = new_point(g());
    ASSERT_EQ(BN_EC_Point_Mul(g(), a.get(), g()->generator, k.get(), nullptr), 0);
    ASSERT_EQ(BN_EC_Point_MulBase(g(), b.get(), g()->generator, k.get(), nullptr), 0);
    EXPECT_TRUE(same(g(), a.get(), b.get()));
    const EcMethods *alt = g()->fieldType == BN_EC_FIELD_PRIME ? BN_EC_GFp_Methods1() : BN_EC_GF2m_Methods1();
    ASSERT_EQ(alt->mul(g(), c.get(), g()->generator, k.get(), nullptr), 0);
    EXPECT_TRUE(same(g(), a.get(), c.get()));
    // k = 1 gives P; k = -1 gives -P with the addition-subtraction method.
    ASSERT_EQ(BN_EC_Point_Mul(g(), a.get(), g()->generator, one.get(), nullptr), 0);
    EXPECT_TRUE(same(g(), a.get(), g()->generator));
    ASSERT_EQ(alt->mul(g(), a.get(), g()->generator, minusOne.get(), nullptr), 0);
    ASSERT_EQ(BN_EC_Point_Negate(g(), neg.get(), g()->generator, nullptr), 0);
    EXPECT_TRUE(same(g(), a.get(), neg.get()));
}

TEST_P(EveryCurve, EncodingsRoundTrip) {
    Point p = multiple(g(), 1234567), back = new_point(g());
    const int L = field_length(params_.get());
    struct {
        int form, length;
    } forms[] = {{2, 1 + L}, {4, 1 + 2 * L}, {6, 1 + 2 * L}};
    for (const auto &f : forms) {
        int len = 0;
        ASSERT_EQ(BN_EC_Point_Encode(g(), nullptr, &len, 1, p.get(), f.form, nullptr), 0);
        EXPECT_EQ(len, f.length);
        Bytes octets = encode(g(), p.get(), f.form);
        ASSERT_EQ(static_cast<int>(octets.size()), f.length);
        ASSERT_EQ(decode(g(), back.get(), octets), 0) << f.form;
        EXPECT_TRUE(same(g(), p.get(), back.get()));
        if (f.form == 6) {  // the hybrid form's y-bit must match y
            octets[0] ^= 1;
            EXPECT_EQ(decode(g(), back.get(), octets), BN_ERR_EC_INVALID_POINT);
        }
    }
    unsigned char small[80];
    int len = 0;
    EXPECT_EQ(BN_EC_Point_Encode(g(), small, &len, L, p.get(), 2, nullptr), BN_ERR_EC_BUFFER_SHORT);
    EXPECT_EQ(BN_EC_Point_Encode(g(), small, &len, 80, p.get(), 3, nullptr), BN_ERR_EC_INVALID_POINT);
    // DER OCTET STRING of the uncompressed form.
    unsigned char der[80];
    ASSERT_EQ(BN_EC_Point_EncodeDER(g(), der, &len, sizeof der, p.get()), 0);
    EXPECT_EQ(der[0], 0x04);
    EXPECT_EQ(der[1], 1 + 2 * L);
    ASSERT_EQ(BN_EC_Point_DecodeDER(g(), back.get(), der, len), 0);
    EXPECT_TRUE(same(g(), p.get(), back.get()));
    EXPECT_EQ(BN_EC_Point_DecodeDER(g(), back.get(), der, len - 1), BN_ERR_DER_LENGTH);
    der[0] = 0x03;
    EXPECT_EQ(BN_EC_Point_DecodeDER(g(), back.get(), der, len), BN_ERR_DER_UNEXPECTED_TAG);
}

TEST_P(EveryCurve, InvalidEncodingsAreRefused) {
    Point p = multiple(g(), 99), back = new_point(g());
    const Bytes good = encode(g(), p.get(), 4);
    for (int first : {0x01, 0x05, 0x08, 0x09, 0x40, 0xFF}) {
        Bytes bad = good;
        bad[0] = static_cast<unsigned char>(first);
        EXPECT_EQ(decode(g(), back.get(), bad), BN_ERR_EC_INVALID_POINT) << first;
    }
    EXPECT_EQ(decode(g(), back.get(), Bytes(good.begin(), good.end() - 1)), BN_ERR_EC_INVALID_POINT);
    Bytes offCurve = good;
    offCurve.back() ^= 1;
    EXPECT_EQ(decode(g(), back.get(), offCurve), BN_ERR_EC_INVALID_POINT);
    // x equal to the modulus (prime), or of degree m (binary: below f is not enough).
    const int L = field_length(params_.get());
    Big x = make();
    if (g()->fieldType == BN_EC_FIELD_PRIME)
        BN_BigInt_Copy(x.get(), g()->modulus);
    else
        BN_BigInt_SetBit(x.get(), BN_GF2m_Degree(g()->modulus));
    Bytes big(1 + L);
    big[0] = 0x02;
    BN_BigInt_ToOctets(big.data() + 1, x.get(), L);
    EXPECT_EQ(decode(g(), back.get(), big), BN_ERR_EC_INVALID_POINT);
}

TEST_P(EveryCurve, ComparisonAcrossCoordinates) {
    Point affine = multiple(g(), 41), jacobian = new_point(g());
    Big k = make();
    BN_BigInt_SetInt(k.get(), 41);
    ASSERT_EQ(BN_EC_Point_Mul(g(), jacobian.get(), g()->generator, k.get(), nullptr), 0);
    EXPECT_EQ(BN_EC_Point_Compare(g(), affine.get(), jacobian.get(), nullptr), 0);
    EXPECT_EQ(BN_EC_Point_Compare(g(), jacobian.get(), g()->generator, nullptr), 1);
}

INSTANTIATE_TEST_SUITE_P(NamedCurves, EveryCurve, ::testing::ValuesIn(kCurves));

TEST(EcPointEncoding, InfinityIsOneZeroOctetInEveryForm) {
    Params params = named_params(BN_EC_SECP256R1);
    EcGroup *g = params->group;
    Point inf = new_point(g), back = new_point(g);
    inf->flags = BN_EC_POINT_INFINITY;
    for (int form : {2, 4, 6}) EXPECT_EQ(encode(g, inf.get(), form), Bytes{0x00});
    EXPECT_EQ(decode(g, back.get(), Bytes{0x00}), 0);
    EXPECT_TRUE(back->flags & BN_EC_POINT_INFINITY);
    EXPECT_EQ(decode(g, back.get(), Bytes{0x00, 0x00}), BN_ERR_EC_INVALID_POINT);
    // No octet at all is a malformed encoding too, alone or inside its OCTET STRING.
    const unsigned char empty[] = {0x04, 0x00};
    EXPECT_EQ(BN_EC_Point_Decode(g, back.get(), empty, 0, nullptr), BN_ERR_EC_INVALID_POINT);
    EXPECT_EQ(BN_EC_Point_DecodeDER(g, back.get(), empty, sizeof empty), BN_ERR_EC_INVALID_POINT);
    EXPECT_EQ(BN_EC_Point_Decode(g, back.get(), empty, -1, nullptr), BN_ERR_INVALID_ARGUMENT);
    Big x = make(), y = make();
    EXPECT_EQ(BN_EC_Point_GetAffine(g, x.get(), y.get(), inf.get(), nullptr), BN_ERR_EC_POINT_AT_INFINITY);
    bigint_test::Pool pool(BN_Pool_New());
    EXPECT_EQ(BN_EC_Point_IsOnCurve(g, inf.get(), pool.get()), 0);
}

TEST(EcPointEncoding, HybridYBitAndOutputSizes) {
    Params params = named_params(BN_EC_SECP256R1);
    EcGroup *g = params->group;
    // A point whose y is odd: its hybrid form starts 0x07 and 0x06 is refused.
    Point p = multiple(g, 2), back = new_point(g);
    for (int k = 3; BN_BigInt_TestBit(p->y, 0) == 0; ++k) p = multiple(g, k);
    Bytes hybrid = encode(g, p.get(), 6);
    EXPECT_EQ(hybrid[0], 0x07);
    EXPECT_EQ(decode(g, back.get(), hybrid), 0);
    hybrid[0] = 0x06;
    EXPECT_EQ(decode(g, back.get(), hybrid), BN_ERR_EC_INVALID_POINT);
    int len = 0;
    EXPECT_EQ(BN_EC_Point_Encode(g, nullptr, &len, 0, p.get(), 4, nullptr), BN_ERR_INVALID_ARGUMENT);
}

TEST(EcGroup, UnknownCurveAndObjectIdentifiers) {
    Group g(BN_EC_Group_New(nullptr));
    EXPECT_EQ(BN_EC_Group_SetNamedCurve(g.get(), 0x205, nullptr), BN_ERR_EC_UNKNOWN_CURVE);
    EXPECT_EQ(BN_EC_Group_SetNamedCurve(g.get(), 0x42, nullptr), BN_ERR_EC_UNKNOWN_CURVE);
    unsigned char oid[16];
    int len = 0;
    ASSERT_EQ(BN_EC_CurveOID(oid, &len, sizeof oid, BN_EC_SECP256R1), 0);
    EXPECT_EQ(Bytes(oid, oid + len), (Bytes{0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07}));
    EXPECT_EQ(BN_EC_CurveOID(oid, &len, 4, BN_EC_SECP256R1), BN_ERR_EC_BUFFER_SHORT);
    EXPECT_EQ(BN_EC_CurveIdFromOID(oid, len), BN_EC_SECP256R1);
    for (int curve : kCurves) {
        ASSERT_EQ(BN_EC_CurveOID(oid, &len, sizeof oid, curve), 0);
        EXPECT_EQ(BN_EC_CurveIdFromOID(oid, len), curve);
    }
    // The parameters' DER form names the curve and brings it back.
    Params params = named_params(BN_EC_SECT233K1);
    unsigned char der[32];
    ASSERT_EQ(BN_ECDSA_EncodeParams(nullptr, &len, params.get()), 0);
    EXPECT_EQ(len, 5 + 12);
    ASSERT_EQ(BN_ECDSA_EncodeParams(der, &len, params.get()), 0);
    EXPECT_EQ(Bytes(der, der + len), (Bytes{0x06, 0x05, 0x2B, 0x81, 0x04, 0x00, 0x1A}));
    Params decoded(BN_ECDSA_Params_New());
    ASSERT_EQ(BN_ECDSA_DecodeParams(decoded.get(), der, len), 0);
    EXPECT_EQ(decoded->group->curveId, BN_EC_SECT233K1);
    EXPECT_EQ(BN_ECDSA_DecodeParams(decoded.get(), der, len - 1), BN_ERR_DER_LENGTH);
    der[0] = 0x04;
    EXPECT_EQ(BN_ECDSA_DecodeParams(decoded.get(), der, len), BN_ERR_DER_UNEXPECTED_TAG);
    // An identifier the library does not carry leaves the created group empty.
    Params unknown(BN_ECDSA_Params_New());
    const unsigned char p384[] = {0x06, 0x05, 0x2B, 0x81, 0x04, 0x00, 0x22};
    EXPECT_EQ(BN_ECDSA_DecodeParams(unknown.get(), p384, sizeof p384), BN_ERR_EC_UNKNOWN_CURVE);
    ASSERT_TRUE(unknown->group);
    EXPECT_EQ(unknown->group->fieldType, 0);
    EXPECT_EQ(unknown->group->generator, nullptr);
}

TEST(EcGroup, AlternativeMethodTableIsKept) {
    Group g(BN_EC_Group_New(BN_EC_GFp_Methods2()));
    ASSERT_EQ(BN_EC_Group_SetNamedCurve(g.get(), BN_EC_SECP224R1, nullptr), 0);
    EXPECT_EQ(g->methods.mulBase, nullptr);
    EXPECT_EQ(g->methods.mul, BN_EC_GFp_Methods2()->mul);
    Point r = new_point(g.get());
    ASSERT_EQ(BN_EC_Point_MulBase(g.get(), r.get(), g->generator, g->order, nullptr), 0);
    EXPECT_TRUE(r->flags & BN_EC_POINT_INFINITY);
}

// A group that moves to another curve leaves nothing of the first behind: a prime-field
// method table and comb tables built for the old generator would give wrong points.
TEST(EcGroup, ReusedGroupTakesTheNewCurvesMethodsAndTables) {
    Group g(BN_EC_Group_New(nullptr));
    ASSERT_EQ(BN_EC_Group_SetNamedCurve(g.get(), BN_EC_SECP256R1, nullptr), 0);
    Point r = new_point(g.get());
    Big k = from_hex("1F2E3D4C5B6A79887766554433221100FFEEDDCCBBAA99887766554433221100");
    ASSERT_EQ(BN_EC_Point_MulBase(g.get(), r.get(), g->generator, k.get(), nullptr), 0);
    ASSERT_GT(g->combCount, 0);
    ASSERT_EQ(BN_EC_Group_SetNamedCurve(g.get(), BN_EC_SECT163K1, nullptr), 0);
    EXPECT_EQ(g->combCount, 0);
    EXPECT_EQ(g->methods.fieldInv, BN_EC_GF2m_Methods1()->fieldInv);
    Params fresh = named_params(BN_EC_SECT163K1);
    Point a = new_point(g.get()), b = new_point(fresh->group);
    Big k163 = from_hex("2345678901ABCDEF2345678901ABCDEF23456789");
    ASSERT_EQ(BN_EC_Point_MulBase(g.get(), a.get(), g->generator, k163.get(), nullptr), 0);
    ASSERT_EQ(BN_EC_Point_Mul(fresh->group, b.get(), fresh->group->generator, k163.get(), nullptr), 0);
    EXPECT_EQ(affine_hex(g.get(), a.get()), affine_hex(fresh->group, b.get()));
    // A deep copy carries the cached tables and gives the same points.
    Group copy(BN_EC_Group_Dup(g.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->combCount, g->combCount);
    ASSERT_EQ(BN_EC_Point_MulBase(copy.get(), b.get(), copy->generator, k163.get(), nullptr), 0);
    EXPECT_EQ(affine_hex(copy.get(), b.get()), affine_hex(g.get(), a.get()));
}

TEST(EcComb, TablesAreCachedByPieceLengthUpToTen) {
    Params params = named_params(BN_EC_SECP192R1);
    EcGroup *g = params->group;
    Point r = new_point(g), check = new_point(g);
    auto mul_bits = [&](int bits) {
        Big k = make();
        BN_BigInt_SetBit(k.get(), bits - 1);
        BN_BigInt_SetBit(k.get(), 0);
        ASSERT_EQ(BN_EC_Point_MulBase(g, r.get(), g->generator, k.get(), nullptr), 0);
        ASSERT_EQ(BN_EC_Point_Mul(g, check.get(), g->generator, k.get(), nullptr), 0);
        EXPECT_TRUE(same(g, r.get(), check.get())) << bits;
    };
    mul_bits(190);  // piece length 48
    ASSERT_EQ(g->combCount, 1);
    EXPECT_EQ(g->combLengths[0], 48);
    EcPoint *entry = g->combTables[0][0];
    mul_bits(189);  // same piece length: the cached table serves
    EXPECT_EQ(g->combCount, 1);
    EXPECT_EQ(g->combTables[0][0], entry);
    for (int c = 1; c <= 9; ++c) mul_bits(4 * c);  // nine more lengths fill the cache
    EXPECT_EQ(g->combCount, 10);
    mul_bits(4 * 10 + 3);  // the eleventh length is built, used and not kept
    EXPECT_EQ(g->combCount, 10);
    mul_bits(4 * 10 + 3);
}
