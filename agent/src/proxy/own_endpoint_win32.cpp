#include <winsock2.h>

#include <cstring>
#include <vector>

#include "agent_config.h"
#include "own_endpoint.h"
#include "server_connect.h"

namespace {

// The machine's own addresses, asked only when the proxy port listens on all of them.
std::vector<Ipv4Address> LocalAddresses() {
    char name[256] = "";
    if (gethostname(name, sizeof name) != 0) return {};
    return SystemResolve(name);
}

}  // namespace

bool ReachesThisAgent(const Ipv4Address &to, uint16_t port) {
    ListeningEndpoint own[] = {{{}, g_agentConfig.CSPPort}, {kControlChannelAddress, kControlChannelPort}};
    const unsigned long listening = inet_addr(g_agentConfig.CSPIP);
    std::memcpy(own[0].address.bytes, &listening, 4);
    const bool anyAddress = listening == INADDR_ANY;
    const std::vector<Ipv4Address> local = anyAddress ? LocalAddresses() : std::vector<Ipv4Address>{};
    return ReachesOwnEndpoint(to, port, own, local);
}
