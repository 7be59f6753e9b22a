// Both SHA-1 compression paths give the same chaining values.
#include "sha1_shani.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace korvan::crypto;

TEST(Sha1Paths, ExtensionsAndPortableCodeAgree) {
    if (!HasShaExtensions()) GTEST_SKIP() << "no SHA extensions on this processor";
    std::mt19937 rng(1);
    auto word = [&] { return uint32_t(rng()); };
    for (size_t blocks : {1u, 2u, 7u, 64u}) {
        std::vector<uint8_t> data(64 * blocks);
        for (auto &b : data) b = uint8_t(rng());
        uint32_t a[5] = {word(), word(), word(), word(), word()};
        uint32_t b[5] = {a[0], a[1], a[2], a[3], a[4]};
        Sha1CompressShaNi(a, data.data(), blocks);
        Sha1CompressPortable(b, data.data(), blocks);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], b[i]) << blocks << " blocks, word " << i;
    }
}
