#include "cookie_store.h"

#include <atomic>
#include <thread>
#include <vector>

#include <ostream>

#include <gtest/gtest.h>

namespace {

// 9 June 2021, 10:18:14 UTC.
constexpr int64_t kJune9 = 1623233894;
int64_t g_now = kJune9;
int64_t TestClock() {
    return g_now;
}

using Tokens = std::vector<std::string_view>;

struct ExpiryCase {
    const char *attribute;
    std::optional<int64_t> seconds;
};

std::ostream &operator<<(std::ostream &out, const ExpiryCase &c) {
    return out << c.attribute;
}

class CookieExpiry : public testing::TestWithParam<ExpiryCase> {};

TEST_P(CookieExpiry, ReadsTheDateAsUtc) {
    EXPECT_EQ(ParseCookieExpiry(GetParam().attribute), GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(Cases, CookieExpiry,
                         testing::Values(ExpiryCase{"expires=Wed, 09-Jun-2021 10:18:14 GMT", kJune9},
                                         ExpiryCase{"EXPIRES=Wed, 09 Jun 2021 10:18:14 GMT", kJune9},
                                         ExpiryCase{"Expires=Thu, 01-Jan-1970 00:00:00 GMT", 0},
                                         ExpiryCase{"expires=Mon, 29-Feb-2100 00:00:00 GMT", 4107542400},
                                         // two-digit years: 70 to 99 in the 1900s, 0 to 69 in the 2000s
                                         ExpiryCase{"expires=Wed, 09-Jun-21 10:18:14 GMT", kJune9},
                                         ExpiryCase{"expires=Fri, 01-Jan-99 00:00:00 GMT", 915148800},
                                         ExpiryCase{"expires=Thu, 01-Jan-70 00:00:00 GMT", 0},
                                         // an unknown month reads as January
                                         ExpiryCase{"expires=Fri, 01-Xyz-1999 00:00:00 GMT", 915148800},
                                         ExpiryCase{"expires=Wed, 09-Jun-2021", std::nullopt},
                                         ExpiryCase{"expires=", std::nullopt},
                                         ExpiryCase{"expires=Wed, 09-Jun-99999999999 10:18:14 GMT", std::nullopt}));

class CookieStoreTest : public testing::Test {
protected:
    void SetUp() override { g_now = kJune9; }

    void Set(Tokens tokens, std::string_view host = "www.bank.com", int32_t slot = 0) {
        store.Insert(tokens, host, slot);
    }
    std::string Get(std::string_view host = "www.bank.com", std::string_view path = "/", int32_t slot = 0) {
        std::string out = "(none)";
        store.Get(slot, host, path, &out);
        return out;
    }

    CookieStore store{TestClock};
};

TEST_F(CookieStoreTest, SessionCookieGoesBackOnlyToItsSlot) {
    Set({"s=9", "secure"}, "www.bank.com", 3);
    EXPECT_EQ(Get("www.bank.com", "/a", 3), "s=9");
    EXPECT_EQ(Get("www.bank.com", "/a", 4), "(none)");
    EXPECT_EQ(Get("www.bank.com", "/a", -1), "(none)");
}

TEST_F(CookieStoreTest, PersistentCookieGoesToEverySlotByDomainAndPath) {
    Set({"p=1", "expires=Wed, 09-Jun-2021 11:00:00 GMT", "domain=bank.com", "path=/app", "secure"}, "www.bank.com", 3);
    EXPECT_EQ(Get("www.bank.com", "/app/x", 7), "p=1");
    EXPECT_EQ(Get("login.bank.com", "/APP/x", -1), "p=1");
    EXPECT_EQ(Get("bank.com", "/app", 0), "p=1");
    EXPECT_EQ(Get("www.bank.com", "/other", 3), "(none)");
}

TEST_F(CookieStoreTest, SuffixMatchStopsAtADot) {
    Set({"p=1", "max-age=60", "domain=bank.com"});
    EXPECT_EQ(Get("evilbank.com"), "(none)");
    EXPECT_EQ(Get("x.evilbank.com"), "(none)");
    EXPECT_EQ(Get("a.b.bank.com"), "p=1");
}

TEST_F(CookieStoreTest, ForeignDomainLeavesTheCookieHostOnly) {
    Set({"p=1", "max-age=60", "domain=other.com"}, "www.bank.com");
    EXPECT_EQ(Get("www.other.com"), "(none)");
    EXPECT_EQ(Get("other.com"), "(none)");
    EXPECT_EQ(Get("www.bank.com"), "p=1");
    EXPECT_EQ(Get("sub.www.bank.com"), "(none)");
}

TEST_F(CookieStoreTest, HostOnlyCookieWithoutDomainAttribute) {
    Set({"p=1", "max-age=60"}, "Bank.com");
    EXPECT_EQ(Get("bank.com"), "p=1");
    EXPECT_EQ(Get("www.bank.com"), "(none)");
}

TEST_F(CookieStoreTest, LeadingDotOfTheDomainIsIgnored) {
    Set({"p=1", "max-age=60", "domain=.bank.com"}, "www.bank.com");
    EXPECT_EQ(Get("bank.com"), "p=1");
    EXPECT_EQ(Get("x.bank.com"), "p=1");
}

TEST_F(CookieStoreTest, AddressHostsMatchOnlyThemselves) {
    Set({"p=1", "max-age=60", "domain=0.0.1"}, "127.0.0.1");
    EXPECT_EQ(Get("127.0.0.1"), "p=1");
    EXPECT_EQ(Get("10.0.0.1"), "(none)");
}

TEST_F(CookieStoreTest, ExpiryEqualToNowIsStillValidAndOneSecondLaterGone) {
    Set({"p=1", "expires=Wed, 09-Jun-2021 10:18:14 GMT"});
    EXPECT_EQ(Get(), "p=1");
    g_now += 1;
    EXPECT_EQ(Get(), "(none)");
    EXPECT_TRUE(store.Entry(0).free);
}

TEST_F(CookieStoreTest, SameNameDomainAndPathReplacesTheStoredCookie) {
    Set({"a=1", "max-age=60"});
    Set({"b=1", "max-age=60"});
    Set({"a=2", "max-age=60"});
    EXPECT_EQ(Get(), "a=2; b=1");
    // another path is another cookie
    Set({"a=3", "max-age=60", "path=/x"});
    EXPECT_EQ(Get("www.bank.com", "/x"), "a=2; b=1; a=3");
}

TEST_F(CookieStoreTest, PastDateOrMaxAgeZeroDeletesTheStoredCookie) {
    Set({"a=1", "max-age=60"});
    Set({"b=1", "max-age=60"});
    Set({"a=gone", "expires=Thu, 01-Jan-1970 00:00:00 GMT"});
    EXPECT_EQ(Get(), "b=1");
    Set({"b=gone", "Max-Age=0"});
    EXPECT_EQ(Get(), "(none)");
    Set({"c=gone", "max-age=-5"});
    EXPECT_EQ(Get(), "(none)");
    EXPECT_TRUE(store.Entry(0).free);
    EXPECT_TRUE(store.Entry(1).free);
}

TEST_F(CookieStoreTest, MaxAgeOutranksExpires) {
    Set({"a=1", "max-age=10", "expires=Thu, 01-Jan-1970 00:00:00 GMT"});
    EXPECT_EQ(Get(), "a=1");
    g_now += 11;
    EXPECT_EQ(Get(), "(none)");
}

TEST_F(CookieStoreTest, UnreadableExpiryCountsAsExpired) {
    Set({"a=1", "expires=soon"});
    EXPECT_EQ(Get(), "(none)");
}

TEST_F(CookieStoreTest, AskingTwiceGivesTheSameAnswer) {
    Set({"a=1", "max-age=60"});
    Set({"s=2"});
    EXPECT_EQ(Get(), "a=1; s=2");
    EXPECT_EQ(Get(), "a=1; s=2");
}

TEST_F(CookieStoreTest, FullTableReplacesTheCookieStoredLongestAgo) {
    for (std::size_t i = 0; i < CookieStore::kSize; ++i) {
        std::string value = "c" + std::to_string(i) + "=v";
        Set({value, "max-age=100000"});
        if (i == 5 || i == 10) g_now -= 50;  // entries 6 .. 10 older, 11 .. oldest
    }
    g_now = kJune9 + 1;
    Set({"new=1", "max-age=100000"});
    EXPECT_EQ(store.Entry(11).value, "new=1");
}

TEST_F(CookieStoreTest, FullTableOfThisSecondReplacesEntryZero) {
    for (std::size_t i = 0; i < CookieStore::kSize; ++i) Set({"c" + std::to_string(i) + "=v"});
    std::string value = "new=1";
    Set({value});
    EXPECT_EQ(store.Entry(0).value, "new=1");
    EXPECT_EQ(store.Entry(1).value, "c1=v");
}

TEST_F(CookieStoreTest, NoTokensStoresNothing) {
    store.Insert({}, "www.bank.com", 0);
    Set({""});
    EXPECT_EQ(Get(), "(none)");
}

// Stores and look-ups on several threads at once.
TEST(CookieStoreConcurrency, InsertAndGetRunTogether) {
    CookieStore store;
    std::vector<std::thread> threads;
    std::atomic<int> found{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                std::string value = "c" + std::to_string(i % 50) + "=" + std::to_string(t);
                std::string_view tokens[] = {value, "max-age=60", "domain=bank.com"};
                store.Insert(tokens, "www.bank.com", t);
                std::string out;
                if (store.Get(t, "x.bank.com", "/", &out)) ++found;
            }
        });
    }
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(found, 8000);
}

}  // namespace
