#include "hex_form_settings.h"

#include <algorithm>

namespace korvan::spindra {

std::optional<HexFormSettings> MakeHexFormSettings(std::string_view keyText, std::span<const uint8_t> passphrase) {
    if (keyText.size() != kKeyTextChars || keyText.find('\0') != std::string_view::npos) return std::nullopt;
    if (passphrase.empty() || passphrase.size() > kMaxPassphraseBytes) return std::nullopt;
    HexFormSettings settings;
    std::copy(keyText.begin(), keyText.end(), settings.keyText);
    std::copy(passphrase.begin(), passphrase.end(), settings.passphrase);
    settings.passphraseBytes = passphrase.size();
    return settings;
}

}  // namespace korvan::spindra
