// The loopback control channel's message text, as protected-mode senders write it:
//   SENDMESSAGE MSG=%d PARAM=%d COPYDATA=%s LPARAM=%d
// where COPYDATA is "NONE" or "kind$size$data". Only the messages that the senders use
// pass: the text comes from any local process.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

inline constexpr size_t kControlBlockSize = 1024;

struct ControlMessage {
    uint32_t message = 0;
    int32_t wParam = 0;
    int32_t lParam = 0;
    bool hasCopyData = false;
    uint32_t copyKind = 0;
    uint32_t copySize = 0;                        // as declared by the sender
    std::array<char, kControlBlockSize> block{};  // the data text, zero-filled behind it
};

// The message the text describes, or nothing unless the text is exactly the sender's
// form from its first byte, with whole numbers where the sender writes numbers.
std::optional<ControlMessage> ParseControlText(std::string_view text);
// True for the message numbers and copy-data kinds that the agent's senders use.
bool IsRelayableControlMessage(const ControlMessage &message);
// The copy-data size to hand to the window: never more than the block holds.
uint32_t RelayedCopySize(const ControlMessage &message);
