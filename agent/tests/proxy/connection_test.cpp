// What a relayed answer leaves of the browser and server connections.
#include "connection.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct KeepCase {
    const char *name;
    bool http11 = false, secure = false, outerProxy = false, unknownAgent = false;
    bool keepAlive = false, serverKeepAlive = false, persistent = false;  // what the answer said
    bool keepAliveSwitch = true, webService = false;
    bool keepServer = false, closeServer = false, nextRequest = false;
};

void PrintTo(const KeepCase &c, std::ostream *out) {
    *out << c.name;
}

class KeepAliveDecisions : public testing::TestWithParam<KeepCase> {};

TEST_P(KeepAliveDecisions, FollowTheAnswerTheRouteAndTheSwitch) {
    const KeepCase &c = GetParam();
    ClientRequest request;
    request.parsed.http11 = c.http11;
    request.parsed.unknownAgent = c.unknownAgent;
    request.route.secure = c.secure;
    request.route.outerProxy = c.outerProxy;
    request.answer.keepAlive = c.keepAlive;
    request.answer.serverKeepAlive = c.serverKeepAlive;
    request.answer.persistent = c.persistent;
    KeepAliveDecision d = DecideKeepAlive(request, c.keepAliveSwitch, c.webService);
    EXPECT_EQ(d.keepServer, c.keepServer);
    EXPECT_EQ(d.closeServer, c.closeServer);
    EXPECT_EQ(d.nextRequest, c.nextRequest);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeepAliveDecisions,
    testing::Values(
        KeepCase{.name = "Http10Direct", .keepAlive = true, .keepServer = true, .nextRequest = true},
        KeepCase{.name = "Http10UnknownAgent", .unknownAgent = true, .keepAlive = true},
        KeepCase{.name = "Http10SwitchOff", .keepAlive = true, .keepAliveSwitch = false, .keepServer = true},
        KeepCase{.name = "Http10SecureServerStays",
                 .secure = true,
                 .keepAlive = true,
                 .serverKeepAlive = true,
                 .keepServer = true,
                 .nextRequest = true},
        KeepCase{.name = "Http10SecureServerCloses", .secure = true, .keepAlive = true},
        KeepCase{.name = "Http10OuterProxy",
                 .outerProxy = true,
                 .keepAlive = true,
                 .serverKeepAlive = true,
                 .keepServer = true,
                 .nextRequest = true},
        KeepCase{.name = "Http11Persistent", .http11 = true, .persistent = true, .nextRequest = true},
        KeepCase{
            .name = "Http11Closed", .http11 = true, .keepAlive = true, .serverKeepAlive = true, .keepServer = true},
        KeepCase{.name = "Http11SwitchOff",
                 .http11 = true,
                 .keepAlive = true,
                 .persistent = true,
                 .keepAliveSwitch = false,
                 .keepServer = true},
        KeepCase{.name = "Http11WebService",
                 .http11 = true,
                 .keepAlive = true,
                 .persistent = true,
                 .webService = true,
                 .closeServer = true,
                 .nextRequest = true}),
    [](const testing::TestParamInfo<KeepCase> &info) { return std::string(info.param.name); });

}  // namespace
