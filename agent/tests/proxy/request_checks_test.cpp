#include "request_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(IsUsableHost, RefusesWhatNoResolverShouldSee) {
    const struct {
        std::string host;
        bool usable;
    } cases[] = {
        {"127.0.0.1", true},
        {"www.example.test", true},
        {std::string(kHostLimit, 'h'), true},
        {"", false},
        {std::string(kHostLimit + 1, 'h'), false},
        {"127.0.0.1\0.evil.example"s, false},
        {"a\rb", false},
        {"a\tb", false},
        {"a b", false},
        {"a\x7f", false},
        {"a\x1b[31m", false},
    };
    for (const auto &c : cases) EXPECT_EQ(IsUsableHost(c.host), c.usable) << testing::PrintToString(c.host);
}

using Kind = RequestFraming::Kind;

TEST(DecideRequestFraming, OneClearEndOrNone) {
    const struct {
        const char *name;
        const char *fields;  // between the request line and the empty line
        Kind kind;
        int64_t length;
    } cases[] = {
        {"no body", "Host: h\r\n", Kind::NoBody, -1},
        {"length", "Content-Length: 12\r\n", Kind::Length, 12},
        {"length zero", "Content-Length: 0\r\n", Kind::NoBody, 0},
        {"the same length twice", "Content-Length: 5\r\ncontent-length:  5 \r\n", Kind::Length, 5},
        {"two lengths", "Content-Length: 5\r\nContent-Length: 6\r\n", Kind::Refused, -1},
        {"a list of lengths", "Content-Length: 5, 5\r\n", Kind::Refused, -1},
        {"a negative length", "Content-Length: -5\r\n", Kind::Refused, -1},
        {"a length of letters", "Content-Length: abc\r\n", Kind::Refused, -1},
        {"an empty length", "Content-Length:\r\n", Kind::Refused, -1},
        {"a length beyond any body", "Content-Length: 99999999999999999999\r\n", Kind::Refused, -1},
        {"chunked", "Transfer-Encoding: chunked\r\n", Kind::Chunked, -1},
        {"chunked in capitals", "transfer-encoding: CHUNKED\r\n", Kind::Chunked, -1},
        {"gzip then chunked", "Transfer-Encoding: gzip, chunked\r\n", Kind::Chunked, -1},
        {"chunked not last", "Transfer-Encoding: chunked, gzip\r\n", Kind::Refused, -1},
        {"a coding without chunks", "Transfer-Encoding: identity\r\n", Kind::Refused, -1},
        {"chunked with a length", "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", Kind::Refused, -1},
        {"a length with chunked", "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", Kind::Refused, -1},
        {"chunked in a later line", "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", Kind::Chunked, -1},
        {"a chunked lookalike", "Transfer-Encoding: chunkedx\r\n", Kind::Refused, -1},
        // Names that only begin like a framing field are other fields.
        {"a length lookalike", "Content-Lengthx: 5\r\n", Kind::NoBody, -1},
        {"a length range", "Content-Length-Range: 5\r\n", Kind::NoBody, -1},
        {"a length with a stroke", "Content-Length_: 5\r\n", Kind::NoBody, -1},
        {"a coding lookalike", "Transfer-Encodingx: chunked\r\nContent-Length: 5\r\n", Kind::Length, 5},
        {"a length beside its lookalike", "Content-Length: 5\r\nContent-Lengthx: 6\r\n", Kind::Length, 5},
        {"a length beyond 64 bits", "Content-Length: 18446744073709551617\r\n", Kind::Refused, -1},
    };
    for (const auto &c : cases) {
        std::string header = std::string("POST http://h/ HTTP/1.1\r\n") + c.fields + "\r\n";
        RequestFraming framing = DecideRequestFraming(header);
        EXPECT_EQ(framing.kind, c.kind) << c.name;
        if (c.kind != Kind::Refused) EXPECT_EQ(framing.length, c.length) << c.name;
    }
}

TEST(DecideRequestFraming, TheRequestLineIsNoField) {
    EXPECT_EQ(DecideRequestFraming("POST http://h/Content-Length:5 HTTP/1.1\r\n\r\n").kind, Kind::NoBody);
}

TEST(ExpectsContinue, OnlyTheWholeExpectation) {
    const struct {
        const char *fields;
        bool expects;
    } cases[] = {
        {"Expect: 100-continue\r\n", true},    {"expect:  100-Continue \r\n", true},
        {"Expect: 100-continued\r\n", false},  {"Expectx: 100-continue\r\n", false},
        {"X-Expect: 100-continue\r\n", false}, {"Host: h\r\n", false},
    };
    for (const auto &c : cases) {
        std::string header = std::string("POST http://h/ HTTP/1.1\r\n") + c.fields + "\r\n";
        EXPECT_EQ(ExpectsContinue(header), c.expects) << c.fields;
    }
}

}  // namespace
