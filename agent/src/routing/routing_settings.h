// What the routing decisions read besides the request record: the browser proxy
// settings saved at start-up (empty in web-service mode), the connection state of
// this request and a few agent settings. The request loop fills one per request (routing_runtime_win32.cpp);
// tests build their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "saved_browser_settings.h"

// How the PC reached the network when the request arrived.
struct ConnectionState {
    bool lan = true;
    std::string name;  // the connection's name on a dial-up connection
};

// The proxy auto-config answer for a URL and host ("PROXY h:p; DIRECT" ...); empty
// when there is none.
using AutoConfigLookup = std::string (*)(std::string_view url, std::string_view host);

struct RoutingSettings {
    int32_t runMode = 1;                          // 1 browser mode, 2 web-service mode
    std::string sslPort;                          // the secure-port marker's port text
    int32_t numSlots = 0;                         // number of secure session slots
    std::optional<ConnectionState> connection;    // unset: the state could not be read
    const SavedBrowserSettings *saved = nullptr;  // unset: nothing saved
    AutoConfigLookup autoConfigLookup = nullptr;

    bool webServiceMode() const { return runMode == 2; }
};
