// The block cipher and the raw CBC pair against the RFC vectors.
#include "KorvanSession.h"
#include "seed.h"
#include "vectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

using korvan::testing::Bytes;
using korvan::testing::ReadSeedVectors;

TEST(Seed, Rfc4269BlockVectors) {
    const auto vectors = ReadSeedVectors("rfc-4269.txt");
    ASSERT_EQ(vectors.size(), 4u);
    for (const auto &v : vectors) {
        const korvan::seed::RoundKeys keys(std::span<const std::uint8_t, 16>(v.key.data(), 16));
        Bytes out(16);
        keys.Encrypt(v.plaintext.data(), out.data());
        EXPECT_EQ(out, v.ciphertext);
        keys.Decrypt(v.ciphertext.data(), out.data());
        EXPECT_EQ(out, v.plaintext);
    }
}

TEST(SeedCbc, Rfc4196VectorsThroughTheExports) {
    const auto vectors = ReadSeedVectors("rfc-4196.txt");
    ASSERT_EQ(vectors.size(), 2u);
    for (const auto &v : vectors) {
        const int length = static_cast<int>(v.plaintext.size());
        Bytes iv = v.iv, out(v.plaintext.size() + 16);
        ASSERT_EQ(SEED_CBC_Encrypt(out.data(), v.plaintext.data(), length, iv.data(), v.key.data()), length + 16);
        // Whole-block input: the vector's ciphertext, then one block of padding.
        EXPECT_TRUE(std::equal(v.ciphertext.begin(), v.ciphertext.end(), out.begin()));
        EXPECT_TRUE(std::equal(iv.begin(), iv.end(), out.end() - 16)) << "iv holds the last block written";

        iv = v.iv;
        Bytes plain(v.ciphertext.size());
        ASSERT_EQ(SEED_CBC_Decrypt(plain.data(), v.ciphertext.data(), length, iv.data(), v.key.data()), length);
        EXPECT_EQ(plain, v.plaintext);
        EXPECT_TRUE(std::equal(iv.begin(), iv.end(), v.ciphertext.end() - 16));
    }
}

TEST(SeedCbc, PaddingIsAlwaysAdded) {
    const Bytes key(16, 0x42);
    const Bytes input(32, 0x61);
    struct Case {
        int length, expected, pad;
    };
    for (const Case c : {Case{0, 16, 16}, {15, 16, 1}, {16, 32, 16}, {17, 32, 15}, {31, 32, 1}}) {
        Bytes iv(16, 0), out(48, 0xEE);
        ASSERT_EQ(SEED_CBC_Encrypt(out.data(), input.data(), c.length, iv.data(), key.data()), c.expected);
        EXPECT_EQ(out[c.expected], 0xEE) << "nothing written past the last block";
        EXPECT_TRUE(std::equal(iv.begin(), iv.end(), out.begin() + c.expected - 16));

        Bytes back(48), iv2(16, 0);
        ASSERT_EQ(SEED_CBC_Decrypt(back.data(), out.data(), c.expected, iv2.data(), key.data()), c.expected);
        EXPECT_TRUE(std::equal(input.begin(), input.begin() + c.length, back.begin()));
        for (int i = c.length; i < c.expected; ++i) EXPECT_EQ(back[i], c.pad) << c.length << " at " << i;
    }
}

TEST(SeedCbc, DecryptTakesWholeBlocksAndReturnsTheLengthAsGiven) {
    const Bytes key(16, 1), cipher(64, 7);
    struct Case {
        int length, blocks;
    };
    for (const Case c : {Case{0, 0}, Case{-16, 0}, Case{15, 0}, Case{20, 1}, Case{33, 2}}) {
        Bytes iv(16, 9), out(64, 0xEE);
        EXPECT_EQ(SEED_CBC_Decrypt(out.data(), cipher.data(), c.length, iv.data(), key.data()), c.length);
        // The same blocks decrypted on their own.
        Bytes whole(64, 0xEE), iv2(16, 9);
        if (c.blocks > 0) {
            ASSERT_EQ(SEED_CBC_Decrypt(whole.data(), cipher.data(), 16 * c.blocks, iv2.data(), key.data()),
                      16 * c.blocks);
        }
        EXPECT_EQ(out, whole) << c.length << ": trailing bytes ignored, nothing written past the last block";
        EXPECT_EQ(iv, c.blocks > 0 ? Bytes(16, 7) : Bytes(16, 9)) << c.length;
    }
}

TEST(SeedCbc, NegativeLengthEncryptsNothing) {
    const Bytes key(16, 1), in(16, 2);
    Bytes iv(16, 9), out(32, 0xEE);
    EXPECT_EQ(SEED_CBC_Encrypt(out.data(), in.data(), -5, iv.data(), key.data()), -5);
    EXPECT_EQ(out, Bytes(32, 0xEE));
    EXPECT_EQ(iv, Bytes(16, 9));
}

TEST(SeedCbc, MissingPointersAreRefused) {
    Bytes key(16), in(16), iv(16), out(32);
    for (int which = 0; which < 4; ++which) {
        auto *o = which == 0 ? nullptr : out.data();
        auto *i = which == 1 ? nullptr : in.data();
        auto *v = which == 2 ? nullptr : iv.data();
        auto *k = which == 3 ? nullptr : key.data();
        EXPECT_EQ(SEED_CBC_Encrypt(o, i, 16, v, k), -101) << which;
        EXPECT_EQ(SEED_CBC_Decrypt(o, i, 16, v, k), -101) << which;
    }
}

TEST(SeedCbc, DecryptInPlace) {
    Bytes key(16), data(40);
    std::iota(key.begin(), key.end(), 0);
    std::iota(data.begin(), data.end(), 100);
    Bytes iv(16, 0), cipher(48);
    ASSERT_EQ(SEED_CBC_Encrypt(cipher.data(), data.data(), 40, iv.data(), key.data()), 48);
    Bytes iv2(16, 0);
    ASSERT_EQ(SEED_CBC_Decrypt(cipher.data(), cipher.data(), 48, iv2.data(), key.data()), 48);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), cipher.begin()));
}
