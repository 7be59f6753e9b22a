// The entry point of the Windows build's GoogleTest programs.
//
// Under 32-bit Wine a program that ends while another of its threads waits sometimes dies
// of SIGSEGV inside Wine after all its work is done (about 2 runs in 1,000): ending the
// process stops the other threads, and a second stop can reach a thread that is still
// handling the first. GoogleTest leaves such a thread itself: the watcher it starts for
// each thread that uses a thread-local value, SCOPED_TRACE's among them. So once the tests
// have run, the program stops its other threads one at a time, each gone before the next,
// and then ends as usual: exit code, flushing and static destructors are unchanged.
#include <windows.h>

#include <gmock/gmock.h>

#include "process_threads.h"

namespace {

void EndOtherThreads() {
    for (DWORD id : ThreadsOfThisProcess()) {
        if (id == GetCurrentThreadId()) continue;
        HANDLE thread = OpenThread(THREAD_TERMINATE | SYNCHRONIZE, FALSE, id);
        if (!thread) continue;
        if (TerminateThread(thread, 0)) WaitForSingleObject(thread, 5000);
        CloseHandle(thread);
    }
}

}  // namespace

int main(int argc, char **argv) {
    testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    EndOtherThreads();
    return result;
}
