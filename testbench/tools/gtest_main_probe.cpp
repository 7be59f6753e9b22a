// A GoogleTest program on the Windows build's test entry point, for the bench's test of
// it: its test leaves two threads waiting (GoogleTest's watcher, started by SCOPED_TRACE,
// and one of its own), and at the very end it prints how many threads the process has.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

int ThreadsOfThisProcess() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snapshot);
    return count;
}

// Destroyed after main has returned, with the other static objects.
struct CountAtExit {
    ~CountAtExit() {
        std::printf("threads at exit: %d\n", ThreadsOfThisProcess());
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
    EXPECT_GE(ThreadsOfThisProcess(), 3);
}

TEST(LeftThreads, DISABLED_FailsWhenAsked) {
    FAIL() << "asked to fail";
}
