// Torvick's rewrite of a Netscape 4, Netscape 6 or Mozilla prefs.js: the proxy lines get
// the saved proxy back (or go, when none was saved) and the proxy type becomes manual
// only when a proxy other than the agent was saved. Every other line is copied byte for
// byte, however long.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "saved_browser_settings.h"

// The file's text rewritten with one profile's saved values: proxyType 1 with host and
// port, or 0 with neither. A saved 127.0.0.1 at agentPort counts as the agent itself.
std::string RestorePrefsText(std::string_view text, const PrefsFileSaved &saved, uint16_t agentPort);
