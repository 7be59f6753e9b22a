#include "KorvanIO.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

TEST(KorvanIO, ZeroByteCallocGivesUsableZeroedBlock) {
    for (auto [count, size] : {std::pair{0, 1}, {1, 0}, {0, 0}}) {
        void *p = KVL_calloc(count, size);
        ASSERT_NE(p, nullptr) << count << "x" << size;
        KVL_free(p);
    }
    auto *p = static_cast<unsigned char *>(KVL_calloc(7, 9));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 63; ++i) EXPECT_EQ(p[i], 0) << i;
    KVL_free(p);
}

TEST(KorvanIO, OverflowingOrNegativeRequestsFail) {
    EXPECT_EQ(KVL_calloc(0x10000, 0x10000), nullptr);  // 2^32 wraps to 0 in 32-bit arithmetic
    EXPECT_EQ(KVL_calloc(-1, 4), nullptr);
    EXPECT_EQ(KVL_malloc(-5), nullptr);
}

TEST(KorvanIO, FailedReallocKeepsTheOldBlock) {
    auto *p = static_cast<char *>(KVL_calloc(16, 1));
    std::memcpy(p, "kept", 5);
    EXPECT_EQ(KVL_realloc(p, -1), nullptr);
    EXPECT_EQ(KVL_realloc(p, 0x7fffffff), nullptr);
    EXPECT_STREQ(p, "kept");
    auto *q = static_cast<char *>(KVL_realloc(p, 4096));
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q, "kept");
    KVL_free(q);
}

TEST(KorvanIO, FreeFunctionsAcceptNull) {
    KVL_free(nullptr);
    KVL_BIN_Free(nullptr);
    SUCCEED();
}

TEST(KorvanIO, BinOwnsItsCallocBlock) {
    BIN *bin = KVL_BIN_New();
    ASSERT_NE(bin, nullptr);
    EXPECT_EQ(bin->len, 0);
    EXPECT_EQ(bin->data, nullptr);
    bin->data = static_cast<unsigned char *>(KVL_calloc(100, 1));
    bin->len = 100;
    KVL_BIN_Free(bin);  // leak or double free shows under the sanitizers
}

TEST(KorvanIO, ConcurrentThreadsAllocateAndFree) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                BIN *bin = KVL_BIN_New();
                bin->len = (i % 64) + t;
                bin->data = static_cast<unsigned char *>(KVL_calloc(bin->len, 1));
                std::memset(bin->data, t, bin->len);
                void *grown = KVL_realloc(bin->data, bin->len * 2);
                ASSERT_NE(grown, nullptr);
                bin->data = static_cast<unsigned char *>(grown);
                KVL_BIN_Free(bin);
            }
        });
    }
    for (auto &th : threads) th.join();
}

namespace {
std::string g_logged;
void capture(const char *message, int code, const char *detail, const char *file, int line) {
    g_logged = std::string(message) + "|" + std::to_string(code) + "|" + (detail ? detail : "-") + "|" + file + "|" +
               std::to_string(line);
}
}  // namespace

TEST(KorvanIO, LogHookReceivesEveryField) {
    EXPECT_EQ(KVL_SetLogHook(capture), nullptr);
    KVL_Log("decode failed", 1022, nullptr, "decoder.cpp", 41);
    EXPECT_EQ(g_logged, "decode failed|1022|-|decoder.cpp|41");
    EXPECT_EQ(KVL_SetLogHook(nullptr), capture);
}

TEST(KorvanIO, VersionIsFourDecimalNumbers) {
    int a, b, c, d;
    ASSERT_EQ(std::sscanf(KVL_GetVersion(), "%d.%d.%d.%d", &a, &b, &c, &d), 4);
    EXPECT_GE(a * 1000000 + b * 10000 + c * 100 + d, 1050100);
}
