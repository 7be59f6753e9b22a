// The hex form's key text and passphrase: machine settings of this library, which the
// installer writes with their shipped values, so they can change without a new build.
// They are read afresh on every call and never logged.
#pragma once

#include "keyed_types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace korvan::spindra {

inline constexpr size_t kKeyTextChars = 16;
inline constexpr size_t kMaxPassphraseBytes = 256;

struct HexFormSettings {
    char keyText[kKeyTextChars + 1] = {};  // zero-terminated
    uint8_t passphrase[kMaxPassphraseBytes] = {};
    size_t passphraseBytes = 0;

    HexFormSettings() = default;
    HexFormSettings(const HexFormSettings &other) = default;
    HexFormSettings &operator=(const HexFormSettings &) = default;
    ~HexFormSettings() {
        Wipe(keyText, sizeof keyText);
        Wipe(passphrase, sizeof passphrase);
    }
};

// The settings when the key text is exactly 16 characters (none of them zero) and the
// passphrase 1 to 256 bytes, taken as they are (no code-page conversion).
std::optional<HexFormSettings> MakeHexFormSettings(std::string_view keyText, std::span<const uint8_t> passphrase);

// nullopt when either setting is missing or malformed.
std::optional<HexFormSettings> LoadHexFormSettings();

}  // namespace korvan::spindra
