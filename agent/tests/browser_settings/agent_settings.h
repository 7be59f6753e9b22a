// The saved settings as they stand before the browsers are pointed at an agent on the
// default address and port.
#pragma once

#include "saved_browser_settings.h"

inline constexpr char kAgent[] = "http=127.0.0.1:8888";

inline SavedBrowserSettings Fresh() {
    SavedBrowserSettings saved;
    saved.AgentProxyString = kAgent;
    return saved;
}
