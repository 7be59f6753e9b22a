// A request is never connected to the agent's own ports: its proxy port, where it would
// come back in, and its control channel, which a request must never reach.
#include <gtest/gtest.h>

#include <vector>

#include "own_endpoint.h"

namespace {

constexpr Ipv4Address kLoopback{{127, 0, 0, 1}};
constexpr Ipv4Address kAny{{0, 0, 0, 0}};
constexpr Ipv4Address kLan{{192, 168, 7, 20}};

struct DestinationCase {
    const char *name;
    Ipv4Address listening;  // the proxy port's address (CSPIP)
    Ipv4Address to;
    uint16_t port;
    bool refused;
};

const DestinationCase kCases[] = {
    {"proxy_port_itself", kLoopback, kLoopback, 8888, true},
    {"control_channel", kLoopback, kLoopback, 8988, true},
    {"control_channel_by_any_address", kLoopback, kAny, 8988, true},
    {"proxy_port_by_any_address", kLoopback, kAny, 8888, true},
    {"other_loopback_port", kLoopback, kLoopback, 8080, false},
    {"other_loopback_address_on_proxy_port", kLoopback, Ipv4Address{{127, 0, 0, 2}}, 8888, false},
    {"server_on_the_same_port_number", kLoopback, Ipv4Address{{10, 1, 2, 3}}, 8888, false},
    {"server_on_the_control_port_number", kLoopback, Ipv4Address{{10, 1, 2, 3}}, 8988, false},
    {"all_addresses_reached_by_loopback", kAny, Ipv4Address{{127, 0, 0, 9}}, 8888, true},
    {"all_addresses_reached_by_own_address", kAny, kLan, 8888, true},
    {"all_addresses_other_host", kAny, Ipv4Address{{10, 1, 2, 3}}, 8888, false},
    {"lan_address_listener", kLan, kLan, 8888, true},
    {"lan_address_listener_loopback", kLan, kLoopback, 8888, false},
};

class OwnEndpoint : public testing::TestWithParam<DestinationCase> {};

TEST_P(OwnEndpoint, RefusedOnlyWhereTheConnectionWouldReachTheAgent) {
    const DestinationCase &c = GetParam();
    const ListeningEndpoint own[] = {{c.listening, 8888}, {kControlChannelAddress, kControlChannelPort}};
    const std::vector<Ipv4Address> local = {kLoopback, kLan};
    EXPECT_EQ(ReachesOwnEndpoint(c.to, c.port, own, local), c.refused);
}

INSTANTIATE_TEST_SUITE_P(Destinations, OwnEndpoint, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
