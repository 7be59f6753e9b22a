#include "KorvanCrypto.h"
#include "entropy.h"
#include "random_generator.h"
#include "vectors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

using namespace korvan::crypto;
using korvan::test::Bytes;

namespace {

std::atomic<int> g_polls{0};

// A stand-in for the system poll: counts its calls and feeds bytes that differ per call.
void CountingPoll(EntropyRecord &record, int level) {
    record = {};
    int call = ++g_polls;
    uint8_t bytes[100];
    for (int i = 0; i < 100; ++i) bytes[i] = uint8_t(call * 31 + i * level);
    FeedEntropy(&record, bytes, sizeof bytes);
}

void FixedPoll(EntropyRecord &record, int) {
    record = {};
    FeedEntropy(&record, "fixed entropy", 13);
}

Bytes Sha1(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto &p : parts) all.insert(all.end(), p.begin(), p.end());
    Bytes out(20);
    BN_SHA1(out.data(), all.data(), int(all.size()));
    return out;
}

Bytes Le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
Bytes Slot(const Type2State &s, int i) {
    return Bytes(s.slots[i], s.slots[i] + 20);
}

}  // namespace

TEST(EntropyRecord, RingFeedWrapsAndCountSaturates) {
    EntropyRecord record{};
    Bytes fed(600);
    for (size_t i = 0; i < fed.size(); ++i) fed[i] = uint8_t(i * 13 + 5);
    FeedEntropy(&record, fed.data(), 100);
    EXPECT_EQ(record.count, 100u);
    FeedEntropy(&record, fed.data() + 100, 500);
    EXPECT_EQ(record.count, 512u);
    EXPECT_EQ(record.position, 88u);
    for (size_t i = 0; i < 512; ++i) ASSERT_EQ(record.ring[i], i < 88 ? uint8_t(fed[i] ^ fed[i + 512]) : fed[i]) << i;
    FeedEntropy(nullptr, fed.data(), 4);
    FeedEntropy(&record, nullptr, 4);
    EXPECT_EQ(record.position, 88u);
}

TEST(EntropyRecord, RunLengthPacking) {
    struct Case {
        Bytes in, out;
    };
    std::vector<Case> cases = {
        {Bytes(96, 0x42), {96, 0x42}},
        {{7, 7, 9, 5, 5}, {2, 7, 9, 2, 5}},
        {{1, 2, 3}, {1, 2, 3}},
        {{}, {}},
    };
    for (auto &c : cases) {
        Bytes b = c.in;
        b.resize(b.size() + 1);  // the packer must not read past its length
        size_t n = RunLengthPack(b.data(), c.in.size());
        EXPECT_EQ(Bytes(b.begin(), b.begin() + long(n)), c.out);
    }
}

// The first refill and the stir after every eighth refill, rebuilt from their definitions.
TEST(RandomType2, RefillAndStirFollowTheirDefinitions) {
    RandomGenerator gen{};
    ASSERT_EQ(GeneratorSetup(&gen, 2, nullptr, 0, FixedPoll), 0);
    EXPECT_EQ(gen.type2.position, 140);
    EXPECT_EQ(gen.type2.a, 0);
    const Type2State start = gen.type2;

    Bytes out(140);
    ASSERT_EQ(GeneratorGenerate(&gen, out.data(), out.size()), 0);
    Bytes want;
    for (int i = 1; i < 8; ++i) {
        Bytes d = Sha1({Slot(start, 0), Slot(start, i), Le32(uint32_t(i))});
        want.insert(want.end(), d.begin(), d.end());
    }
    EXPECT_EQ(out, want);
    // A request ending at the end of the buffer leaves the next refill to the next request.
    EXPECT_EQ(gen.type2.position, 140);
    EXPECT_EQ(gen.type2.a, 1);

    Bytes rest(980);
    ASSERT_EQ(GeneratorGenerate(&gen, rest.data(), rest.size()), 0);
    EXPECT_EQ(gen.type2.a, 0);
    Type2State stirred = start;
    for (int i = 0; i < 8; ++i) {
        Bytes others;
        for (int k = 0; k < 8; ++k)
            if (k != i) others.insert(others.end(), stirred.slots[k], stirred.slots[k] + 20);
        Bytes d = Sha1({others, Le32(uint32_t(i))});
        for (int b = 0; b < 20; ++b) stirred.slots[i][b] ^= d[size_t(b)];
    }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Slot(gen.type2, i), Slot(stirred, i)) << i;
}

