#include "ssl_client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "agent_config.h"
#include "critical_count.h"
#include "secure_slots.h"
#include "slot_service.h"

namespace {

struct LevelCase {
    int logLevelSSL;
    int debugLevel;
};

void PrintTo(const LevelCase &c, std::ostream *out) {
    *out << c.logLevelSSL;
}

class ClientConfigLevels : public testing::TestWithParam<LevelCase> {};

TEST_P(ClientConfigLevels, DebugLevelFollowsLogLevelSSL) {
    SslClientConfig config = ClientConfigFor(GetParam().logLevelSSL);
    EXPECT_EQ(config.debugLevel, GetParam().debugLevel);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClientConfigLevels,
                         testing::Values(LevelCase{0, 0}, LevelCase{1, 3}, LevelCase{2, 4}, LevelCase{3, 5},
                                         LevelCase{4, 0}, LevelCase{-1, 0}),
                         [](const testing::TestParamInfo<LevelCase> &info) {
                             int level = info.param.logLevelSSL;
                             return (level < 0 ? "Minus" + std::to_string(-level) : std::to_string(level));
                         });

TEST(ClientConfig, OffersThePrivateSuiteFirstAndNoCompression) {
    SslClientConfig config = ClientConfigFor(0);
    ASSERT_EQ(config.cipherCodeCount, 5);
    EXPECT_EQ(std::vector<int>(config.cipherCodes, config.cipherCodes + 5), (std::vector<int>{0x6D, 3, 4, 5, 0x0A}));
    EXPECT_EQ(config.compressionCodeCount, 1);
    EXPECT_EQ(config.compressionCodes[0], 0);
}

TEST(SslGetRandom, FillsTheWholeBufferWithFreshBytes) {
    std::set<std::string> seen;
    for (int len : {32, 48, 48}) {
        std::vector<unsigned char> buffer(static_cast<std::size_t>(len), 0);
        RandomFailedOnThisThread() = false;
        ASSERT_EQ(ssl_get_random(buffer.data(), len), 0);
        EXPECT_FALSE(RandomFailedOnThisThread());
        seen.insert(std::string(buffer.begin(), buffer.end()));
    }
    EXPECT_EQ(seen.size(), 3u);
}

TEST(SslGetRandom, RefusesAnUnusableBuffer) {
    EXPECT_EQ(ssl_get_random(nullptr, 48), -1);
    unsigned char byte = 0;
    EXPECT_EQ(ssl_get_random(&byte, 0), -1);
}

TEST(CriticalCount, DrawsPositiveThirtyOneBitCountsThatDiffer) {
    std::set<int32_t> counts;
    for (int i = 0; i < 64; ++i) {
        int32_t count = NewCriticalCount();
        EXPECT_GT(count, 0);
        counts.insert(count);
    }
    EXPECT_GT(counts.size(), 60u);
}

struct MatchCase {
    int32_t presented, stored;
    bool matches;
};

void PrintTo(const MatchCase &c, std::ostream *out) {
    *out << c.presented << " vs " << c.stored;
}

class CriticalCountMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(CriticalCountMatch, OnlyARealEqualCountResumes) {
    EXPECT_EQ(CriticalCountMatches(GetParam().presented, GetParam().stored), GetParam().matches);
}

// A missing count (-1), and 0 (what a fresh slot holds before its first answer), never resume.
INSTANTIATE_TEST_SUITE_P(Cases, CriticalCountMatch,
                         testing::Values(MatchCase{-1, -1, false}, MatchCase{0, 0, false}, MatchCase{-1, 0, false},
                                         MatchCase{5, 5, true}, MatchCase{5, 6, false},
                                         MatchCase{2147483647, 2147483647, true}),
                         [](const testing::TestParamInfo<MatchCase> &info) {
                             auto name = [](int32_t n) {
                                 return n < 0 ? "Minus" + std::to_string(-n) : std::to_string(n);
                             };
                             return "Presented" + name(info.param.presented) + "Stored" + name(info.param.stored);
                         });

TEST(SlotService, IssuedCountIsStoredInTheSlot) {
    g_agentConfig.NumSlots = 4;
    ASSERT_EQ(InitSlot(), 0);
    int32_t count = IssueSlotCriticalCount(2);
    EXPECT_GT(count, 0);
    {
        std::lock_guard<std::mutex> guard(SecureSlots().Lock());
        EXPECT_EQ(SecureSlots().At(2).criticalCount, count);
    }
    EXPECT_GT(IssueSlotCriticalCount(9), 0);  // no such slot: nothing stored, nothing broken
    sman_release_all();
}

TEST(SlotService, ConfigurationWithoutSlotsGetsTheDefaultTable) {
    const int32_t saved = g_agentConfig.NumSlots;
    for (int32_t configured : {0, -1}) {
        g_agentConfig.NumSlots = configured;
        ASSERT_EQ(InitSlot(), 0);
        EXPECT_EQ(SecureSlots().Size(), 128) << configured;
        EXPECT_EQ(SecureSlots().Insert("bank:443"), 0) << configured;
        sman_release_all();
    }
    g_agentConfig.NumSlots = saved;
}

TEST(ContextCopy, CarriesThePeerChainAsItsOwnCopy) {
    CTX *ctx = KVL_SSL_CreateCTX();
    ASSERT_NE(ctx, nullptr);
    const unsigned char der[] = {0x30, 0x03, 0x02, 0x01, 0x05};
    ctx->peerChain = KVL_SSL_BLIST_New();
    ASSERT_NE(ctx->peerChain, nullptr);
    ctx->peerChain->bin = KVL_SSL_BIN_Set(sizeof der, der);
    CTX *copy = BNSSL_CTX_Copy(ctx);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->peerChain, nullptr);
    EXPECT_NE(copy->peerChain, ctx->peerChain);
    ASSERT_NE(copy->peerChain->bin, nullptr);
    EXPECT_NE(copy->peerChain->bin, ctx->peerChain->bin);
    ASSERT_EQ(copy->peerChain->bin->len, static_cast<int>(sizeof der));
    EXPECT_EQ(std::memcmp(copy->peerChain->bin->data, der, sizeof der), 0);
    KVL_SSL_DestroyCTX(ctx);  // the copy stands on its own
    EXPECT_EQ(copy->peerChain->bin->data[4], 0x05);
    KVL_SSL_DestroyCTX(copy);
    EXPECT_EQ(BNSSL_CTX_Copy(nullptr), nullptr);
}

}  // namespace
