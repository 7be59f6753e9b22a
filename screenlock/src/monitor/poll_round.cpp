#include "poll_round.h"

namespace dornell::monitor {

namespace {

void Lock(MonitorState &state, RoundActions &actions) {
    actions.LockScreen();
    state.locked = true;
    state.verified = false;
}

void TryUnlock(MonitorState &state, std::atomic<bool> &settled, RoundActions &actions) {
    pin::PinText pin;
    if (!actions.AskPin(pin)) {
        actions.RefreshLockWindow();  // the dialog comes back next round
        return;
    }
    const bool verified = actions.VerifyPin(pin.View());
    pin.Clear();
    if (!verified) return;
    state.verified = true;
    actions.UnlockScreen();
    state.locked = false;
    settled = true;
}

void NoCardRound(MonitorState &state, std::atomic<bool> &settled, RoundActions &actions) {
    if (actions.ConnectCard()) {
        state.phase = Phase::CardPresent;
        return;
    }
    if (state.locked) return;
    Lock(state, actions);
    actions.ForgetPin();
    // Only a card pulled after an unlock is news for the listener.
    if (settled) actions.NotifyCardRemoved();
}

void CardPresentRound(MonitorState &state, std::atomic<bool> &settled, RoundActions &actions) {
    if (!actions.CardIsPresent()) {
        actions.DisconnectCard();
        state.phase = Phase::NoCard;
        return;
    }
    if (state.locked) {
        TryUnlock(state, settled, actions);
        return;
    }
    if (state.verified) {
        settled = true;
        return;
    }
    // A card found at start was never verified.
    Lock(state, actions);
    TryUnlock(state, settled, actions);
}

}  // namespace

void RunPollRound(MonitorState &state, std::atomic<bool> &settled, RoundActions &actions) {
    if (state.phase == Phase::NoCard)
        NoCardRound(state, settled, actions);
    else
        CardPresentRound(state, settled, actions);
}

}  // namespace dornell::monitor
