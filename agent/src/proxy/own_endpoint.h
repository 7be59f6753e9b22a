// The agent's own listening endpoints as destinations: a request relayed to one of them
// would come back into the agent (its proxy port) or steer it (its control channel), so
// no request is ever connected there.
#pragma once

#include <cstdint>
#include <span>

#include "addr_cache.h"

// The control channel's fixed endpoint, 127.0.0.1:8988.
inline constexpr Ipv4Address kControlChannelAddress{{127, 0, 0, 1}};
inline constexpr uint16_t kControlChannelPort = 8988;

struct ListeningEndpoint {
    Ipv4Address address;  // 0.0.0.0: every address of this machine
    uint16_t port;
};

// True when a connection to (to, port) reaches one of own: the same port, and the same
// address, or "this machine" on an endpoint that listens on every address (a loopback
// address, 0.0.0.0, or one of localAddresses, the machine's own).
bool ReachesOwnEndpoint(const Ipv4Address &to, uint16_t port, std::span<const ListeningEndpoint> own,
                        std::span<const Ipv4Address> localAddresses);

#ifdef _WIN32
// The same for this agent: its proxy port (CSPIP:CSPPort) and its control channel.
bool ReachesThisAgent(const Ipv4Address &to, uint16_t port);
#endif
