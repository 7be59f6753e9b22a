// The default key as a registry value (Windows builds).
#pragma once

#include "session_key.h"

#include <windows.h>

namespace korvan::session {

// Reads a REG_BINARY value of 16 bytes under root\subkey with read access only;
// nullopt when the key or value is missing, of another type or another size.
std::optional<seed::Key> ReadKeySetting(HKEY root, const char *subkey, const char *value);

}  // namespace korvan::session
