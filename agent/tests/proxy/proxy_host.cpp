// The plain road alone, for the end-to-end tests: the listener on 127.0.0.1:<port>
// with the run mode and keep-alive switch the test names, and a fixed table of host
// names in place of the system resolver, so no test reaches a real name server.
//   proxy_host <port> <run mode 1|2> <keep-alive 0|1> [name=a.b.c.d ...]
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "addr_cache.h"
#include "agent_config.h"
#include "http_text.h"
#include "listener.h"
#include "log.h"
#include "proxy_hooks.h"

int RunMode = 1;
int WindowsFamily = 1;
volatile LONG KeepAliveSwitch = 1;

namespace {

std::map<std::string, std::vector<Ipv4Address>> Hosts;

std::vector<Ipv4Address> ResolveFromTable(const std::string& host) {
    auto found = Hosts.find(host);
    return found == Hosts.end() ? std::vector<Ipv4Address>{} : found->second;
}

void ReportBindFailure(const char* address, unsigned port) {
    std::printf("bind failed %s:%u\n", address, port);
    std::fflush(stdout);
    ExitProcess(3);
}

void AddHost(const std::string& entry) {
    std::size_t equals = entry.find('=');
    if (equals == std::string::npos) return;
    std::vector<std::string_view> parts = SplitPieces(std::string_view(entry).substr(equals + 1), ".");
    if (parts.size() != 4) return;
    Ipv4Address address;
    for (int i = 0; i < 4; ++i) address.bytes[i] = static_cast<uint8_t>(ReadDecimal(parts[i]));
    Hosts[entry.substr(0, equals)].push_back(address);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: proxy_host <port> <run mode> <keep-alive> [name=a.b.c.d ...]\n");
        return 2;
    }
    log_init_names("", "");
    std::snprintf(g_agentConfig.CSPIP, sizeof g_agentConfig.CSPIP, "127.0.0.1");
    g_agentConfig.CSPPort = static_cast<uint16_t>(std::atoi(argv[1]));
    g_agentConfig.IdleTime = 30;
    g_agentConfig.AddrSlots = 256;
    RunMode = std::atoi(argv[2]);
    KeepAliveSwitch = std::atoi(argv[3]);
    for (int i = 4; i < argc; ++i) AddHost(argv[i]);
    g_proxyHooks.resolveHost = ResolveFromTable;
    g_proxyHooks.portBindFailed = ReportBindFailure;

    InitWinsock();
    if (InitAddrSlot() != 0) return 1;
    std::printf("proxy_host %s:%u\n", g_agentConfig.CSPIP, static_cast<unsigned>(g_agentConfig.CSPPort));
    std::fflush(stdout);
    SockServerThread(nullptr);
    return 0;
}
