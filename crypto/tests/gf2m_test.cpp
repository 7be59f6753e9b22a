// Binary-field arithmetic: products, reductions, inversions and the quadratic equation.
#include "ec_test_util.h"

#include <gtest/gtest.h>

#include <random>

using namespace ec_test;

namespace {

const char *const kF163 = "800000000000000000000000000000000000000C9";  // x^163 + x^7 + x^6 + x^3 + 1
const char *const kF233 = "20000000000000000000000000000000000000004000000000000000001";

Big random_element(std::mt19937 &rng, int bits) {
    Big x = make();
    for (int i = 0; i < bits; ++i)
        if (rng() & 1) BN_BigInt_SetBit(x.get(), i);
    return x;
}

}  // namespace

TEST(BinaryField, IdentitiesAndZero) {
    Big f = from_hex(kF163), x = from_hex("123456789ABCDEF0123456789ABCDEF012"), one = from_hex("1"),
        zero = from_hex("0"), r = make();
    ASSERT_EQ(BN_GF2m_Mul(r.get(), x.get(), one.get(), f.get(), nullptr), 0);
    EXPECT_EQ(to_hex(r.get()), to_hex(x.get()));
    ASSERT_EQ(BN_GF2m_Mul(r.get(), x.get(), zero.get(), f.get(), nullptr), 0);
    EXPECT_EQ(to_hex(r.get()), "0");
    ASSERT_EQ(BN_GF2m_Reduce(r.get(), zero.get(), f.get(), nullptr), 0);
    EXPECT_EQ(to_hex(r.get()), "0");
    EXPECT_EQ(BN_GF2m_Degree(f.get()), 163);
    EXPECT_EQ(BN_GF2m_Degree(zero.get()), 0);
}

TEST(BinaryField, FastReductionOfTheLeadingTerm) {
    Big f = from_hex(kF163), x = make(), r = make();
    BN_BigInt_SetBit(x.get(), 163);
    ASSERT_EQ(BN_GF2m_Reduce163(r.get(), x.get(), f.get()), 0);
    EXPECT_EQ(to_hex(r.get()), "c9");
}

// Degree 2d - 2 goes through the shift table, 2d - 1 through division; the fast reduction,
// division and the table agree on random products.
TEST(BinaryField, ReductionsAgree) {
    std::mt19937 rng(163);
    for (const char *fHex : {kF163, kF233}) {
        Big f = from_hex(fHex);
        const int d = BN_GF2m_Degree(f.get());
        for (int top : {2 * d - 2, 2 * d - 1}) {
            Big x = random_element(rng, top), a = make(), b = make();
            BN_BigInt_SetBit(x.get(), top);
            ASSERT_EQ(BN_GF2m_Reduce(a.get(), x.get(), f.get(), nullptr), 0);
            ASSERT_EQ(BN_GF2m_ModPoly(b.get(), x.get(), f.get(), nullptr), 0);
            EXPECT_EQ(to_hex(a.get()), to_hex(b.get())) << d << " " << top;
            EXPECT_LT(BN_BigInt_BitLength(a.get()), d + 1);
            if (d == 163) {
                ASSERT_EQ(BN_GF2m_Reduce163(b.get(), x.get(), f.get()), 0);
                EXPECT_EQ(to_hex(a.get()), to_hex(b.get()));
            }
        }
        // Division: x = q f + r.
        Big x = random_element(rng, 2 * d + 40), q = make(), r = make(), back = make();
        ASSERT_EQ(BN_GF2m_DivPoly(q.get(), r.get(), x.get(), f.get(), nullptr), 0);
        ASSERT_EQ(BN_GF2m_MulPoly(back.get(), q.get(), f.get(), nullptr), 0);
        ASSERT_EQ(BN_GF2m_Add(back.get(), back.get(), r.get()), 0);
        EXPECT_EQ(to_hex(back.get()), to_hex(x.get()));
        // Squaring equals multiplying by itself through distinct records.
        Big y = random_element(rng, d), y2 = make(), s = make(), m = make();
        BN_BigInt_Copy(y2.get(), y.get());
        ASSERT_EQ(BN_GF2m_Sqr(s.get(), y.get(), f.get(), nullptr), 0);
        ASSERT_EQ(BN_GF2m_Mul(m.get(), y.get(), y2.get(), f.get(), nullptr), 0);
        EXPECT_EQ(to_hex(s.get()), to_hex(m.get()));
    }
}

