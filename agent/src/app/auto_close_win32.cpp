#include "auto_close.h"

#include <tlhelp32.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <new>

#include "agent_config.h"
#include "agent_state.h"
#include "log.h"
#include "pid_slots.h"
#include "system.h"

namespace {

constexpr int kMaxPidSlots = 256;
constexpr int kAliveProbes = 3;
constexpr DWORD kProbePauseMs = 50;

std::unique_ptr<PidTable> PidSlots;
HANDLE PidLock = nullptr;

class PidLockHold {
public:
    PidLockHold() { AcquirePidLock(); }
    ~PidLockHold() { ReleasePidLock(); }
    PidLockHold(const PidLockHold &) = delete;
    PidLockHold &operator=(const PidLockHold &) = delete;
};

uint32_t NowSeconds() {
    return static_cast<uint32_t>(SystemUnixTime());
}

// Alive only when three probes in a row find the process still active.
bool ProcessStillActive(DWORD processId) {
    int activeProbes = 0;
    for (int probe = 0; probe < kAliveProbes; ++probe) {
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId);
        if (!process) {
            debug_trace("[PROCESSDIE] OpenProcess () fail .");
            break;
        }
        DWORD exitCode = 0;
        const BOOL read = GetExitCodeProcess(process, &exitCode);
        CloseHandle(process);
        if (!read) {
            debug_trace("\n[PROCESSDIE] GetExitCodeProcess fail\n");
            continue;
        }
        if (exitCode != STILL_ACTIVE) break;
        debug_trace("\n[PROCESSDIE] GetExitCodeProcess() , STILL_ACTIVE.\n");
        Sleep(kProbePauseMs);
        ++activeProbes;
    }
    return activeProbes == kAliveProbes;
}

// One thread snapshot per registered id, as the threads may end between them.
bool IsRegisteredThreadAlive(uint32_t processId, std::span<const uint32_t> threadIds) {
    for (uint32_t threadId : threadIds) {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        if (snapshot == INVALID_HANDLE_VALUE) continue;
        THREADENTRY32 thread{};
        thread.dwSize = sizeof thread;
        bool found = false;
        for (BOOL more = Thread32First(snapshot, &thread); more && !found; more = Thread32Next(snapshot, &thread))
            found = thread.th32OwnerProcessID == processId && thread.th32ThreadID == threadId;
        CloseHandle(snapshot);
        if (found) return true;
    }
    return false;
}

void CloseAgent() {
    if (AgentWindow) SendMessageA(AgentWindow, WM_DESTROY, 0, 0);
}

}  // namespace

int ReadAutoCloseSetting() {
    HKEY key = nullptr;
    // Query access only: a standard user may read the value but not open the key for writing.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Brennic\\Pelorin", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        debug_trace("AutoClose: registry key not opened, auto-close off");
        return 0;
    }
    uint8_t value[4] = {};
    DWORD size = sizeof value;
    const LONG read = RegQueryValueExA(key, "AutoClose", nullptr, nullptr, value, &size);
    RegCloseKey(key);
    const int flag = read == ERROR_SUCCESS ? AutoCloseFlagFromValue(std::span<const uint8_t>(value, size)) : 0;
    debug_trace(flag ? "AutoClose: on" : "AutoClose: off");
    return flag;
}

int InitPidSlots() {
    PidSlots = std::make_unique<PidTable>(std::clamp(g_agentConfig.NumSlots, 1, kMaxPidSlots));
    PidLock = CreateMutexA(nullptr, FALSE, nullptr);
    if (!PidLock) {
        log_write(0, " [PID] mutex = CreateMutex() fail!");
        return -1;
    }
    return 0;
}

void ReleasePidSlots() {
    {
        PidLockHold hold;
        PidSlots.reset();
    }
    if (PidLock) CloseHandle(PidLock);
    PidLock = nullptr;
}

void AcquirePidLock() {
    if (PidLock) WaitForSingleObject(PidLock, INFINITE);
}

void ReleasePidLock() {
    if (PidLock) ReleaseMutex(PidLock);
}

int InsertPID(DWORD processId, DWORD threadId) {
    if (PidSlots) PidSlots->Insert(processId, threadId, NowSeconds());
    return 0;
}

int DeletePID(DWORD processId) {
    PidLockHold hold;
    if (PidSlots) PidSlots->Delete(processId);
    return 0;
}

void PROCESSDIE(DWORD processId, DWORD threadId) {
    if (!PidSlots) return;
    SignOffOutcome outcome = SignOffOutcome::CloseAgent;
    try {
        PidLockHold hold;
        const bool alive = processId != 0 && ProcessStillActive(processId);
        outcome = SignOffClient(*PidSlots, processId, threadId, alive, IsRegisteredThreadAlive);
    } catch (const std::bad_alloc &) {
        log_write(0, "ProcessID delete error %s (line:%d)\n", __FILE__, __LINE__);
        debug_trace("ProcessID delete error %s (line:%d)\n", __FILE__, __LINE__);
    }
    switch (outcome) {
    case SignOffOutcome::Kept:
        debug_trace("\n[PROCESSDIE] process alive, command ignored\n ");
        return;
    case SignOffOutcome::Removed:
        debug_trace("\n[PROCESSDIE] process alive command_break\n ");
        return;
    case SignOffOutcome::CloseAgent:
        CloseAgent();
        return;
    }
}
