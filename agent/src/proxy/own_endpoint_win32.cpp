#include <winsock2.h>

#include <cstring>
#include <vector>

#include "agent_config.h"
#include "own_endpoint.h"

namespace {

// The machine's own addresses, asked only when the proxy port listens on all of them.
std::vector<Ipv4Address> LocalAddresses() {
    std::vector<Ipv4Address> found;
    char name[256] = "";
    if (gethostname(name, sizeof name) != 0) return found;
    const hostent *entry = gethostbyname(name);
    if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4) return found;
    for (char **a = entry->h_addr_list; *a; ++a) {
        Ipv4Address address;
        std::memcpy(address.bytes, *a, 4);
        found.push_back(address);
    }
    return found;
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
