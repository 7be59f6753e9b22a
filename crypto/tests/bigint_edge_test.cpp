// Boundary behaviour of the BigInt record, its conversions, the pool and the modular operations.
#include "bigint_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace bigint_test;

TEST(BigIntRecord, NewGivesAtLeast33ZeroWords) {
    for (auto [asked, want] : {std::pair{0, 33}, {32, 33}, {40, 40}, {-5, 33}}) {
        Big x = make(asked);
        ASSERT_TRUE(x);
        EXPECT_EQ(x->allocated, want);
        EXPECT_EQ(x->used, 1);
        EXPECT_EQ(x->negative, 0);
        for (int i = 0; i < x->allocated; ++i) EXPECT_EQ(x->words[i], 0u);
    }
}

TEST(BigIntRecord, CopyClearsWordsAboveTheShorterValue) {
    Big big = from_hex("1111111122222222333333334444444455555555666666667777777788888888aaaaaaaabbbbbbbb");
    Big small = from_hex("10000000200000003");
    ASSERT_EQ(big->used, 10);
    ASSERT_EQ(BN_BigInt_Copy(big.get(), small.get()), 0);
    EXPECT_EQ(big->used, 3);
    for (int i = 3; i < 10; ++i) EXPECT_EQ(big->words[i], 0u);
    EXPECT_EQ(BN_BigInt_Copy(nullptr, small.get()), -10);
    EXPECT_EQ(BN_BigInt_Copy(big.get(), nullptr), 0);
}

TEST(BigIntArithmetic, CarriesAndSignsAtWordBoundaries) {
    Pool pool(BN_Pool_New());
    Big r = make();
    struct Case {
        const char *x;
        int (*op)(BigInt *, const BigInt *, uint32_t);
        uint32_t w;
        const char *want;
        int used;
    };
    const Case cases[] = {
        {"ffffffff", BN_BigInt_AddWord, 1, "100000000", 2},
        {"100000000", BN_BigInt_SubWord, 1, "ffffffff", 1},
        {"-5", BN_BigInt_AddWord, 5, "0", 1},
        {"-5", BN_BigInt_SubWord, 3, "-8", 1},
        {"0", BN_BigInt_SubWord, 3, "-3", 1},
        {"5", BN_BigInt_SubWord, 7, "-2", 1},
    };
    for (const auto &c : cases) {
        Big x = from_hex(c.x);
        ASSERT_EQ(c.op(r.get(), x.get(), c.w), 0) << c.x;
        EXPECT_EQ(to_hex(r.get()), c.want) << c.x;
        EXPECT_EQ(r->used, c.used) << c.x;
    }
    Big a = from_hex("-5"), b = from_hex("5");
    ASSERT_EQ(BN_BigInt_Add(r.get(), a.get(), b.get()), 0);
    EXPECT_EQ(to_hex(r.get()), "0");
    EXPECT_EQ(r->negative, 0);
}

TEST(BigIntArithmetic, ModOfNegativeValuesIsNonNegative) {
    Pool pool(BN_Pool_New());
    Big m = from_hex("3"), r = make();
    for (auto [x, want] : {std::pair{"-7", "2"}, {"-6", "0"}, {"-2", "1"}}) {
        Big v = from_hex(x);
        ASSERT_EQ(BN_BigInt_Mod(r.get(), v.get(), m.get(), pool.get()), 0);
        EXPECT_EQ(to_hex(r.get()), want) << x;
    }
}

TEST(BigIntArithmetic, DivisionByZeroIsRejected) {
    Pool pool(BN_Pool_New());
    Big x = from_hex("1234"), zero = make(), q = make(), r = make();
    uint32_t rem = 0;
    EXPECT_EQ(BN_BigInt_DivMod(q.get(), r.get(), x.get(), zero.get(), pool.get()), -10);
    EXPECT_EQ(BN_BigInt_DivWord(q.get(), &rem, x.get(), 0), -10);
    EXPECT_EQ(BN_BigInt_Mod(r.get(), x.get(), zero.get(), pool.get()), -10);
    EXPECT_EQ(BN_BigInt_DivMod(q.get(), q.get(), x.get(), x.get(), pool.get()), -10);
}

