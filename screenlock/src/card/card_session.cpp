#include "card_session.h"

#include "wipe.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace dornell::card {

namespace {

constexpr pcsc::Dword kReaderListSize = 2000;
constexpr pcsc::Dword kResponseSize = 2000;

void ReleaseContext(const WinscardModule &module, CardSession &session) {
    if (auto release = module.Find<pcsc::ReleaseContextFn>(pcsc::kReleaseContext)) release(session.context);
}

// Walks the reader list and connects, shared, to the first reader that takes it; its name
// ends up in slot 0. Names that do not fit a slot are passed over: cut short they would
// name another reader or none.
void ProbeReaders(pcsc::ConnectFn connect, CardSession &session, const char *list, pcsc::Dword length) {
    pcsc::Dword offset = 0;
    while (offset + 1 < length && session.readerIndex < kReaderSlots) {
        const char *name = list + offset;
        const std::size_t nameLength = strnlen(name, length - offset);
        char *slot = session.readers[session.readerIndex];
        if (nameLength < kReaderNameSize) {
            std::memcpy(slot, name, nameLength);
            slot[nameLength] = '\0';
            if (connect(session.context, slot, pcsc::kShareShared, session.preferredProtocols, &session.card,
                        &session.activeProtocol) == pcsc::kSuccess) {
                ++session.readerIndex;
                return;
            }
        }
        offset += static_cast<pcsc::Dword>(nameLength) + 1;
    }
}

// One command to the card; the answer is cut to the length the card sent.
bool Transmit(pcsc::TransmitFn transmit, CardSession &session, std::span<const std::uint8_t> command,
              std::vector<std::uint8_t> &response) {
    session.sendHeader.protocol = session.preferredProtocols;
    session.sendHeader.length = sizeof(pcsc::IoRequest);
    response.assign(kResponseSize, 0);
    pcsc::Dword length = kResponseSize;
    if (transmit(session.card, &session.sendHeader, command.data(), static_cast<pcsc::Dword>(command.size()), nullptr,
                 response.data(), &length) != pcsc::kSuccess) {
        response.clear();
        return false;
    }
    response.resize(std::min(length, kResponseSize));
    return true;
}

bool Succeeded(std::span<const std::uint8_t> response) {
    const auto status = StatusOf(response);
    return status && IsSuccess(*status);
}

}  // namespace

bool CardConnect(const WinscardModule &module, CardSession &session) {
    const auto establish = module.Find<pcsc::EstablishContextFn>(pcsc::kEstablishContext);
    const auto listReaders = module.Find<pcsc::ListReadersFn>(pcsc::kListReaders);
    const auto connect = module.Find<pcsc::ConnectFn>(pcsc::kConnect);
    const auto disconnect = module.Find<pcsc::DisconnectFn>(pcsc::kDisconnect);
    const auto release = module.Find<pcsc::ReleaseContextFn>(pcsc::kReleaseContext);
    if (!establish || !listReaders || !connect || !disconnect || !release) return false;

    session = CardSession{};
    session.preferredProtocols = pcsc::kProtocolAny;
    if (establish(pcsc::kScopeUser, nullptr, nullptr, &session.context) != pcsc::kSuccess) return false;

    std::vector<char> list(kReaderListSize, '\0');
    pcsc::Dword length = kReaderListSize;
    if (listReaders(session.context, nullptr, list.data(), &length) != pcsc::kSuccess) {
        release(session.context);
        return false;
    }
    if (length > 1) ProbeReaders(connect, session, list.data(), std::min(length, kReaderListSize));

    // The probe's connection is closed with the card powered down before the real one.
    if (session.readerIndex > 0) disconnect(session.card, pcsc::kUnpowerCard);
    if (session.readerIndex == 0) {
        release(session.context);
        return false;
    }
    if (connect(session.context, session.readers[session.readerIndex - 1], pcsc::kShareExclusive,
                session.preferredProtocols, &session.card, &session.activeProtocol) != pcsc::kSuccess) {
        release(session.context);
        return false;
    }
    session.preferredProtocols = session.activeProtocol;
    return true;
}

bool CardReconnect(const WinscardModule &module, CardSession &session) {
    const auto reconnect = module.Find<pcsc::ReconnectFn>(pcsc::kReconnect);
    if (!reconnect) return false;
    if (reconnect(session.card, pcsc::kShareShared, pcsc::kProtocolAny, pcsc::kLeaveCard, &session.activeProtocol) !=
        pcsc::kSuccess) {
        ReleaseContext(module, session);
        return false;
    }
    session.preferredProtocols = session.activeProtocol;
    return true;
}

bool CardDisconnect(const WinscardModule &module, CardSession &session) {
    const auto disconnect = module.Find<pcsc::DisconnectFn>(pcsc::kDisconnect);
    const auto release = module.Find<pcsc::ReleaseContextFn>(pcsc::kReleaseContext);
    if (!disconnect || !release) return false;
    disconnect(session.card, pcsc::kUnpowerCard);
    release(session.context);
    return true;
}

bool CardIsPresent(const WinscardModule &module, CardSession &session) {
    const auto status = module.Find<pcsc::StatusFn>(pcsc::kStatus);
    if (!status) return false;
    char reader[kReaderNameSize] = {};
    pcsc::Dword readerLength = kReaderNameSize;
    std::uint8_t atr[32] = {};
    pcsc::Dword atrLength = sizeof atr;
    pcsc::Dword state = 0;
    pcsc::Dword protocol = 0;
    return status(session.card, reader, &readerLength, &state, &protocol, atr, &atrLength) == pcsc::kSuccess &&
           state != pcsc::kStateAbsent;
}

bool GetCardType(const WinscardModule &module, CardSession &session, CardType &type) {
    const auto getAttrib = module.Find<pcsc::GetAttribFn>(pcsc::kGetAttrib);
    if (!getAttrib) return false;
    std::array<std::uint8_t, kAtrBufferSize> atr{};
    pcsc::Dword length = kAtrBufferSize;
    if (getAttrib(session.card, pcsc::kAttrAtrString, atr.data(), &length) != pcsc::kSuccess) return false;
    type = CardTypeFromAtr(atr);
    return true;
}

bool SelectCardApplet(const WinscardModule &module, CardSession &session, std::string_view fileIdHex,
                      std::string_view aidHex) {
    const auto transmit = module.Find<pcsc::TransmitFn>(pcsc::kTransmit);
    if (!transmit) return false;
    std::vector<std::uint8_t> response;
    if (Transmit(transmit, session, SelectCommand(kSelectByFileId, fileIdHex), response) && Succeeded(response))
        return true;
    return Transmit(transmit, session, SelectCommand(kSelectByName, aidHex), response) && Succeeded(response);
}

bool VerifyCardPin(const WinscardModule &module, CardSession &session, std::string_view pin) {
    const auto transmit = module.Find<pcsc::TransmitFn>(pcsc::kTransmit);
    if (!transmit) return false;
    auto command = VerifyCommand(kPinReferenceGlobal, pin);
    std::vector<std::uint8_t> response;
    bool sent = Transmit(transmit, session, command, response);
    const auto status = StatusOf(response);
    if (sent && status && AsksOtherPinReference(*status)) {
        command[3] = kPinReferenceSpecific;
        sent = Transmit(transmit, session, command, response);
    }
    Wipe(command.data(), command.size());
    return sent && Succeeded(response);
}

}  // namespace dornell::card
