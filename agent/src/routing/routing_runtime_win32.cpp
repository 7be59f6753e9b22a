// The routing stage with the agent's settings of the moment, and the connection
// state read from WinINet for each request.
#include <windows.h>

#include "agent_config.h"
#include "proxy_runtime.h"
#include "route_stage.h"

namespace {

constexpr DWORD kConnectionLan = 2;  // INTERNET_CONNECTION_LAN

using ConnectedStateEx = BOOL(WINAPI*)(LPDWORD flags, LPSTR name, DWORD nameLength, DWORD reserved);

// WinINet is bound at run time: a system without it simply reports nothing.
std::optional<ConnectionState> ReadConnectionState() {
    HMODULE wininet = LoadLibraryA("Wininet.dll");
    if (wininet == nullptr) return std::nullopt;
    auto query = reinterpret_cast<ConnectedStateEx>(
        reinterpret_cast<void*>(GetProcAddress(wininet, "InternetGetConnectedStateEx")));
    if (query == nullptr) {
        query = reinterpret_cast<ConnectedStateEx>(
            reinterpret_cast<void*>(GetProcAddress(wininet, "InternetGetConnectedStateExA")));
    }
    std::optional<ConnectionState> state;
    if (query != nullptr) {
        DWORD flags = 0;
        char name[128] = {};
        query(&flags, name, sizeof name, 0);
        name[sizeof name - 1] = '\0';
        state = ConnectionState{(flags & kConnectionLan) != 0, name};
    }
    FreeLibrary(wininet);
    return state;
}

}  // namespace

int RouteWithRules(ClientRequest* request) {
    RoutingSettings settings;
    settings.runMode = RunMode;
    settings.sslPort = g_agentConfig.SSLPort;
    settings.numSlots = g_agentConfig.NumSlots;
    settings.connection = ReadConnectionState();
    settings.saved = g_savedProxySettings;
    settings.autoConfigLookup = g_autoConfigLookup;
    return DecideRoute(request, settings);
}
