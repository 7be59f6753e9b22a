// The default key as a registry value (Windows builds).
#pragma once

#include "session_key.h"

#include <windows.h>

namespace korvan::session {

// Reads a REG_BINARY value of 16 bytes under root\subkey with read access only;
// nullopt when the key or value is missing, of another type or another size.
std::optional<seed::Key> ReadKeySetting(HKEY root, const char *subkey, const char *value);

// The setting under root\subkey: ReadKeySetting when the value exists, the shipped
// default when the key or the value is absent.
std::optional<seed::Key> LoadKeySetting(HKEY root, const char *subkey, const char *value);

}  // namespace korvan::session
