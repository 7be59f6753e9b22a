// The plain road with the routing stage, for the end-to-end tests: the listener on
// 127.0.0.1:<port>, the bypass list of <install dir>, host registrations and a saved
// outer proxy as the test names them, and a fixed table of host names in place of
// the system resolver. Secure requests end where the secure road would begin.
//   routing_host <port> <run mode 1|2> <ssl port> <install dir>
//                [proxy=http=host:port] [reg=host:port] [pac=script url] [name=a.b.c.d] ...
// pac= fetches the auto-config script into the install folder under Program Files and
// has it consulted for every request, as in browser mode with AutoConfigURL set.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "addr_cache.h"
#include "agent_config.h"
#include "cookie_store.h"
#include "enc_deny.h"
#include "host_slots.h"
#include "http_text.h"
#include "listener.h"
#include "log.h"
#include "pac.h"
#include "proxy_hooks.h"
#include "request_route.h"
#include "route_stage.h"
#include "run_mode.h"

// The request loop's routing stage, with every rule of the agent.
bool RouteRequest(ClientRequest *request, const RunSettings &run) {
    return RouteWithRules(request, run);
}

namespace {

std::map<std::string, std::vector<Ipv4Address>> Hosts;
SavedBrowserSettings Saved;

std::vector<Ipv4Address> ResolveFromTable(const std::string &host) {
    auto found = Hosts.find(host);
    return found == Hosts.end() ? std::vector<Ipv4Address>{} : found->second;
}

void AddHost(std::string_view name, std::string_view address) {
    std::vector<std::string_view> parts = SplitPieces(address, ".");
    if (parts.size() != 4) return;
    Ipv4Address ip;
    for (int i = 0; i < 4; ++i) ip.bytes[i] = static_cast<uint8_t>(ReadDecimal(parts[i]));
    Hosts[std::string(name)].push_back(ip);
}

void AddArgument(std::string_view argument) {
    std::size_t equals = argument.find('=');
    if (equals == argument.npos) return;
    std::string_view key = argument.substr(0, equals), value = argument.substr(equals + 1);
    if (key == "proxy") {
        Saved.SavedProxyEnable = 1;
        Saved.SavedProxyServer = std::string(value);
    } else if (key == "pac") {
        pac_cache_init();
        if (!FetchAutoConfigScript(std::string(value))) std::fprintf(stderr, "routing_host: no script\n");
        Saved.AutoConfigInUse = 1;
        g_autoConfigLookup = AutoConfigAnswer;
    } else if (key == "reg") {
        std::size_t colon = value.find(':');
        hostslots_insert(std::string(value.substr(0, colon)).c_str(),
                         colon == value.npos ? "" : std::string(value.substr(colon + 1)).c_str());
    } else {
        AddHost(key, value);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: routing_host <port> <run mode> <ssl port> <install dir> [key=value ...]\n");
        return 2;
    }
    log_init_names("", "");
    std::snprintf(g_agentConfig.CSPIP, sizeof g_agentConfig.CSPIP, "127.0.0.1");
    g_agentConfig.CSPPort = static_cast<uint16_t>(std::atoi(argv[1]));
    g_agentConfig.IdleTime = 30;
    g_agentConfig.AddrSlots = 256;
    g_agentConfig.NumSlots = 10;
    RunMode = std::atoi(argv[2]);
    std::snprintf(g_agentConfig.SSLPort, sizeof g_agentConfig.SSLPort, "%s", argv[3]);
    Saved.AgentProxyString = "http=127.0.0.1:" + std::string(argv[1]);
    if (hostslots_init() != 0 || initSlots() != 0) return 1;
    InitWinsock();
    for (int i = 5; i < argc; ++i) AddArgument(argv[i]);
    g_savedProxySettings = &Saved;
    enc_deny_load(argv[4]);
    g_proxyHooks.resolveHost = ResolveFromTable;

    if (InitAddrSlot() != 0) return 1;
    std::printf("routing_host %s:%u\n", g_agentConfig.CSPIP, static_cast<unsigned>(g_agentConfig.CSPPort));
    std::fflush(stdout);
    SockServerThread(nullptr);
    return 0;
}
