// The shared default key of the text functions. It is a machine setting, not
// a constant of this library, so it can be changed without a new build; every
// program that makes or reads the critical-count header uses the same value.
#pragma once

#include "seed.h"

#include <optional>
#include <span>

namespace korvan::session {

// A setting holds the key when it is exactly 16 bytes.
std::optional<seed::Key> ParseKeySetting(std::span<const std::uint8_t> bytes);

// Reads the setting afresh (nothing is cached); nullopt when it is missing or
// malformed. The key is never logged.
std::optional<seed::Key> LoadDefaultKey();

}  // namespace korvan::session
