// More than 512 MiB through the members with a 32-bit low bit-count word, so that the
// count carries into its high word; the digests must equal rhash's over the same bytes.
#include "KorvanCrypto.h"
#include "vectors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using korvan::test::Bytes;
using korvan::test::ToHex;

TEST(HashCarry, DigestsPastFourGigabitsMatchRhash) {
    constexpr size_t kChunk = 1 << 20;
    constexpr size_t kChunks = 600;  // 600 MiB: the bit count passes 2^32 after 512 MiB
    Bytes chunk(kChunk);
    for (size_t i = 0; i < kChunk; ++i) chunk[i] = uint8_t(i * 131 + (i >> 12));

    const std::string report = "/tmp/korvan-hash-carry-" + std::to_string(getpid());
    std::string command =
        "rhash --md5 --sha1 --ripemd160 --has160 --printf='%x{md5} %x{sha1} %x{ripemd160} %x{has160}' - > " + report;
    FILE *pipe = popen(command.c_str(), "w");
    ASSERT_NE(pipe, nullptr);

    const int ids[] = {BN_HASH_MD5, BN_HASH_SHA1, BN_HASH_RIPEMD160, BN_HASH_HAS160};
    HashContext ctx[4];
    for (int k = 0; k < 4; ++k) ASSERT_EQ(BN_Hash_Init(&ctx[k], ids[k]), 0);
    for (size_t c = 0; c < kChunks; ++c) {
        chunk[0] = uint8_t(c);  // every chunk differs
        for (auto &h : ctx) ASSERT_EQ(BN_Hash_Update(&h, chunk.data(), int(kChunk) - 3), 0);
        for (auto &h : ctx) ASSERT_EQ(BN_Hash_Update(&h, chunk.data() + kChunk - 3, 3), 0);
        ASSERT_EQ(fwrite(chunk.data(), 1, kChunk, pipe), kChunk);
    }
    ASSERT_EQ(pclose(pipe), 0);
    std::string want[4];
    std::ifstream in(report);
    for (auto &w : want) in >> w;
    std::remove(report.c_str());
    for (int k = 0; k < 4; ++k) {
        uint8_t out[BN_HASH_MAX_DIGEST];
        int n = 0;
        ASSERT_EQ(BN_Hash_Final(&ctx[k], out, &n), 0);
        EXPECT_EQ(ToHex(out, size_t(n)), want[k]) << "hash id " << ids[k];
    }
}
