#include "shared_refresh.h"

#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(SharedRefresh, ReadsOncePerPeriodAcrossTheTicksWrap) {
    for (uint32_t first : {5000u, 0xFFFFFE00u}) {  // the second period ends past the wrap
        SharedRefresh<int> value(1024);
        int reads = 0;
        auto read = [&] { return ++reads; };
        EXPECT_EQ(value.Get(first, read), 1);
        EXPECT_EQ(value.Get(first + 1023, read), 1) << first;
        EXPECT_EQ(value.Get(first + 1024, read), 2) << first;
        EXPECT_EQ(value.Get(first + 2047, read), 2) << first;
        EXPECT_EQ(reads, 2);
    }
}

// The slow read of one caller holds nobody up: a caller meanwhile takes the last answer
// at once and starts no read of its own; the fresh answer serves the callers after.
TEST(SharedRefresh, OthersTakeTheLastAnswerWhileOneRefreshes) {
    SharedRefresh<int> value(1000);
    EXPECT_EQ(value.Get(0, [] { return 1; }), 1);

    std::promise<void> started, release;
    std::shared_future<void> released = release.get_future().share();
    std::future<int> refresher = std::async(std::launch::async, [&] {
        return value.Get(1000, [&] {
            started.set_value();
            released.wait();
            return 2;
        });
    });
    started.get_future().wait();
    int otherReads = 0;
    EXPECT_EQ(value.Get(1500, [&] { return ++otherReads + 100; }), 1);
    EXPECT_EQ(otherReads, 0);

    release.set_value();
    EXPECT_EQ(refresher.get(), 2);
    EXPECT_EQ(value.Get(1600, [&] { return ++otherReads + 100; }), 2);
    EXPECT_EQ(otherReads, 0);
}

// A read that fails keeps the last answer and lets a later caller read again.
TEST(SharedRefresh, AFailedRefreshKeepsTheLastAnswer) {
    SharedRefresh<int> value(1000);
    EXPECT_EQ(value.Get(0, [] { return 1; }), 1);
    EXPECT_THROW(value.Get(1000, []() -> int { throw std::runtime_error("no answer"); }), std::runtime_error);
    EXPECT_EQ(value.Get(1500, [] { return 3; }), 1);
    EXPECT_EQ(value.Get(2000, [] { return 3; }), 3);
}

}  // namespace
