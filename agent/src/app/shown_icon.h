// What the notification-area entry and the window's large icon show, as far as the
// agent's own changes tell. Each change costs a call into the shell's process and a
// message to the window's thread, and every connection asks for the normal icon as it
// starts and ends: a change is left out when both already show that icon and no other
// change is still on its way (the shell is called outside any lock, so two changes may
// arrive in either order, and then what shows is not known until the next one).
// Not locked itself: its owner holds the lock of the entry's record.
#pragma once

#include <cstdint>

class ShownIcon {
public:
    // A change to iconId is about to go out: its ticket, or 0 when nothing would change.
    uint64_t Begin(int iconId) {
        if (shown_ == iconId && inFlight_ == 0) return 0;
        shown_ = kUnknown;
        ++inFlight_;
        return ++lastTicket_;
    }
    // The change of this ticket reached the shell and the window.
    void Done(uint64_t ticket, int iconId) {
        --inFlight_;
        if (inFlight_ == 0 && ticket == lastTicket_) shown_ = iconId;
    }
    // The entry was added or removed: what shows is not known, whatever is on its way.
    void Forget() {
        shown_ = kUnknown;
        ++lastTicket_;
    }

private:
    static constexpr int kUnknown = 0;
    int shown_ = kUnknown;
    unsigned inFlight_ = 0;
    uint64_t lastTicket_ = 0;
};
