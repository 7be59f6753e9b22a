// The client registrations behind auto-close: which client processes, and which of their
// threads, still need the agent. Only the table and its decisions live here; the process
// probes, the lock and the window sit in pid_slots_win32.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

struct PidEntry {
    uint32_t registeredAt = 0;        // seconds; orders the reuse of entries when the table is full
    uint32_t processId = 0;           // 0: the entry is free
    std::vector<uint32_t> threadIds;  // ascending, without duplicates
};

class PidTable {
public:
    explicit PidTable(int entryCount);

    // Registers the thread of the process at time now.
    void Insert(uint32_t processId, uint32_t threadId, uint32_t now);
    // Removes the thread from every entry of the process; answers the threads of the
    // process that stay registered (ascending).
    std::vector<uint32_t> RemoveThread(uint32_t processId, uint32_t threadId);
    // Frees every entry of the process; 0 frees nothing.
    void Delete(uint32_t processId);
    bool HoldsAnyProcess() const;
    std::span<const PidEntry> Entries() const { return entries_; }

private:
    std::vector<PidEntry> entries_;
};

enum class SignOffOutcome {
    Kept,        // the process runs and one of its registered threads still runs
    Removed,     // the process is gone from the table; other processes remain
    CloseAgent,  // no registered process is left
};

// A client's sign-off: the thread leaves the table; the process leaves it too unless it
// is alive and one of its remaining registered threads still runs (asked of
// anyThreadRuns with the process and those threads).
SignOffOutcome SignOffClient(
    PidTable &table, uint32_t processId, uint32_t threadId, bool processAlive,
    const std::function<bool(uint32_t processId, std::span<const uint32_t> threadIds)> &anyThreadRuns);

// The AutoClose registry value's first byte as the auto-close flag.
int AutoCloseFlagFromValue(std::span<const uint8_t> value);
