// One poll round of the screen-lock monitor, as a decision over its state: which card
// and screen actions run, in which order. The Win32 monitor supplies the actions.
#pragma once

#include <atomic>

#include "pin/pin_entry.h"

namespace dornell::monitor {

enum class Phase { NoCard, CardPresent };

// The monitor thread's own state.
struct MonitorState {
    Phase phase = Phase::NoCard;
    bool locked = false;    // the lock window covers the screen
    bool verified = false;  // the PIN was verified on the card since the last lock
};

// What a round does outside itself.
class RoundActions {
public:
    virtual ~RoundActions() = default;
    // Closes an open connection and opens a new one.
    virtual bool ConnectCard() = 0;
    virtual void DisconnectCard() = 0;
    virtual bool CardIsPresent() = 0;
    // Reconnects shared, selects the application and verifies the PIN on the card.
    virtual bool VerifyPin(std::string_view pin) = 0;

    virtual void LockScreen() = 0;
    virtual void UnlockScreen() = 0;
    // Redraws and activates the lock window after the PIN dialog was cancelled.
    virtual void RefreshLockWindow() = 0;
    // Runs the PIN dialog: true with the PIN when the user pressed OK.
    virtual bool AskPin(pin::PinText &pin) = 0;
    // Forgets a PIN typed in the dialog and not yet used.
    virtual void ForgetPin() = 0;
    virtual void NotifyCardRemoved() = 0;
};

// One round. `settled` is shared with the host's thread: set once the screen was unlocked
// with the card's PIN, it allows a suspend and arms the card-removal notice.
void RunPollRound(MonitorState &state, std::atomic<bool> &settled, RoundActions &actions);

}  // namespace dornell::monitor
