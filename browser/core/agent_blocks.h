// The copy-data blocks the browser components hand to the agent: a host registration
// (kind 99) and the proxy exception list (kind 100).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace browser {

inline constexpr unsigned long kCopyDataHostPort = 99;
inline constexpr unsigned long kCopyDataExceptProxyList = 100;

inline constexpr std::size_t kHostBlockSize = 256;
inline constexpr std::size_t kPortOffset = 128;
inline constexpr std::size_t kHostFieldMax = 127;  // bytes kept of each text
inline constexpr std::size_t kExceptListBlockSize = 4096;

using HostBlock = std::array<char, kHostBlockSize>;
using ExceptListBlock = std::array<char, kExceptListBlockSize>;

// Host at offset 0 and port at offset 128, each cut to 127 bytes and zero-terminated.
HostBlock HostRegistrationBlock(std::string_view host, std::string_view port);

// The list zero-terminated in a 4096-byte block, the rest zero; nullopt when the list
// (counted in the caller's characters) does not leave room for the terminator.
// The bytes are cut to fit as well: a multi-byte ANSI text can be longer than its count.
std::optional<ExceptListBlock> ExceptProxyListBlock(std::size_t characters, std::string_view bytes);

}  // namespace browser
