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
#include <tlhelp32.h>

#include <gmock/gmock.h>

namespace {

void EndOtherThreads() {
    const DWORD process = GetCurrentProcessId();
    const DWORD self = GetCurrentThreadId();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != process || entry.th32ThreadID == self) continue;
        HANDLE thread = OpenThread(THREAD_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ThreadID);
        if (!thread) continue;
        if (TerminateThread(thread, 0)) WaitForSingleObject(thread, 5000);
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
}

}  // namespace

int main(int argc, char **argv) {
    testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    EndOtherThreads();
    return result;
}
