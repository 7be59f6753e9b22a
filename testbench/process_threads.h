// The threads of the calling process, for the Windows test programs' entry point and the
// bench's probe of it.
#ifndef KORVAN_TESTBENCH_PROCESS_THREADS_H
#define KORVAN_TESTBENCH_PROCESS_THREADS_H

#include <windows.h>
#include <tlhelp32.h>

#include <vector>

// The identifiers of this process's threads, the caller's among them; none when the
// system gives no list.
inline std::vector<DWORD> ThreadsOfThisProcess() {
    std::vector<DWORD> threads;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return threads;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) threads.push_back(entry.th32ThreadID);
    CloseHandle(snapshot);
    return threads;
}

#endif
