// Internet Explorer's proxy values in the registry: pointed at the agent at start and
// given back at exit (the decisions are in ie_proxy_rules.h).
#pragma once

#include <string>

#include "browser_settings_places.h"
#include "saved_browser_settings.h"

struct IeTakeOverHooks {
    // Fetches the auto-config script an address names; true when the agent can evaluate
    // it. Unset: no script can be fetched, the address stays with Internet Explorer.
    bool (*fetchAutoConfig)(const std::string &url) = nullptr;
    // Told when ProxyEnable cannot be turned on (the take-over then fails).
    void (*proxyEnableNotSet)() = nullptr;
};

// 1 when Internet Explorer now uses the agent; -1 when the Internet Settings key cannot
// be opened or ProxyEnable cannot be read or turned on (nothing is changed then).
int ApplyIeProxySettings(SavedBrowserSettings *saved, const BrowserSettingsPlaces &places,
                         const IeTakeOverHooks &hooks);

// Gives Internet Explorer the saved values back; 1.
int RestoreIeProxySettings(const SavedBrowserSettings &saved, const BrowserSettingsPlaces &places);

// 0 when cscript.exe is in the system folder, else -1. The script host is always run
// with its JScript engine named on the command line, so the file associations of .js
// are neither read nor changed.
int CheckScriptEngine(const BrowserSettingsPlaces &places);
