// Per-thread values: each thread its own, destroyed on the thread that ends, never twice.
#include "thread_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts its destructions and where they ran; its string lives on the heap, as the
// handshake state's host name does.
struct Tracked {
    static inline std::atomic<int> destroyed{0};
    static inline std::atomic<int> destroyedElsewhere{0};
    std::thread::id owner = std::this_thread::get_id();
    std::string text = std::string(64, 'x');
    ~Tracked() {
        ++destroyed;
        if (owner != std::this_thread::get_id()) ++destroyedElsewhere;
    }
};

TEST(ThreadSlot, EachThreadHasItsOwnInstanceDestroyedWhenTheThreadEnds) {
    Tracked::destroyed = 0;
    Tracked::destroyedElsewhere = 0;
    constexpr int kThreads = 16;
    std::vector<std::thread> threads;
    std::atomic<int> distinct{0};
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&distinct, i] {
            Tracked &mine = ThreadInstance<Tracked>();
            EXPECT_EQ(&mine, &ThreadInstance<Tracked>());  // the same on every call
            mine.text = std::to_string(i) + std::string(100, 'y');
            if (mine.owner == std::this_thread::get_id()) ++distinct;
        });
    }
    for (auto &thread : threads) thread.join();
    EXPECT_EQ(distinct.load(), kThreads);
    EXPECT_EQ(Tracked::destroyed.load(), kThreads);
    EXPECT_EQ(Tracked::destroyedElsewhere.load(), 0);
}

TEST(ThreadSlot, ASetReplacesAndDestroysTheValueBefore) {
    static std::atomic<int> destroyed{0};
    destroyed = 0;
    static ThreadSlot slot([](void *value) {
        ++destroyed;
        delete static_cast<int *>(value);
    });
    std::thread([&] {
        EXPECT_EQ(slot.Get(), nullptr);
        auto *first = new int(1);
        slot.Set(first);
        EXPECT_EQ(slot.Get(), first);
        slot.Set(first);  // the same value again stays
        EXPECT_EQ(destroyed.load(), 0);
        slot.Set(new int(2));
        EXPECT_EQ(destroyed.load(), 1);
        EXPECT_EQ(*static_cast<int *>(slot.Get()), 2);
    }).join();
    EXPECT_EQ(destroyed.load(), 2);  // the second at the thread's end
    EXPECT_EQ(slot.Get(), nullptr);  // this thread never set one
}

}  // namespace
