// Where the Windows builds keep the hex form's settings.
#pragma once

#include "hex_form_settings.h"

#include <windows.h>

namespace korvan::spindra {

inline constexpr const char *kHexFormSettingsKey = "Software\\Brennic\\Pelorin";
inline constexpr const char *kHexFormKeyTextValue = "HexFormKeyText";
inline constexpr const char *kHexFormPassphraseValue = "HexFormPassphrase";

// Both values under root\subkey, read-only; nullopt when either is missing, of another
// type or malformed.
std::optional<HexFormSettings> ReadHexFormSettings(HKEY root, const char *subkey);

}  // namespace korvan::spindra
