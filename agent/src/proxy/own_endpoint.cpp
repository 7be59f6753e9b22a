#include "own_endpoint.h"

#include <algorithm>
#include <cstring>

namespace {

bool Same(const Ipv4Address &a, const Ipv4Address &b) {
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

bool IsAny(const Ipv4Address &a) {
    return Same(a, Ipv4Address{{0, 0, 0, 0}});
}

bool IsLoopback(const Ipv4Address &a) {
    return a.bytes[0] == 127;
}

bool ReachesEndpoint(const Ipv4Address &to, const ListeningEndpoint &endpoint,
                     std::span<const Ipv4Address> localAddresses) {
    // A connect to 0.0.0.0 lands on this machine wherever the endpoint listens.
    if (Same(to, endpoint.address) || IsAny(to)) return true;
    if (!IsAny(endpoint.address)) return false;
    return IsLoopback(to) ||
           std::any_of(localAddresses.begin(), localAddresses.end(), [&](const Ipv4Address &a) { return Same(a, to); });
}

}  // namespace

bool ReachesOwnEndpoint(const Ipv4Address &to, uint16_t port, std::span<const ListeningEndpoint> own,
                        std::span<const Ipv4Address> localAddresses) {
    return std::any_of(own.begin(), own.end(), [&](const ListeningEndpoint &endpoint) {
        return endpoint.port == port && ReachesEndpoint(to, endpoint, localAddresses);
    });
}
