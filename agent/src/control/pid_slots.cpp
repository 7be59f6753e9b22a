#include "pid_slots.h"

#include <algorithm>

PidTable::PidTable(int entryCount) : entries_(static_cast<size_t>(std::max(entryCount, 1))) {}

namespace {

void AddThread(std::vector<uint32_t> &threads, uint32_t threadId) {
    auto at = std::lower_bound(threads.begin(), threads.end(), threadId);
    if (at == threads.end() || *at != threadId) threads.insert(at, threadId);
}

}  // namespace

void PidTable::Insert(uint32_t processId, uint32_t threadId, uint32_t now) {
    // The first free entry or the process's own, whichever comes first.
    for (PidEntry &entry : entries_) {
        if (entry.processId == 0) {
            entry.threadIds.clear();
        } else if (entry.processId != processId) {
            continue;
        }
        AddThread(entry.threadIds, threadId);
        entry.processId = processId;
        entry.registeredAt = now;
        return;
    }
    // Full: the oldest registration gives way, entry 0 when none is older than now.
    size_t oldest = 0;
    uint32_t oldestTime = now;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].registeredAt < oldestTime) {
            oldest = i;
            oldestTime = entries_[i].registeredAt;
        }
    }
    PidEntry &reused = entries_[oldest];
    reused.threadIds.assign(1, threadId);
    reused.processId = processId;
    reused.registeredAt = now;
}

std::vector<uint32_t> PidTable::RemoveThread(uint32_t processId, uint32_t threadId) {
    std::vector<uint32_t> remaining;
    if (processId == 0) return remaining;
    for (PidEntry &entry : entries_) {
        if (entry.processId != processId) continue;
        std::erase(entry.threadIds, threadId);
        for (uint32_t id : entry.threadIds) AddThread(remaining, id);
    }
    return remaining;
}

void PidTable::Delete(uint32_t processId) {
    if (processId == 0) return;
    for (PidEntry &entry : entries_) {
        if (entry.processId != processId) continue;
        entry.processId = 0;
        entry.threadIds.clear();
    }
}

bool PidTable::HoldsAnyProcess() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const PidEntry &e) { return e.processId != 0; });
}

SignOffOutcome SignOffClient(
    PidTable &table, uint32_t processId, uint32_t threadId, bool processAlive,
    const std::function<bool(uint32_t processId, std::span<const uint32_t> threadIds)> &anyThreadRuns) {
    // Every entry of the process counts: a second entry may hold the thread that still runs.
    const std::vector<uint32_t> remaining = table.RemoveThread(processId, threadId);
    if (processAlive && !remaining.empty() && anyThreadRuns(processId, remaining)) return SignOffOutcome::Kept;
    table.Delete(processId);
    return table.HoldsAnyProcess() ? SignOffOutcome::Removed : SignOffOutcome::CloseAgent;
}

int AutoCloseFlagFromValue(std::span<const uint8_t> value) {
    return !value.empty() && value[0] == 1 ? 1 : 0;
}
