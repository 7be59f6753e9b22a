// Reads the settings at start-up (the ini file beside the library, the agent's folder and
// its secure-port marker, the Windows version, the adapter address) and logs them.
#pragma once

#include <windows.h>

#include "settings.h"

namespace gondalet {

// Fills settings in order, so the log lines written on the way already use what was read.
void LoadSettings(HINSTANCE module, Settings &settings);

// The first Ethernet adapter's address, "XX-XX-..." in upper case, or empty.
std::string ReadMacAddress();

}  // namespace gondalet
