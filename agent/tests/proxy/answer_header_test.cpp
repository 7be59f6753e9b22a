#include "answer_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"

#include "client_request.h"

namespace {

ClientRequest DirectPlainRequest() {
    ClientRequest request;
    ResetClientRequest(&request);
    request.route.persistent = 1;
    request.parsed.http11 = 1;
    return request;
}

TEST(ConvertAnswerHeader, TurnsConnectionIntoOneProxyConnectionLine) {
    ClientRequest r = DirectPlainRequest();
    AnswerHeader a = ConvertAnswerHeader(
        "HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\nKeep-Alive: timeout=15, max=100\r\nConnection: close\r\n"
        "Keep-Alive: timeout=3\r\nContent-Length: 5\r\n\r\n",
        &r, 1000);
    EXPECT_TRUE(a.send);
    EXPECT_EQ(a.result, 5);
    EXPECT_EQ(a.text,
              "HTTP/1.1 200 OK\r\nProxy-Connection: Keep-Alive\r\nKeep-Alive: timeout=15, max=100\r\n"
              "Content-Length: 5\r\n\r\n");
    // The later Connection: close still decides, as the server will close.
    EXPECT_EQ(r.answer.persistent, 0);
    EXPECT_EQ(r.answer.keepWindow, 3);
    EXPECT_EQ(r.answer.answerTime, 1000);
}

struct KeepCase {
    const char *connectionLine;
    int keepAlive, serverKeepAlive, persistent;
};

// Names the case in test listings.
void PrintTo(const KeepCase &c, std::ostream *out) {
    *out << CaseName(c.connectionLine);
}

class AnswerKeepAlive : public testing::TestWithParam<KeepCase> {};

TEST_P(AnswerKeepAlive, NotesTheServersWish) {
    ClientRequest r = DirectPlainRequest();
    std::string header = std::string("HTTP/1.1 200 OK\r\n") + GetParam().connectionLine + "Content-Length: 0\r\n\r\n";
    AnswerHeader a = ConvertAnswerHeader(header, &r);
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(r.answer.keepAlive, GetParam().keepAlive);
    EXPECT_EQ(r.answer.serverKeepAlive, GetParam().serverKeepAlive);
    EXPECT_EQ(r.answer.persistent, GetParam().persistent);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnswerKeepAlive,
                         testing::Values(KeepCase{"Connection: keep-alive\r\n", 1, 1, 1},
                                         KeepCase{"Connection: close\r\n", 0, 0, 0},
                                         KeepCase{"Proxy-Connection: Keep-Alive\r\n", 1, 1, 1},
                                         KeepCase{"Connection: upgrade\r\n", 0, 0, 1}, KeepCase{"", 0, 0, 1}));

struct FramingCase {
    const char *header;
    int64_t result;
    int chunked;
    bool send;
};

// Names the case in test listings.
void PrintTo(const FramingCase &c, std::ostream *out) {
    *out << CaseName(c.header);
}

class AnswerFraming : public testing::TestWithParam<FramingCase> {};

TEST_P(AnswerFraming, TellsHowTheBodyIsRelayed) {
    ClientRequest r = DirectPlainRequest();
    AnswerHeader a = ConvertAnswerHeader(GetParam().header, &r);
    EXPECT_EQ(a.result, GetParam().result);
    EXPECT_EQ(r.answer.chunked, GetParam().chunked);
    EXPECT_EQ(a.send, GetParam().send);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerFraming,
    testing::Values(
        FramingCase{"HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\n", 1048576, 0, true},
        FramingCase{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", -1, 1, true},
        FramingCase{"HTTP/1.0 200 OK\r\nServer: x\r\n\r\n", -1, 0, true},
        FramingCase{"HTTP/1.1 304 Not Modified\r\nContent-Length: 99\r\n\r\n", kAnswerNoBody, 0, true},
        FramingCase{"HTTP/1.1\r\n\r\n", kAnswerNoBody, 0, false},
        FramingCase{"HTTP/1.1 100 Continue\r\n\r\n", kAnswerInterim, 0, false},
        FramingCase{"<HTML>bare page</HTML>\n\n", kAnswerNotRead, 0, true}, FramingCase{"", kAnswerNotRead, 0, false},
        // Read as a server that follows the standard reads them.
        FramingCase{"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", -1, 1, true},
        FramingCase{"HTTP/1.1 200 OK\r\nTransfer-Encoding:  chunked\r\n\r\n", -1, 1, true},
        FramingCase{"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n", -1, 1, true},
        FramingCase{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n", -1, 0, true},
        FramingCase{"HTTP/1.1 200 OK\r\nTransfer-Encodingx: chunked\r\nContent-Length: 5\r\n\r\n", 5, 0, true},
        FramingCase{"HTTP/1.1 200 OK\r\nContent-Lengthx: 5\r\n\r\n", -1, 0, true},
        FramingCase{"HTTP/1.1 200 OK\r\nContent-Length-Range: 5\r\nContent-Length: 7\r\n\r\n", 7, 0, true},
        FramingCase{"HTTP/1.1 200 OK\r\nContent-Length : 5\r\n\r\n", 5, 0, true},
        FramingCase{"HTTP/1.1 200 OK\nContent-Length: 5\n\n", 5, 0, true},
        FramingCase{"HTTP/1.1 200 OK\r\nX-A: a\r\n Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n", 3, 0,
                    true},
        FramingCase{"HTTP/1.1 200 OK\r\nX-Note: <HTML>x</HTML>\r\nContent-Length: 3\r\n\r\n", 3, 0, true},
        FramingCase{"HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551617\r\n\r\n", kAnswerRefused, 0, false},
        FramingCase{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", kAnswerRefused, 0, false},
        FramingCase{"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", kAnswerRefused, 0, false}));

TEST(ConvertAnswerHeader, ChunkedSecureAnswerIsReadInChunks) {
    ClientRequest r = DirectPlainRequest();
    r.route.secure = true;
    AnswerHeader a = ConvertAnswerHeader("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", &r);
    EXPECT_EQ(a.result, kAnswerUntilCloseOrChunked);
    EXPECT_TRUE(r.answer.chunked);
}

TEST(ConvertAnswerHeader, TransferCodingOverridesAndDropsTheLength) {
    ClientRequest r = DirectPlainRequest();
    AnswerHeader a = ConvertAnswerHeader(
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n", &r);
    EXPECT_EQ(a.result, kAnswerUntilCloseOrChunked);
    EXPECT_TRUE(r.answer.chunked);
    EXPECT_EQ(a.text.find("Content-Length"), std::string::npos) << a.text;
    EXPECT_FALSE(r.answer.serverKeepAlive);
}

TEST(ConvertAnswerHeader, ClientReadsTheLinesTheAgentRead) {
    ClientRequest r = DirectPlainRequest();
    AnswerHeader a = ConvertAnswerHeader(
        std::string("HTTP/1.1 200 OK\nX-A: a\r\n\tb\r\nX-B : c\0d\r\nContent-Length: 2\n\r\n", 59), &r);
    EXPECT_EQ(a.result, 2);
    EXPECT_EQ(a.text, "HTTP/1.1 200 OK\r\nX-A: a b\r\nX-B: c d\r\nContent-Length: 2\r\n\r\n");
}

TEST(ConvertAnswerHeader, HeadAnswerHasNoBody) {
    ClientRequest r = DirectPlainRequest();
    r.parsed.head = 1;
    AnswerHeader a = ConvertAnswerHeader("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", &r);
    EXPECT_TRUE(a.send);
    EXPECT_EQ(a.result, kAnswerNoBody);
    EXPECT_EQ(a.text, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
}

TEST(ConvertAnswerHeader, KeepsEveryContentEncoding) {
    for (const char *coding : {"gzip", "deflate", "br"}) {
        ClientRequest r = DirectPlainRequest();
        std::string line = std::string("Content-Encoding: ") + coding + "\r\n";
        AnswerHeader a = ConvertAnswerHeader("HTTP/1.1 200 OK\r\n" + line + "Content-Length: 1\r\n\r\n", &r);
        EXPECT_NE(a.text.find(line), std::string::npos) << coding;
    }
}

TEST(ConvertAnswerHeader, RaisesAServerNoticeOnlyAfterANonZeroCode) {
    struct {
        const char *lines;
        bool notice;
    } cases[] = {
        {"KPERR_CODE: 12\r\nKPERR_MSG: text\r\n", true},
        {"KPERR_CODE: 0\r\nKPERR_MSG: text\r\n", false},
        {"KPERR_MSG: text\r\nKPERR_CODE: 12\r\n", false},
    };
    for (const auto &c : cases) {
        ClientRequest r = DirectPlainRequest();
        AnswerHeader a =
            ConvertAnswerHeader(std::string("HTTP/1.1 200 OK\r\n") + c.lines + "Content-Length: 0\r\n\r\n", &r);
        EXPECT_EQ(a.notice, c.notice) << c.lines;
        if (c.notice) {
            EXPECT_EQ(a.noticeCode, 12);
            EXPECT_EQ(a.noticeMessage, "text");
        }
        EXPECT_NE(a.text.find(c.lines), std::string::npos);
    }
}

TEST(ConvertAnswerHeader, OuterProxyAnswerPassesUnchanged) {
    ClientRequest r = DirectPlainRequest();
    r.route.outerProxy = 1;
    std::string header =
        "HTTP/1.1 200 OK\r\nConnection: close\r\nProxy-Connection: keep-alive\r\nContent-Length: 7\r\n\r\n";
    AnswerHeader a = ConvertAnswerHeader(header, &r);
    EXPECT_EQ(a.text, header);
    EXPECT_EQ(a.result, 7);
    EXPECT_EQ(r.answer.persistent, 0);
}

}  // namespace

namespace {

// What the secure road's services saw, for the secure answer tests.
struct SecureServicesSeen {
    std::vector<std::vector<std::string>> cookies;
    std::vector<std::string> hosts;
    std::vector<int32_t> slots;
    std::vector<uint64_t> sessionMarks;
    std::vector<int32_t> countSlots;
    int32_t nextCount = 987654321;
};
SecureServicesSeen *g_seen = nullptr;

SecureAnswerServices RecordingServices(SecureServicesSeen *seen) {
    g_seen = seen;
    SecureAnswerServices services;
    services.keepCookie = [](std::span<const std::string_view> parts, std::string_view host, int32_t slot,
                             uint64_t sessionMark) {
        g_seen->cookies.emplace_back(parts.begin(), parts.end());
        g_seen->hosts.emplace_back(host);
        g_seen->slots.push_back(slot);
        g_seen->sessionMarks.push_back(sessionMark);
        return 0;
    };
    services.issueCriticalCount = [](int32_t slot) {
        g_seen->countSlots.push_back(slot);
        return g_seen->nextCount;
    };
    return services;
}

ClientRequest SecureRequest(int32_t slot) {
    ClientRequest request;
    ResetClientRequest(&request);
    request.route.secure = 1;
    request.session.slot = slot;
    request.route.originHost = "bank.example";
    request.route.connectHost = "outer.proxy";
    return request;
}

}  // namespace

TEST(ConvertAnswerHeader, SecureAnswerCarriesTheSessionCookiesAndStoresTheCount) {
    SecureServicesSeen seen;
    ClientRequest r = SecureRequest(3);
    AnswerHeader a = ConvertAnswerHeader(
        "HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\nKeep-Alive: timeout=15, max=100\r\nContent-Length: 5\r\n\r\n", &r,
        1000, RecordingServices(&seen));
    EXPECT_EQ(a.result, 5);
    EXPECT_EQ(a.text,
              "HTTP/1.1 200 OK\r\nProxy-Connection: Keep-Alive\r\nKeep-Alive: timeout=15, max=100\r\n"
              "Content-Length: 5\r\nSet-Cookie: KORVANPROXYSESSIONID=18398; path=/\r\n"
              "Set-Cookie: KORVANCRITICAL_COUNT=987654321; path=/\r\n\r\n");
    EXPECT_EQ(seen.countSlots, std::vector<int32_t>{3});
    EXPECT_EQ(r.answer.keepWindow, 15);
}

TEST(ConvertAnswerHeader, SecureCookiesGoToTheStoreAndOthersToTheClient) {
    SecureServicesSeen seen;
    ClientRequest r = SecureRequest(0);
    AnswerHeader a = ConvertAnswerHeader(
        "HTTP/1.0 200 OK\r\nSet-Cookie: sid=1; path=/; secure\r\nSet-Cookie: a=1; path=/\r\n"
        "Set-Cookie: b=2;Secure;HttpOnly\r\n\r\n",
        &r, 1000, RecordingServices(&seen));
    EXPECT_EQ(a.text,
              "HTTP/1.0 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: KORVANPROXYSESSIONID=18395; path=/\r\n"
              "Set-Cookie: KORVANCRITICAL_COUNT=987654321; path=/\r\n\r\n");
    ASSERT_EQ(seen.cookies.size(), 2u);
    EXPECT_EQ(seen.cookies[0], (std::vector<std::string>{"sid=1", "path=/", "secure"}));
    EXPECT_EQ(seen.cookies[1], (std::vector<std::string>{"b=2", "Secure", "HttpOnly"}));
    // Kept for the server the request named, not for the hop that carried it.
    EXPECT_EQ(seen.hosts, (std::vector<std::string>{"bank.example", "bank.example"}));
    EXPECT_EQ(seen.slots, (std::vector<int32_t>{0, 0}));
}

// The store learns which client's session the answer belongs to from the request, whose
// mark was taken as it went out, not from the slot as it is when the answer arrives.
TEST(ConvertAnswerHeader, SecureCookiesCarryTheSessionMarkTheRequestWentOutWith) {
    SecureServicesSeen seen;
    ClientRequest r = SecureRequest(2);
    r.session.sessionMark = 77;
    ConvertAnswerHeader("HTTP/1.0 200 OK\r\nSet-Cookie: sid=1; secure\r\nSet-Cookie: b=2; secure\r\n\r\n", &r, 1000,
                        RecordingServices(&seen));
    EXPECT_EQ(seen.slots, (std::vector<int32_t>{2, 2}));
    EXPECT_EQ(seen.sessionMarks, (std::vector<uint64_t>{77, 77}));
}

TEST(ConvertAnswerHeader, PlainAnswerPassesEveryCookieOnAndGetsNoSessionCookies) {
    SecureServicesSeen seen;
    ClientRequest r = DirectPlainRequest();
    const std::string header = "HTTP/1.0 200 OK\r\nSet-Cookie: sid=1; path=/; secure\r\nSet-Cookie: a=1\r\n\r\n";
    AnswerHeader a = ConvertAnswerHeader(header, &r, 1000, RecordingServices(&seen));
    EXPECT_EQ(a.text, header);
    EXPECT_TRUE(seen.cookies.empty());
    EXPECT_TRUE(seen.countSlots.empty());
}

TEST(ConvertAnswerHeader, CountCookieLeftOutWhenNoCountCouldBeDrawn) {
    SecureServicesSeen seen;
    seen.nextCount = -1;
    ClientRequest r = SecureRequest(7);
    AnswerHeader a = ConvertAnswerHeader("HTTP/1.0 204 No Content\r\n\r\n", &r, 1000, RecordingServices(&seen));
    EXPECT_EQ(a.result, kAnswerNoBody);
    EXPECT_EQ(a.text, "HTTP/1.0 204 No Content\r\nSet-Cookie: KORVANPROXYSESSIONID=18402; path=/\r\n\r\n");
}

TEST(ConvertAnswerHeader, UncachedSecureSessionNamesNoSlot) {
    SecureServicesSeen seen;
    ClientRequest r = SecureRequest(-1);
    AnswerHeader a =
        ConvertAnswerHeader("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", &r, 1000, RecordingServices(&seen));
    EXPECT_EQ(a.text, "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    EXPECT_TRUE(seen.countSlots.empty());
}
