// Internet Explorer's values as Torvick gives them back after an agent that did not end
// normally: the saved http entry takes the place of the agent's, and the proxy stays on
// only when a list is left to use. A pure decision over the values read; restore_win32.cpp
// reads and writes them.
#pragma once

#include <optional>
#include <string>

#include "ie_proxy_rules.h"
#include "saved_browser_settings.h"

// The writes for the saved settings (SavedProxyEnable the saved entry's flag,
// SavedProxyServer the entry or "NEVER") and the ProxyServer value found at logon. When
// ProxyServer cannot be read only the saved addresses are written: ProxyEnable stays.
IeProxyWrites PlanTorvickIeRestore(const SavedBrowserSettings &saved,
                                   const std::optional<std::string> &currentProxyServer);
