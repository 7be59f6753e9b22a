// The entry a fixed table gives to a new item: the first empty one, else the one
// stamped longest ago strictly before now (the lowest index on ties), else entry 0.
#pragma once

#include <cstddef>
#include <cstdint>

template <typename Slots, typename IsFree, typename StampOf>
std::size_t SlotToReplace(const Slots &slots, int64_t now, IsFree isFree, StampOf stampOf) {
    std::size_t oldest = 0;
    bool found = false;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (isFree(slots[i])) return i;
        int64_t stamp = stampOf(slots[i]);
        if (stamp < now && (!found || stamp < stampOf(slots[oldest]))) {
            oldest = i;
            found = true;
        }
    }
    return oldest;
}
