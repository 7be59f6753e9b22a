// Internet Explorer's proxy values of the user's Internet Settings: what the agent writes
// to point Internet Explorer at itself, what it saves, and what it writes back at exit.
// Pure decisions over the values read; ie_proxy_settings_win32.cpp reads and writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "saved_browser_settings.h"

// The values as found; nullopt when absent or unreadable.
struct IeProxyValues {
    std::optional<std::string> AutoConfigURL;
    std::optional<uint32_t> ProxyEnable;
    std::optional<std::string> ProxyServer;
    std::optional<std::string> ProxyOverride;
};

// The values to write; unset ones stay as they are.
struct IeProxyWrites {
    std::optional<std::string> AutoConfigURL;
    std::optional<uint32_t> ProxyEnable;
    // The take-over cannot go on when this ProxyEnable write fails.
    bool proxyEnableRequired = false;
    std::optional<std::string> ProxyServer;
    std::optional<std::string> ProxyOverride;
    bool deleteProxyOverride = false;
    bool deleteProxyServer = false;
};

enum class IeTakeOver {
    Planned,
    ProxyEnableUnreadable,  // nothing is to be written; the agent cannot take over
};

// The take-over at start. scriptFetched tells whether the auto-config script that
// AutoConfigURL names could be fetched: only then does the agent take the address over
// (empties it and evaluates the script itself). Saves what it replaces in saved; writes
// nothing at all when ProxyEnable cannot be read.
IeTakeOver PlanIeProxyTakeOver(const IeProxyValues &found, bool scriptFetched, SavedBrowserSettings *saved,
                               IeProxyWrites *writes);

// The ProxyServer value that puts the agent's http entry into a list in use, keeping the
// user's other entries in their order; saves the user's http entry (or "NEVER"), a bare
// proxy for all protocols, and the https entry as the outer proxy of secure requests.
std::string MergeIeProxyServer(std::string_view current, SavedBrowserSettings *saved);

// The values that give the user's settings back, from the saved settings and the
// ProxyServer value found at exit (nullopt: unreadable, left as it is).
IeProxyWrites PlanIeProxyRestore(const SavedBrowserSettings &saved,
                                 const std::optional<std::string> &currentProxyServer);
