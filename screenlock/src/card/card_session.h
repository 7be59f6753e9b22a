// The card layer: one connection to the user's card through the PC/SC library, which is
// asked for every function by name each time an operation runs. Operations return true on
// success; PC/SC result codes are not kept, so every failure looks the same to the caller.
#pragma once

#include <string_view>

#include "card_commands.h"
#include "pcsc_api.h"

namespace dornell::card {

inline constexpr int kReaderSlots = 4;
inline constexpr int kReaderNameSize = 200;

// The one card connection of the process.
struct CardSession {
    pcsc::IoRequest sendHeader;  // set to the active protocol before each command
    pcsc::Context context;
    pcsc::Handle card;
    pcsc::Dword preferredProtocols;  // the active protocol once connected
    pcsc::Dword activeProtocol;
    char readers[kReaderSlots][kReaderNameSize];
    int readerIndex;  // slots filled by the probe
};

// The loaded PC/SC library and how to ask it for a function.
struct WinscardModule {
    void *handle = nullptr;
    void *(*lookup)(void *handle, const char *name) = nullptr;

    // The function of that name, or null when the library or the function is missing.
    template <typename Fn>
    Fn Find(const char *name) const {
        return handle && lookup ? reinterpret_cast<Fn>(lookup(handle, name)) : nullptr;
    }
};

// Opens a fresh connection: the first reader that takes a shared connection is probed,
// powered down once, and connected again exclusively.
bool CardConnect(const WinscardModule &module, CardSession &session);
// Makes the connection shared again; on failure the context is released.
bool CardReconnect(const WinscardModule &module, CardSession &session);
// Powers the card down and releases the context.
bool CardDisconnect(const WinscardModule &module, CardSession &session);
bool CardIsPresent(const WinscardModule &module, CardSession &session);
bool GetCardType(const WinscardModule &module, CardSession &session, CardType &type);
// SELECT by file id, and by AID when the file id is refused.
bool SelectCardApplet(const WinscardModule &module, CardSession &session, std::string_view fileIdHex,
                      std::string_view aidHex);
// VERIFY with the PIN under the global reference, and under the specific one when the card
// keeps it there.
bool VerifyCardPin(const WinscardModule &module, CardSession &session, std::string_view pin);

}  // namespace dornell::card
