// A value read from a slow source and shared by many threads: one caller at a time
// refreshes it once it is older than its period, while the others go on with the last
// answer instead of queueing behind the read. Only the first read is waited for.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

template <typename T>
class SharedRefresh {
public:
    explicit SharedRefresh(uint32_t periodMs) : periodMs_(periodMs) {}

    // nowMs: a millisecond tick (differences are taken, so its wrap does no harm).
    template <typename Read>
    T Get(uint32_t nowMs, Read read) {
        std::unique_lock<std::mutex> hold(lock_);
        if (!value_) {
            value_ = read();  // the callers before the first answer wait for it
            readAtMs_ = nowMs;
            return *value_;
        }
        if (refreshing_ || nowMs - readAtMs_ < periodMs_) return *value_;
        refreshing_ = true;
        readAtMs_ = nowMs;
        hold.unlock();
        std::optional<T> fresh;
        try {
            fresh = read();
        } catch (...) {
            std::lock_guard<std::mutex> again(lock_);
            refreshing_ = false;
            throw;
        }
        hold.lock();
        value_ = std::move(fresh);
        refreshing_ = false;
        return *value_;
    }

private:
    const uint32_t periodMs_;
    std::mutex lock_;
    std::optional<T> value_;
    uint32_t readAtMs_ = 0;
    bool refreshing_ = false;
};
