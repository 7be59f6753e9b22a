// Test support: the default key setting as the installer leaves it.
#pragma once

#include <string_view>

namespace korvan::testing {

// The shipped value of the default key.
inline constexpr std::string_view kShippedKey = "dorvTale hinko ?";

// Hex of kShippedKey, for peers that take the key as hex (openssl enc -K).
inline constexpr std::string_view kShippedKeyHex = "646F727654616C652068696E6B6F203F";

#ifndef _WIN32
// Host builds: points the setting at a file with these bytes (empty: no setting).
void SetKeySettingFile(std::string_view bytes);
#endif

}  // namespace korvan::testing
