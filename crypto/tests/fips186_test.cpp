// The FIPS 186 generator: G against SHA-1, the published example, both modes and the seed;
// the statistical self-test on good and broken samples.
#include "bigint_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

using namespace bigint_test;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes hex_bytes(const std::string &hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

const char *kExampleQ = "c773218c737ec8ee993b4f2ded30f48edace915f";

struct State {
    Fips186State s{};
    ~State() { BN_FIPS186_Free(&s); }
};

}  // namespace

TEST(Fips186G, OnePaddedBlockIsSha1OfTheMessage) {
    // Lines of "message sha1(message)" written by hashlib; G of the message with SHA-1's own
    // padding (it fits one block up to 55 bytes) must be that digest.
    std::ifstream in(FIPS186_CASES_FILE);
    ASSERT_TRUE(in) << "missing " << FIPS186_CASES_FILE;
    int cases = 0;
    for (std::string msgHex, digestHex; in >> msgHex >> digestHex; ++cases) {
        Bytes msg = msgHex == "-" ? Bytes() : hex_bytes(msgHex);
        Bytes block(64, 0);
        std::copy(msg.begin(), msg.end(), block.begin());
        block[msg.size()] = 0x80;
        const uint64_t bits = 8 * msg.size();
        for (int i = 0; i < 8; ++i) block[63 - i] = static_cast<unsigned char>(bits >> (8 * i));
        unsigned char out[20];
        int len = 0;
        ASSERT_EQ(BN_FIPS186_G(out, &len, block.data(), 64, 1), 0);
        EXPECT_EQ(len, 20);
        EXPECT_EQ(to_hex_bytes(out, 20), digestHex) << msgHex;
    }
    EXPECT_EQ(cases, 56);
    unsigned char out[20];
    int len = 0;
    EXPECT_EQ(BN_FIPS186_G(out, &len, out, 20, 2), -10);
}

TEST(Fips186, PublishedExampleGivesItsPrivateKey) {
    // FIPS 186-2's example: x = G(XKEY) mod q.
    Big q = from_hex(kExampleQ), x = make();
    Bytes xkey = hex_bytes("bd029bbe7f51960bcf9edb2b61f06f0feb5a38b6");
    State st;
    ASSERT_EQ(BN_FIPS186_Init(&st.s, 1, 1, q.get(), xkey.data(), 20, nullptr, 0), 0);
    ASSERT_EQ(BN_FIPS186_Generate(&st.s, x.get()), 0);
    EXPECT_EQ(to_hex(x.get()), "2070b3223dba372fde1c0ffc7b2e3b498b260614");
    // XKEY advanced by 1 + w, so the next value differs and is again below q.
    Big next = make();
    ASSERT_EQ(BN_FIPS186_Generate(&st.s, next.get()), 0);
    EXPECT_NE(BN_BigInt_Compare(next.get(), x.get()), 0);
    EXPECT_LT(BN_BigInt_Compare(next.get(), q.get()), 0);
}

TEST(Fips186, SeedIsAddedLeftAlignedToTheFirstBlockOnly) {
    Big q = from_hex(kExampleQ), withSeed = make(), byHand = make();
    Bytes xkey = hex_bytes("bd029bbe7f51960bcf9edb2b61f06f0feb5a38b6"), seed(10, 0x11);
    State a, b;
    ASSERT_EQ(BN_FIPS186_Init(&a.s, 1, 1, q.get(), xkey.data(), 20, seed.data(), 10), 0);
    ASSERT_EQ(BN_FIPS186_Generate(&a.s, withSeed.get()), 0);
    // The same as XKEY + (seed followed by ten zero bytes) without a seed.
    Bytes sum = xkey;
    unsigned carry = 0;
    for (int i = 19; i >= 0; --i) {
        carry += sum[static_cast<std::size_t>(i)] + (i < 10 ? 0x11u : 0u);
        sum[static_cast<std::size_t>(i)] = static_cast<unsigned char>(carry);
        carry >>= 8;
    }
    ASSERT_EQ(BN_FIPS186_Init(&b.s, 1, 1, q.get(), sum.data(), 20, nullptr, 0), 0);
    ASSERT_EQ(BN_FIPS186_Generate(&b.s, byHand.get()), 0);
    EXPECT_EQ(BN_BigInt_Compare(withSeed.get(), byHand.get()), 0);
}

TEST(Fips186, ModeTwoValuesLieInOneToQMinusOne) {
    for (const char *qHex : {kExampleQ, "1ffffffffffffffffffffffffffffffffffffffffff",
                             "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551"}) {
        Big q = from_hex(qHex), x = make();
        Bytes xkey(32, 0x42);
        State st;
        ASSERT_EQ(BN_FIPS186_Init(&st.s, 2, 1, q.get(), xkey.data(), 32, nullptr, 0), 0);
        for (int i = 0; i < 200; ++i) {
            ASSERT_EQ(BN_FIPS186_Generate(&st.s, x.get()), 0);
            EXPECT_GT(BN_BigInt_BitLength(x.get()), 0);
            EXPECT_LT(BN_BigInt_Compare(x.get(), q.get()), 0);
        }
    }
}

TEST(Fips186, SetUpRejectsBadSizesAndFreeAlwaysSucceeds) {
    Big q = from_hex(kExampleQ), small = from_hex("ffffffffffffffffffffffffffffffff"), x = make();
    Big big = make();
    BN_BigInt_SetBit(big.get(), 17 * 32 - 1);
    Bytes xkey(65, 1);
    struct Case {
        const BigInt *q;
        int b;
    } cases[] = {{q.get(), 19}, {q.get(), 65}, {small.get(), 20}, {big.get(), 20}};
    for (const auto &c : cases) {
        Fips186State st{};
        EXPECT_EQ(BN_FIPS186_Init(&st, 1, 1, c.q, xkey.data(), c.b, nullptr, 0), -10);
        EXPECT_EQ(BN_FIPS186_Free(&st), 0);
    }
    State st;
    ASSERT_EQ(BN_FIPS186_Init(&st.s, 1, 2, q.get(), xkey.data(), 20, nullptr, 0), 0);
    BN_BigInt_SetInt(x.get(), 77);
    EXPECT_EQ(BN_FIPS186_Generate(&st.s, x.get()), -10);
    EXPECT_EQ(to_hex(x.get()), "4d");
}

TEST(RandomSelfTest, GoodGeneratorPassesBrokenSamplesFail) {
    Bytes sample(2500);
    BN_GetRandom(sample.data(), 2500);
    EXPECT_EQ(BN_Random_SelfTest(sample.data(), 2500), 0);
    EXPECT_EQ(BN_Random_SelfTest(sample.data(), 2499), -1);
    Bytes zeros(2500, 0);
    EXPECT_EQ(BN_Random_SelfTest(zeros.data(), 2500), -1);
    Bytes longRun = sample;  // the last 26 bits all ones
    longRun[2499] = longRun[2498] = longRun[2497] = 0xFF;
    longRun[2496] |= 0xC0;
    EXPECT_EQ(BN_Random_SelfTest(longRun.data(), 2500), -1);
}
