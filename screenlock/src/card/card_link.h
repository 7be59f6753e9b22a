// The card connection as the monitor and the exports share it: the session record, the
// library it goes through and whether it is open, under one lock, so a disconnect from the
// host's thread never runs in the middle of a card operation of the monitor.
#pragma once

#include <mutex>
#include <string_view>

#include "card_session.h"

namespace dornell::card {

class CardLink {
public:
    // A fresh record over this library; called when a monitor starts.
    void Attach(const WinscardModule &module);

    // Closes an open connection and opens a new one.
    bool Connect();
    // Closes the connection when it is open. A connection closed once (by the host's
    // thread, say) is not closed again: its handle and context may name another's by now.
    void Disconnect();
    // False also when the connection was closed meanwhile: a closed handle is not used again.
    bool IsPresent();
    // Makes the connection shared, selects the application the card's type needs and
    // verifies the PIN.
    bool VerifyPin(std::string_view pin);

private:
    std::mutex mutex_;
    WinscardModule module_;
    CardSession session_{};
    bool connected_ = false;
};

}  // namespace dornell::card
