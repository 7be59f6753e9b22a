// What the routing decisions read besides the request record: the browser proxy
// settings saved at start-up, the connection state of this request and a few
// agent settings. The request loop fills one per request (routing_runtime_win32.cpp);
// tests build their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One dial-up entry's saved per-connection proxy.
struct DialupProxyEntry {
    std::string name;  // the entry's phonebook name
    int32_t hasHttpProxy = 0;
    std::string httpProxy;  // "http=host:port"
};

// The user's own proxy settings as the agent found them before pointing the
// browsers at itself; empty in web-service mode.
struct SavedProxySettings {
    std::string AgentProxyString;  // "http=" CSPIP ":" CSPPort
    int32_t SavedProxyEnable = -1;
    std::string SavedProxyServer;
    int32_t AutoConfigInUse = 0;
    std::string OuterHttpsProxyHost;
    int32_t OuterHttpsProxyPort = 0;
    int32_t Ns4ProxyType = -1;
    std::string Ns4ProxyHost;
    std::string Ns4ProxyPort;
    int32_t Ns6ProxyType = -1;
    std::string Ns6ProxyHost;
    std::string Ns6ProxyPort;
    std::vector<DialupProxyEntry> DialupEntries;
};

// How the PC reached the network when the request arrived.
struct ConnectionState {
    bool lan = true;
    std::string name;  // the connection's name on a dial-up connection
};

// The proxy auto-config answer for a URL and host ("PROXY h:p; DIRECT" ...); empty
// when there is none.
using AutoConfigLookup = std::string (*)(std::string_view url, std::string_view host);

struct RoutingSettings {
    int32_t runMode = 1;                        // 1 browser mode, 2 web-service mode
    std::string sslPort;                        // the secure-port marker's port text
    int32_t numSlots = 0;                       // number of secure session slots
    std::optional<ConnectionState> connection;  // unset: the state could not be read
    const SavedProxySettings *saved = nullptr;  // unset: nothing saved
    AutoConfigLookup autoConfigLookup = nullptr;

    bool webServiceMode() const { return runMode == 2; }
};