TEST(BigIntBits, SetClearTestAndTruncate) {
    Big x = make();
    ASSERT_EQ(BN_BigInt_SetBit(x.get(), 100), 0);
    EXPECT_EQ(x->used, 4);
    EXPECT_EQ(BN_BigInt_TestBit(x.get(), 100), 1);
    EXPECT_EQ(BN_BigInt_TestBit(x.get(), 99), 0);
    EXPECT_EQ(BN_BigInt_TestBit(x.get(), -1), 0);
    EXPECT_EQ(BN_BigInt_TestBit(x.get(), 5000), 0);
    EXPECT_EQ(BN_BigInt_SetBit(x.get(), -1), -10);
    EXPECT_EQ(BN_BigInt_ClearBit(x.get(), 200), -10);
    ASSERT_EQ(BN_BigInt_ClearBit(x.get(), 100), 0);
    EXPECT_EQ(x->used, 1);
    EXPECT_EQ(BN_BigInt_BitLength(x.get()), 0);
    EXPECT_EQ(BN_BigInt_ByteLength(x.get()), 1);
    EXPECT_EQ(BN_BigInt_BitLength(nullptr), 0);

    Big y = from_hex("-1f");
    std::vector<unsigned char> bits(32);
    EXPECT_EQ(BN_BigInt_ToBits(bits.data(), y.get()), 5);
    EXPECT_EQ(bits[4], 1);
    EXPECT_EQ(bits[5], 0);
}

TEST(BigIntConvert, OctetsDerAndText) {
    Big x = from_hex("102");
    unsigned char out[4];
    ASSERT_EQ(BN_BigInt_ToOctets(out, x.get(), 4), 0);
    EXPECT_EQ(to_hex_bytes(out, 4), "00000102");
    EXPECT_EQ(BN_BigInt_ToOctets(out, x.get(), 1), -501);

    Big z = make();
    EXPECT_EQ(BN_BigInt_FromOctets(z.get(), nullptr, 0), 0);
    EXPECT_EQ(to_hex(z.get()), "0");
    EXPECT_EQ(BN_BigInt_FromOctets(z.get(), nullptr, 3), -10);

    Big h = make();
    ASSERT_EQ(BN_BigInt_FromHex(h.get(), "-1A"), 0);
    EXPECT_EQ(to_hex(h.get()), "-1a");
    ASSERT_EQ(BN_BigInt_FromHex(h.get(), "xyz"), 0);
    EXPECT_EQ(to_hex(h.get()), "0");
    ASSERT_EQ(BN_BigInt_FromHex(h.get(), "-"), 0);
    EXPECT_EQ(h->negative, 0);

    ASSERT_EQ(BN_BigInt_FromExponents(h.get(), "163, 7 6,3 0"), 0);
    Big want = make();
    BN_BigInt_SetBit(want.get(), 163);
    BN_BigInt_AddWord(want.get(), want.get(), 0xC9);
    EXPECT_EQ(BN_BigInt_Compare(h.get(), want.get()), 0);
}

TEST(BigIntConvert, DerDecodingRejectsBadTagsAndLengths) {
    struct Case {
        std::vector<unsigned char> der;
        int len;
        int status;
    };
    const Case cases[] = {
        {{0x03, 0x01, 0x00}, 3, -80},
        {{0x02, 0x05, 0x01}, 3, -81},
        {{0x02}, 1, -81},
        {{0x02, 0x82, 0x01}, 3, -81},                       // length octets run past the data
        {{0x02, 0x85, 0, 0, 0, 0, 1, 0}, 8, -81},           // more than four length octets
        {{0x02, 0x84, 0x7f, 0xff, 0xff, 0xff, 0}, 7, -81},  // length far beyond the data
        {{0x02, 0x80}, 2, 0},                               // empty content reads as zero
    };
    for (const auto &c : cases) {
        Big x = make();
        EXPECT_EQ(BN_BigInt_DecodeDER(x.get(), c.der.data(), c.len), c.status) << to_hex_bytes(c.der.data(), c.len);
    }
}

TEST(BigIntPool, ParksSixtyFourAndHandsBackTheLatestFirst) {
    Pool pool(BN_Pool_New());
    std::vector<BigInt *> taken;
    for (int i = 0; i < 65; ++i) taken.push_back(BN_Pool_Get(pool.get(), 8));
    BN_BigInt_SetInt(taken[0], 12345);
    for (BigInt *x : taken) BN_Pool_Put(pool.get(), x);  // the 65th is freed (ASan checks the rest)
    BigInt *again = BN_Pool_Get(pool.get(), 50);
    EXPECT_EQ(again, taken[63]);
    EXPECT_GE(again->allocated, 50);
    EXPECT_EQ(to_hex(again), "0");
    BN_Pool_Put(pool.get(), again);
    EXPECT_EQ(BN_Pool_Get(nullptr, 4), nullptr);
}

