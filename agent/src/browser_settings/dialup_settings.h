// Internet Explorer's per-connection values of the RAS dial-up entries: saved and
// pointed at the agent at start, written back at exit (the value rules are in
// connection_value.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "browser_settings_places.h"
#include "saved_browser_settings.h"

// The phonebook's entry names, from RasEnumEntriesA of the named library, bound at run
// time; nullopt when the library or the function is missing. A failing enumeration gives
// no names.
std::optional<std::vector<std::string>> EnumDialupEntries(const char *rasLibrary = "rasapi32.dll");

// "INSTALL": saves each entry's value (an entry saved earlier in the run keeps what was
// saved then) and writes the agent's value, for agentPort, under every saved entry;
// -1 when the Connections key cannot be opened. Any other mode writes the saved values
// back. 1 when done.
int SetConnectionSettings(const char *mode, SavedBrowserSettings *saved, const BrowserSettingsPlaces &places,
                          uint16_t agentPort, const char *rasLibrary = "rasapi32.dll");

// Writes the saved values back (the "CLOSE" mode) without changing the record.
void RestoreConnectionSettings(const SavedBrowserSettings &saved, const BrowserSettingsPlaces &places);