TEST(BinaryField, InversionsAgreeOnEveryElementOfASmallField) {
    Big f = from_hex("11B");  // x^8 + x^4 + x^3 + x + 1
    for (int v = 1; v < 256; ++v) {
        Big x = make(), a = make(), b = make(), product = make();
        BN_BigInt_SetInt(x.get(), v);
        ASSERT_EQ(BN_GF2m_InvEuclid(a.get(), x.get(), f.get(), nullptr), 0);
        ASSERT_EQ(BN_GF2m_InvBinary(b.get(), x.get(), f.get(), nullptr), 0);
        EXPECT_EQ(to_hex(a.get()), to_hex(b.get())) << v;
        ASSERT_EQ(BN_GF2m_Mul(product.get(), x.get(), a.get(), f.get(), nullptr), 0);
        EXPECT_EQ(to_hex(product.get()), "1") << v;
    }
    Big zero = make(), r = make();
    EXPECT_EQ(BN_GF2m_InvBinary(r.get(), zero.get(), f.get(), nullptr), BN_ERR_INVALID_ARGUMENT);
    ASSERT_EQ(BN_GF2m_InvEuclid(r.get(), zero.get(), f.get(), nullptr), 0);
    EXPECT_EQ(to_hex(r.get()), "0");
}

TEST(BinaryField, InversionsAgreeInTheCurveFields) {
    std::mt19937 rng(233);
    for (const char *fHex : {kF163, kF233}) {
        Big f = from_hex(fHex);
        for (int i = 0; i < 5; ++i) {
            Big x = random_element(rng, BN_GF2m_Degree(f.get())), a = make(), b = make();
            ASSERT_EQ(BN_GF2m_InvEuclid(a.get(), x.get(), f.get(), nullptr), 0);
            ASSERT_EQ(BN_GF2m_InvBinary(b.get(), x.get(), f.get(), nullptr), 0);
            EXPECT_EQ(to_hex(a.get()), to_hex(b.get()));
        }
    }
}

TEST(BinaryField, QuadraticEquationOddAndEvenDegree) {
    std::mt19937 rng(2);
    // x^163 + ... (odd: half-trace) and x^4 + x + 1 (even: the randomised method).
    for (const char *fHex : {kF163, "13"}) {
        Big f = from_hex(fHex);
        const int m = BN_GF2m_Degree(f.get());
        int solved = 0, refused = 0;
        for (int i = 0; i < 16; ++i) {
            Big beta = random_element(rng, m), z = make(), trace = make();
            ASSERT_EQ(BN_GF2m_Trace(trace.get(), beta.get(), f.get(), nullptr), 0);
            const int status = BN_GF2m_SolveQuadratic(z.get(), beta.get(), f.get(), nullptr);
            if (to_hex(trace.get()) == "1") {
                EXPECT_EQ(status, BN_ERR_GF2_NO_QUADRATIC_ROOT);
                ++refused;
                continue;
            }
            ASSERT_EQ(status, 0);
            ++solved;
            // z and z + 1 both solve z^2 + z = beta.
            for (int flip = 0; flip < 2; ++flip) {
                Big sq = make(), sum = make(), one = from_hex("1");
                if (flip) BN_GF2m_Add(z.get(), z.get(), one.get());
                BN_GF2m_Sqr(sq.get(), z.get(), f.get(), nullptr);
                BN_GF2m_Add(sum.get(), sq.get(), z.get());
                EXPECT_EQ(to_hex(sum.get()), to_hex(beta.get())) << m;
            }
        }
        EXPECT_GT(solved, 0);
        EXPECT_GT(refused, 0);
    }
    Big even = from_hex("13"), beta = from_hex("3"), r = make();
    EXPECT_EQ(BN_GF2m_HalfTrace(r.get(), beta.get(), even.get(), nullptr), BN_ERR_GF2_EVEN_DEGREE);
}
