#include "card_link.h"

namespace dornell::card {

void CardLink::Attach(const WinscardModule &module) {
    std::lock_guard lock(mutex_);
    module_ = module;
    session_ = CardSession{};
    connected_ = false;
}

bool CardLink::Connect() {
    std::lock_guard lock(mutex_);
    if (connected_) CardDisconnect(module_, session_);
    connected_ = CardConnect(module_, session_);
    return connected_;
}

void CardLink::Disconnect() {
    std::lock_guard lock(mutex_);
    if (!connected_) return;
    CardDisconnect(module_, session_);
    connected_ = false;
}

bool CardLink::IsPresent() {
    std::lock_guard lock(mutex_);
    return connected_ && CardIsPresent(module_, session_);
}

bool CardLink::VerifyPin(std::string_view pin) {
    std::lock_guard lock(mutex_);
    if (!connected_) return false;  // closed by a suspend while the PIN dialog was open
    CardReconnect(module_, session_);
    CardType type{};
    if (GetCardType(module_, session_, type)) {
        if (const auto applet = AppletFor(type)) SelectCardApplet(module_, session_, applet->fileIdHex, applet->aidHex);
    }
    return VerifyCardPin(module_, session_, pin);
}

}  // namespace dornell::card
