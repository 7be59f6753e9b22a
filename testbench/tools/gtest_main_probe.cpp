// A GoogleTest program on the Windows build's test entry point, for the bench's test of
// it: its test leaves two threads waiting (GoogleTest's watcher, started by SCOPED_TRACE,
// and one of its own), and at the very end it prints how many threads the process has.
#include <windows.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "../process_threads.h"

namespace {

// Destroyed after main has returned, with the other static objects.
struct CountAtExit {
    ~CountAtExit() {
        std::printf("threads at exit: %u\n", static_cast<unsigned>(ThreadsOfThisProcess().size()));
        std::fflush(stdout);
    }
} countAtExit;

DWORD WINAPI WaitForever(void *) {
    Sleep(INFINITE);
    return 0;
}

}  // namespace

TEST(LeftThreads, AWaiterOfItsOwnAndGoogleTestsWatcher) {
    SCOPED_TRACE("GoogleTest watches for the end of this thread");
    HANDLE thread = CreateThread(nullptr, 0, WaitForever, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    CloseHandle(thread);
    EXPECT_GE(ThreadsOfThisProcess().size(), 3u);
}

TEST(LeftThreads, DISABLED_FailsWhenAsked) {
    FAIL() << "asked to fail";
}
