// What a relayed answer leaves of the browser and server connections.
#include "connection.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Every flag defaults to false except keepAliveSwitch, so each case names only the inputs and
// outcomes that differ from those defaults.
struct KeepCase {
    const char *name;
    bool http11 = false, secure = false, outerProxy = false, unknownAgent = false;
    bool keepAlive = false, serverKeepAlive = false, persistent = false;  // what the answer said
    bool keepAliveSwitch = true, webService = false;
    // The three outcomes DecideKeepAlive must return: keep the server connection, close it, and
    // read another request from the browser.
    bool keepServer = false, closeServer = false, nextRequest = false;
};

void PrintTo(const KeepCase &c, std::ostream *out) {
    *out << c.name;
}

class KeepAliveDecisions : public testing::TestWithParam<KeepCase> {};

// Only parsed, route and answer fields are set on the request; everything else stays at its
// default.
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

// An HTTP/1.0 direct answer with keepAlive keeps both sides, but the same answer with unknownAgent
// keeps neither, and with the switch off only the server. An HTTP/1.1 answer without persistent
// keeps the server yet ends the browser's connection, and webService closes the server while still
// reading the next request.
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

// A request over a reused server connection that went without a word.
TEST(SendAgainAfterLoss, WhenTheServerCannotHaveTakenItOrItMayRunTwice) {
    using enum RequestSent;
    // Each row gives how much of the request went out, what came back before the loss, whether the
    // body is still held, whether the method may run twice, and whether to send again.
    const struct {
        const char *name;
        RequestSent sent;
        AnswerStart start;
        bool bodyHeld, mayRunTwice, again;
    } cases[] = {
        {"a GET that went whole", Whole, AnswerStart::Nothing, true, true, true},
        {"a PUT whose held body went", Whole, AnswerStart::Nothing, true, true, true},
        {"a GET whose held body did not all go", Header, AnswerStart::Nothing, true, true, true},
        {"a POST none of whose header went", Nothing, AnswerStart::Nothing, true, false, true},
        {"a POST none of whose header went, its long body with the browser", Nothing, AnswerStart::Nothing, false,
         false, true},
        {"a POST that went whole", Whole, AnswerStart::Nothing, true, false, false},
        {"a POST whose held body did not all go", Header, AnswerStart::Nothing, true, false, false},
        {"a PUT whose long body went in part", Header, AnswerStart::Nothing, false, true, false},
        {"a PUT whose long body went whole", Whole, AnswerStart::Nothing, false, true, false},
        {"a GET met by stray bytes", Whole, AnswerStart::Stray, true, true, false},
        {"a GET answered", Whole, AnswerStart::Begins, true, true, false},
        {"a body refused for its chunks", Refused, AnswerStart::Nothing, false, true, false},
    };
    // In this table a request goes again only when nothing came back and either none of its header
    // went, or it may run twice with its body still held; stray bytes, an answer's start or a
    // refused body stop it.
    for (const auto &c : cases)
        EXPECT_EQ(SendAgainAfterLoss(c.sent, c.start, c.bodyHeld, c.mayRunTwice), c.again) << c.name;
}

}  // namespace
