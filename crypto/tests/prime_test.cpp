// Primality against OpenSSL's verdicts, prime generation and the small-factor screen.
#include "bigint_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace bigint_test;

TEST(Primes, VerdictsAgreeWithOpenSsl) {
    std::ifstream in(PRIME_CASES_FILE);
    ASSERT_TRUE(in) << "missing " << PRIME_CASES_FILE;
    Pool pool(BN_Pool_New());
    int cases = 0;
    for (std::string hex, verdict; in >> hex >> verdict; ++cases) {
        Big x = from_hex(hex);
        EXPECT_EQ(BN_BigInt_IsPrime(x.get(), pool.get()), std::stoi(verdict)) << hex;
    }
    EXPECT_GT(cases, 50);
}

TEST(Primes, EvenNumbersAboveTwoAreComposite) {
    Pool pool(BN_Pool_New());
    for (const char *hex : {"4", "100000000", "10000000000000000000000000000000000000000000000002"}) {
        Big x = from_hex(hex);
        EXPECT_EQ(BN_BigInt_IsPrime(x.get(), pool.get()), 0) << hex;
    }
    EXPECT_EQ(BN_BigInt_IsPrime(from_hex("2").get(), pool.get()), 1);
    EXPECT_EQ(BN_BigInt_IsPrime(from_hex("-7").get(), pool.get()), 0);
}

TEST(Primes, RandomPrimesHaveTheAskedLength) {
    Pool pool(BN_Pool_New());
    for (int bytes : {2, 3, 8, 20, 64, 65}) {
        Big p = make();
        ASSERT_EQ(BN_BigInt_RandomPrime(p.get(), bytes, pool.get()), 0);
        EXPECT_EQ(BN_BigInt_BitLength(p.get()), 8 * bytes);
        EXPECT_EQ(BN_BigInt_IsPrime(p.get(), pool.get()), 1);
        EXPECT_EQ(BN_BigInt_HasSmallFactor(p.get(), 3000), bytes <= 2 && p->words[0] <= 27449 ? 1 : 0);
    }
}

TEST(Primes, StrongPrimeIsPrime) {
    Pool pool(BN_Pool_New());
    Big p = make();
    ASSERT_EQ(BN_BigInt_StrongPrime(p.get(), 64, pool.get()), 0);
    EXPECT_GE(BN_BigInt_BitLength(p.get()), 8 * 64);
    EXPECT_LE(BN_BigInt_BitLength(p.get()), 8 * 64 + 1);
    EXPECT_EQ(BN_BigInt_IsPrime(p.get(), pool.get()), 1);
}

TEST(Primes, RandomHasExactlyTheAskedBits) {
    Big x = make();
    ASSERT_EQ(BN_BigInt_Random(x.get(), 5), 0);
    EXPECT_EQ(BN_BigInt_BitLength(x.get()), 40);
    EXPECT_EQ(x->used, 2);
    ASSERT_EQ(BN_BigInt_Random(x.get(), 0), 0);
    EXPECT_EQ(to_hex(x.get()), "0");
}

TEST(Primes, SmallFactorScreen) {
    Big x = from_hex("6b39");  // 27449, the last table prime
    EXPECT_EQ(BN_BigInt_HasSmallFactor(x.get(), 3000), 1);
    EXPECT_EQ(BN_BigInt_HasSmallFactor(x.get(), 2999), 0);
    Big y = from_hex("10000000f");  // 2^32 + 15 is prime
    EXPECT_EQ(BN_BigInt_HasSmallFactor(y.get(), 3000), 0);
}
