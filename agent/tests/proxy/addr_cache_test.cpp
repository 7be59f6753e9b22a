#include "addr_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

Ipv4Address Addr(uint8_t last) {
    return {{127, 0, 0, last}};
}

class AddrCache : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitAddrSlot(256), 0); }
    void TearDown() override { FreeAddrSlot(); }
};

TEST_F(AddrCache, HashSumsSignedBytesAndPositions) {
    EXPECT_EQ(addr_hash("ab", 256), 196u);
    EXPECT_EQ(addr_hash("", 256), 0u);
    // 0xC8 counts as -56: (-56 + 0) + ('a' + 1) = 42.
    EXPECT_EQ(addr_hash("\xC8"
                        "a",
                        256),
              42u);
    EXPECT_EQ(addr_hash("ab"), 196u);
}

TEST_F(AddrCache, LookupReturnsACopyOfTheInsertedAddress) {
    Ipv4Address out{};
    EXPECT_EQ(addr_lookup("server", &out), -1);
    int i = addr_insert("server", Addr(7));
    ASSERT_GE(i, 0);
    EXPECT_EQ(addr_lookup("server", &out), i);
    EXPECT_EQ(out.bytes[3], 7);
    EXPECT_EQ(addr_lookup("Server", &out), -1);    // case-sensitive
    EXPECT_EQ(addr_insert("server", Addr(8)), i);  // one entry per host
    addr_lookup("server", &out);
    EXPECT_EQ(out.bytes[3], 8);
}

TEST_F(AddrCache, RefusesEmptyAndOverLongHosts) {
    EXPECT_EQ(addr_insert("", Addr(1)), -1);
    EXPECT_EQ(addr_insert(std::string(128, 'x'), Addr(1)), -1);
    EXPECT_GE(addr_insert(std::string(127, 'x'), Addr(1)), 0);
}

TEST_F(AddrCache, ProbingPassesCollisions) {
    // "ab" and "ba" hash alike (196 and 97+98+1 = 196): the second goes one further.
    int first = addr_insert("ab", Addr(1));
    int second = addr_insert("ba", Addr(2));
    EXPECT_EQ(first, 196);
    EXPECT_EQ(second, 197);
    Ipv4Address out{};
    EXPECT_EQ(addr_lookup("ba", &out), 197);
    EXPECT_EQ(out.bytes[3], 2);
}

TEST(AddrCacheFull, EvictsTheLeastRecentlyUsed) {
    ASSERT_EQ(InitAddrSlot(2), 0);
    addr_insert("a", Addr(1), 100);
    addr_insert("b", Addr(2), 50);
    Ipv4Address out{};
    EXPECT_EQ(addr_lookup("a", &out, 200), 1);  // 'a' = 97, odd: index 1
    int c = addr_insert("c", Addr(3), 300);
    EXPECT_EQ(c, 0);  // 'b' was used last at 50
    EXPECT_EQ(addr_lookup("b", &out, 300), -1);
    // Every entry used this second: the hash position is taken.
    addr_lookup("a", &out, 400);
    addr_lookup("c", &out, 400);
    EXPECT_EQ(addr_insert("e", Addr(5), 400), 1);  // 'e' = 101
    FreeAddrSlot();
}

TEST_F(AddrCache, ConcurrentUseSeesOnlyWholeEntries) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                std::string host = "h" + std::to_string((i * 7 + t) % 400);
                uint8_t tag = static_cast<uint8_t>(host.size());
                addr_insert(host, Ipv4Address{{10, tag, tag, tag}});
                Ipv4Address out{};
                if (addr_lookup(host, &out) >= 0) {
                    EXPECT_EQ(out.bytes[1], tag);
                    EXPECT_EQ(out.bytes[3], tag);
                }
            }
        });
    }
    for (auto &thread : threads) thread.join();
}

}  // namespace