TEST(RandomType1, SelectedOnlyAsTheFirstStartAndProducesVaryingBytes) {
    RandomService first(FixedPoll);
    first.Start(1, reinterpret_cast<const uint8_t *>("seed"), 4);
    first.Start(2, nullptr, 0);
    EXPECT_EQ(first.Snapshot().type, 1);
    Bytes a(101), b(101);
    first.Get(a.data(), a.size());
    first.Get(b.data(), b.size());
    EXPECT_NE(a, b);
    EXPECT_GT(std::set<uint8_t>(a.begin(), a.end()).size(), 30u);

    for (int odd : {0, 3, -7}) {
        RandomService other(FixedPoll);
        other.Start(odd, nullptr, 0);
        EXPECT_EQ(other.Snapshot().type, 2) << odd;
    }
}

TEST(RandomService, ReseedsAfterEveryHundredThousandBytes) {
    RandomService service(CountingPoll);
    Bytes buffer(250000);
    service.Get(buffer.data(), 1);
    int base = g_polls;  // the start polled already
    service.Get(buffer.data(), 59999);
    service.Get(buffer.data(), 40000);
    EXPECT_EQ(g_polls, base) << "exactly 100,000 bytes cause no reseed";
    EXPECT_EQ(service.OutputCounter(), 100000u);
    service.Get(buffer.data(), 1);
    EXPECT_EQ(g_polls, base + 1);
    EXPECT_EQ(service.OutputCounter(), 1u);
    service.Get(buffer.data(), 249999);
    EXPECT_EQ(g_polls, base + 2) << "one request is served from one state";
    EXPECT_EQ(service.OutputCounter(), 50000u);
    service.AddSeed(nullptr, 0);
    EXPECT_EQ(g_polls, base + 3) << "a reseed without caller bytes still polls";
}

TEST(RandomService, RacingFirstCallsStartTheGeneratorOnce) {
    RandomService service(CountingPoll);
    int before = g_polls;
    std::vector<Bytes> outputs(16, Bytes(64));
    std::vector<std::thread> threads;
    for (auto &out : outputs) threads.emplace_back([&service, &out] { service.Get(out.data(), out.size()); });
    for (auto &t : threads) t.join();
    // One set-up poll and one for the extra 256 start bytes, whoever came first.
    EXPECT_EQ(g_polls - before, 2);
    std::set<Bytes> distinct(outputs.begin(), outputs.end());
    EXPECT_EQ(distinct.size(), outputs.size());
}

TEST(ProcessRandom, ArgumentsAndFreshBytes) {
    EXPECT_EQ(BN_GetRandom(nullptr, 5), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_GetRandom(nullptr, 0), 0);
    Bytes a(48), b(48);
    EXPECT_EQ(BN_GetRandom(a.data(), -1), BN_ERR_INVALID_ARGUMENT);
    ASSERT_EQ(BN_GetRandom(a.data(), 48), 0);
    ASSERT_EQ(BN_Random_AddSeed(reinterpret_cast<const uint8_t *>("more"), 4), 0);
    ASSERT_EQ(BN_GetRandom(b.data(), 48), 0);
    EXPECT_NE(a, b);
    EXPECT_NE(a, Bytes(48, 0));
    EXPECT_EQ(BN_Random_Init(1, nullptr, 0), 0);  // after first use: changes nothing
    ASSERT_EQ(BN_GetRandom(b.data(), 48), 0);
}
