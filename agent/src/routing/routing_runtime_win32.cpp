// The routing stage with the agent's settings of the moment, and the connection
// state read from WinINet for each request.
#include <windows.h>

#include "agent_config.h"
#include "run_mode.h"
#include "route_stage.h"
#include "shared_refresh.h"

namespace {

constexpr DWORD kConnectionLan = 2;  // INTERNET_CONNECTION_LAN

using ConnectedStateEx = BOOL(WINAPI *)(LPDWORD flags, LPSTR name, DWORD nameLength, DWORD reserved);

// WinINet is bound at run time, once for the process: a system without it simply reports
// nothing. Loading and unloading it per request takes the loader lock each time, which
// holds every connection thread up behind the others.
ConnectedStateEx BindConnectedState() {
    HMODULE wininet = LoadLibraryA("Wininet.dll");
    if (wininet == nullptr) return nullptr;
    auto query = reinterpret_cast<ConnectedStateEx>(
        reinterpret_cast<void *>(GetProcAddress(wininet, "InternetGetConnectedStateEx")));
    if (query == nullptr) {
        query = reinterpret_cast<ConnectedStateEx>(
            reinterpret_cast<void *>(GetProcAddress(wininet, "InternetGetConnectedStateExA")));
    }
    if (query == nullptr) FreeLibrary(wininet);
    return query;
}

std::optional<ConnectionState> QueryConnectionState() {
    static const ConnectedStateEx query = BindConnectedState();
    if (query == nullptr) return std::nullopt;
    DWORD flags = 0;
    char name[128] = {};
    query(&flags, name, sizeof name, 0);
    name[sizeof name - 1] = '\0';
    return ConnectionState{(flags & kConnectionLan) != 0, name};
}

// The query walks the network adapters and costs several milliseconds (over 15 under
// Wine), while the connection it reports changes seldom: one answer serves the requests
// of the same second, and while one request reads the next, the others take the last.
std::optional<ConnectionState> ReadConnectionState() {
    static SharedRefresh<std::optional<ConnectionState>> state(1000);
    return state.Get(GetTickCount(), QueryConnectionState);
}

}  // namespace

bool RouteWithRules(ClientRequest *request, const RunSettings &run) {
    RoutingSettings settings;
    settings.runMode = run.runMode;
    settings.sslPort = g_agentConfig.SSLPort;
    settings.numSlots = SecureSlotCount(g_agentConfig);
    settings.connection = ReadConnectionState();
    settings.saved = g_savedProxySettings.load();
    settings.autoConfigLookup = g_autoConfigLookup;
    return DecideRoute(request, settings);
}