TEST(BigIntModular, SmallCasesOfExpInverseAndRoots) {
    Pool pool(BN_Pool_New());
    Big r = make();
    auto exp = [&](const char *b, const char *e, const char *m) {
        Big B = from_hex(b), E = from_hex(e), M = from_hex(m);
        EXPECT_EQ(BN_BigInt_ModExp(r.get(), B.get(), E.get(), M.get(), pool.get()), 0);
        return to_hex(r.get());
    };
    EXPECT_EQ(exp("1234", "0", "10001"), "1");
    EXPECT_EQ(exp("10001", "5", "10001"), "0");
    EXPECT_EQ(exp("20003", "7", "10001"), exp("1", "7", "10001"));
    EXPECT_EQ(exp("3", "5", "8"), "3");  // even modulus

    auto inverse = [&](const char *x, const char *m) {
        Big X = from_hex(x), M = from_hex(m);
        int s = BN_BigInt_ModInverse(r.get(), X.get(), M.get(), pool.get());
        return s ? std::to_string(s) : to_hex(r.get());
    };
    EXPECT_EQ(inverse("6", "9"), "-500");
    EXPECT_EQ(inverse("3", "7"), "5");
    EXPECT_EQ(inverse("0", "7"), "-500");
    EXPECT_EQ(inverse("-3", "7"), "2");

    Big zero = make(), seven = from_hex("7");
    EXPECT_NE(BN_BigInt_Gcd(r.get(), zero.get(), seven.get(), pool.get()), 0);
    Big a = make(), b = make();
    EXPECT_NE(BN_BigInt_ExtGcd(r.get(), a.get(), b.get(), seven.get(), zero.get(), pool.get()), 0);

    auto root = [&](const char *x, const char *p) {
        Big X = from_hex(x), P = from_hex(p);
        int s = BN_BigInt_ModSqrt(r.get(), X.get(), P.get(), pool.get());
        return s ? std::string("status") : to_hex(r.get());
    };
    EXPECT_TRUE(root("2", "7") == "3" || root("2", "7") == "4");
    EXPECT_EQ(root("3", "7"), "status");
    EXPECT_TRUE(root("4", "d") == "2" || root("4", "d") == "b");
    EXPECT_TRUE(root("4", "11") == "2" || root("4", "11") == "f");
    Big three = from_hex("3"), p17 = from_hex("11");
    EXPECT_EQ(BN_BigInt_ModSqrt(r.get(), three.get(), p17.get(), pool.get()), -502);
}

TEST(BigIntModular, LucasSequenceMatchesItsRecurrence) {
    Pool pool(BN_Pool_New());
    // V_0 = 2, V_1 = P, V_n = P*V_{n-1} - Q*V_{n-2}; the loop's second output is Q^floor(k/2).
    const long long P = 3, Q = 5, n = 1000003;
    std::vector<long long> V = {2, P};
    for (int i = 2; i <= 40; ++i) V.push_back(((P * V[i - 1] - Q * V[i - 2]) % n + n) % n);
    Big p = from_hex("3"), q = from_hex("5"), mod = from_hex("f4243"), v = make(), qk = make(), k = make();
    for (int i = 1; i <= 40; ++i) {
        BN_BigInt_SetInt(k.get(), i);
        ASSERT_EQ(BN_BigInt_Lucas(v.get(), qk.get(), p.get(), q.get(), mod.get(), k.get(), pool.get()), 0);
        EXPECT_EQ(v->words[0], static_cast<uint32_t>(V[i])) << i;
        long long power = 1;
        for (int j = 0; j < i / 2; ++j) power = power * Q % n;
        EXPECT_EQ(qk->words[0], static_cast<uint32_t>(power)) << i;
    }
    BN_BigInt_SetInt(k.get(), 0);
    EXPECT_EQ(BN_BigInt_Lucas(v.get(), qk.get(), p.get(), q.get(), mod.get(), k.get(), pool.get()), -10);
}
