#include "header_rewrite.h"

#include <ostream>

#include <gtest/gtest.h>

#include "client_request.h"
#include "cookie_store.h"
#include "enc_deny.h"
#include "host_slots.h"
#include "routing_test_support.h"
#include "test_key_setting.h"

namespace {

RoutingSettings Browser() {
    RoutingSettings settings;
    settings.runMode = 1;
    settings.sslPort = "1443";
    settings.numSlots = 10;
    return settings;
}

RoutingSettings WebService() {
    RoutingSettings settings = Browser();
    settings.runMode = 2;
    return settings;
}

ClientRequest Analysed(const std::string &header, const RoutingSettings &settings = Browser()) {
    ClientRequest request;
    ResetClientRequest(&request);
    request.parsed.browserHeader = header;
    EXPECT_EQ(Get_Http_Header_Info(header, &request, settings), 1);
    return request;
}

class HeaderAnalysis : public testing::Test {
protected:
    void SetUp() override { initSlots(); }
};

TEST_F(HeaderAnalysis, ReadsTheFieldsTheLoopDecidesBy) {
    ClientRequest r = Analysed(
        "HEAD http://server:1443/a HTTP/1.1\r\ncontent-type: text/xml; charset=euc-kr\r\n"
        "Content-Length: 123\r\nAppPID: 4242\r\nProxy-Connection: Keep-Alive\r\n"
        "User-Agent: Opera/9.8\r\n\r\n");
    EXPECT_EQ(r.route.secure, 1);
    EXPECT_EQ(r.parsed.http11, 1);
    EXPECT_EQ(r.parsed.head, 1);
    EXPECT_EQ(r.parsed.soap, 1);
    EXPECT_EQ(r.parsed.bodyLength, 123);
    EXPECT_EQ(r.session.owner, 4242);
    EXPECT_EQ(r.parsed.keepAlive, 1);
    EXPECT_EQ(r.parsed.unknownAgent, 1);
    EXPECT_EQ(r.parsed.browserKind, BrowserKind::InternetExplorer);
}

TEST_F(HeaderAnalysis, XmlIsLookedForInItsOwnCase) {
    EXPECT_EQ(Analysed("POST http://h/ HTTP/1.0\r\nContent-Type: text/XML\r\n\r\n").parsed.soap, 0);
    EXPECT_EQ(Analysed("POST http://h/ HTTP/1.0\r\n\r\n").parsed.bodyLength, -1);
}

TEST_F(HeaderAnalysis, FieldNamesAreReadWhole) {
    ClientRequest r = Analysed(
        "POST http://h/ HTTP/1.1\r\nContent-Lengthx: 5\r\nContent-Length-Range: 6\r\nAppPIDx: 7\r\n"
        "Proxy-Connectionx: keep-alive\r\nContent-Typex: text/xml\r\n\r\n");
    EXPECT_EQ(r.parsed.bodyLength, -1);
    EXPECT_EQ(r.session.owner, 0);
    EXPECT_EQ(r.parsed.keepAlive, 0);
    EXPECT_EQ(r.parsed.soap, 0);
}

TEST_F(HeaderAnalysis, RequestLineWithoutHostFails) {
    ClientRequest request;
    EXPECT_EQ(Get_Http_Header_Info("GET / HTTP/1.1\r\n\r\n", &request, Browser()), -1);
    EXPECT_EQ(Get_Http_Header_Info("GET http://h/ HTTP/1.1\r\n\r\n", nullptr, Browser()), -1);
}

struct SlotCase {
    const char *cookie;
    int32_t numSlots;
    int32_t slot;
};

std::ostream &operator<<(std::ostream &out, const SlotCase &c) {
    return out << c.cookie << " of " << c.numSlots;
}

class SessionSlotCookie : public testing::TestWithParam<SlotCase> {};

TEST_P(SessionSlotCookie, NamesASlotInRange) {
    RoutingSettings settings = Browser();
    settings.numSlots = GetParam().numSlots;
    ClientRequest r = Analysed(
        std::string("GET http://server:1443/ HTTP/1.1\r\nCookie: ") + GetParam().cookie + "\r\n\r\n", settings);
    EXPECT_EQ(r.session.slot, GetParam().slot);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionSlotCookie,
    testing::Values(SlotCase{"KORVANPROXYSESSIONID=18395", 10, 0},
                    SlotCase{"a=b; korvanproxysessionid=18400; c=d", 10, 5},
                    SlotCase{"KORVANPROXYSESSIONID=18394", 10, -1}, SlotCase{"KORVANPROXYSESSIONID=18405", 10, -1},
                    SlotCase{"KORVANPROXYSESSIONID=18523", 129, 128}, SlotCase{"KORVANPROXYSESSIONID=18523", 128, -1},
                    SlotCase{"KORVANPROXYSESSIONID=18524", 200, -1},
                    SlotCase{"KORVANPROXYSESSIONID=-99999999999999999999", 10, -1},
                    SlotCase{"KORVANPROXYSESSIONID", 10, -1},
                    // another cookie whose name begins with the agent's
                    SlotCase{"KORVANPROXYSESSIONIDX=18396", 10, -1}, SlotCase{"KORVANPROXYSESSIONID_2=18396", 10, -1},
                    SlotCase{"KORVANPROXYSESSIONID=18397; KORVANPROXYSESSIONIDX=18396", 10, 2}));

TEST_F(HeaderAnalysis, AgentCookiesAreReadOnlyOnSecureOrRegisteredHosts) {
    const char *cookie = "Cookie: KORVANPROXYSESSIONID=18396; KORVANCRITICAL_COUNT=77\r\n\r\n";
    ClientRequest plain = Analysed(std::string("GET http://plainhost/ HTTP/1.1\r\n") + cookie);
    EXPECT_EQ(plain.session.slot, -1);
    EXPECT_EQ(plain.session.criticalCount, 0);

    hostslots_insert("registered.example", "7000");
    ClientRequest registered = Analysed(std::string("GET http://registered.example:80/ HTTP/1.1\r\n") + cookie);
    registered.route.connectHost = "registered.example";
    ASSERT_EQ(Get_Http_Header_Info(registered.parsed.browserHeader, &registered, Browser()), 1);
    EXPECT_EQ(registered.session.slot, 1);
    EXPECT_EQ(registered.session.criticalCount, 77);
}

TEST_F(HeaderAnalysis, MoreThanSixtyFourCookieItemsAreIgnoredBeyondThem) {
    std::string items;
    for (int i = 0; i < 64; ++i) items += "x" + std::to_string(i) + "=1; ";
    ClientRequest r =
        Analysed("GET http://server:1443/ HTTP/1.1\r\nCookie: " + items + "KORVANPROXYSESSIONID=18396\r\n\r\n");
    EXPECT_EQ(r.session.slot, -1);
}

TEST_F(HeaderAnalysis, CriticalCountInBothModes) {
    const std::string id = "KORVANCRITICAL_ID: " + CriticalIdHeader("31") + "\r\n";
    const std::string countCookie = "Cookie: KORVANCRITICAL_COUNT=5\r\n";
    const std::string line = "POST http://server:1443/ws HTTP/1.1\r\n";
    EXPECT_EQ(Analysed(line + "\r\n", WebService()).session.criticalCount, -1);
    EXPECT_EQ(Analysed(line + countCookie + "\r\n", WebService()).session.criticalCount, -1);
    EXPECT_EQ(Analysed(line + id + "\r\n", WebService()).session.criticalCount, 31);
    EXPECT_EQ(Analysed(line + countCookie + id + "\r\n", WebService()).session.criticalCount, 31);
    EXPECT_EQ(Analysed(line + "\r\n").session.criticalCount, 0);
    // in browser mode the later of the two wins
    EXPECT_EQ(Analysed(line + id + countCookie + "\r\n").session.criticalCount, 5);
    EXPECT_EQ(Analysed(line + countCookie + id + "\r\n").session.criticalCount, 31);
    // another cookie whose name begins with the count's is no count
    EXPECT_EQ(Analysed(line + "Cookie: KORVANCRITICAL_COUNTX=5\r\n\r\n").session.criticalCount, 0);
    EXPECT_EQ(
        Analysed(line + "Cookie: KORVANCRITICAL_COUNT=4; KORVANCRITICAL_COUNT_OLD=5\r\n\r\n").session.criticalCount, 4);
    EXPECT_EQ(Analysed(line + "KORVANCRITICAL_ID: 0123456789\r\n\r\n", WebService()).session.criticalCount, -1);
    EXPECT_EQ(Analysed(line + "korvancritical_id: " + CriticalIdHeader("31") + "\r\n\r\n", WebService())
                  .session.criticalCount,
              31);
}

TEST_F(HeaderAnalysis, DialupConnectionNamesItsEntry) {
    SavedBrowserSettings saved;
    saved.DialupEntries = {{"office", {}, 0, ""}, {"home", {}, 1, "http=p:1"}};
    RoutingSettings settings = Browser();
    settings.saved = &saved;
    settings.connection = ConnectionState{false, "home"};
    ClientRequest r = Analysed("GET http://h/ HTTP/1.0\r\n\r\n", settings);
    EXPECT_EQ(r.parsed.lan, 0);
    EXPECT_EQ(r.parsed.dialupEntry, 1);
    settings.connection = ConnectionState{false, "elsewhere"};
    r = Analysed("GET http://h/ HTTP/1.0\r\n\r\n", settings);
    EXPECT_EQ(r.parsed.lan, 0);
    EXPECT_EQ(r.parsed.dialupEntry, 0);
    settings.connection = ConnectionState{true, ""};
    EXPECT_EQ(Analysed("GET http://h/ HTTP/1.0\r\n\r\n", settings).parsed.lan, 1);
}

class HeaderRewrite : public testing::Test {
protected:
    void SetUp() override {
        initSlots();
        std::string_view tokens[] = {"s=9", "expires=Fri, 01-Jan-2100 00:00:00 GMT", "path=/a", "secure"};
        cookie_insert(tokens, "server", 0, 0);
    }
    void TearDown() override {
        ReleaseCookieValues();
        enc_deny_free();
    }

    ClientRequest Convert(const std::string &header, std::string_view proxyHost = "", std::string_view proxyPort = "") {
        ClientRequest request = Analysed(header);
        if (!proxyHost.empty()) request.route.outerProxy = 1;
        EXPECT_EQ(Convert_Http_Header(&request, proxyHost, proxyPort), 0);
        return request;
    }
};

constexpr const char *kSecureRequest = "GET http://server:1443/a/b.jsp HTTP/1.1\r\n";

TEST_F(HeaderRewrite, SecureRequestGetsTheHeldCookiesFirst) {
    ClientRequest r = Convert(std::string(kSecureRequest) + "Proxy-Connection: keep-alive\r\nCookie: x=1\r\n\r\n");
    EXPECT_EQ(r.convertedHeader, "GET /a/b.jsp HTTP/1.1\r\nConnection: keep-alive\r\nCookie: s=9; x=1\r\n\r\n");
    EXPECT_EQ(r.route.connectHost, "server");
    EXPECT_EQ(r.route.connectPort, "1443");
    EXPECT_EQ(r.route.originHost, "server");
    EXPECT_EQ(r.route.persistent, 1);
    EXPECT_EQ(r.route.secure, 1);
}

TEST_F(HeaderRewrite, HeldCookiesAreInsertedBeforeTheEmptyLine) {
    ClientRequest r = Convert(std::string(kSecureRequest) + "Proxy-Connection: keep-alive\r\nHost: server\r\n\r\n");
    EXPECT_EQ(r.convertedHeader,
              "GET /a/b.jsp HTTP/1.1\r\nConnection: keep-alive\r\nHost: server\r\nCookie: s=9\r\n\r\n");
}

TEST_F(HeaderRewrite, OuterProxyKeepsProxyConnectionAndIsTheNextHop) {
    ClientRequest r =
        Convert(std::string(kSecureRequest) + "Proxy-Connection: keep-alive\r\nCall-Back: x\r\n\r\n", "outer", "3128");
    EXPECT_EQ(r.convertedHeader, "GET /a/b.jsp HTTP/1.1\r\nProxy-Connection: keep-alive\r\nCookie: s=9\r\n\r\n");
    EXPECT_EQ(r.route.connectHost, "outer");
    EXPECT_EQ(r.route.connectPort, "3128");
    EXPECT_EQ(r.route.originHost, "server");
    EXPECT_EQ(r.route.originPort, "1443");
}

TEST_F(HeaderRewrite, PlainRequestKeepsItsCookieLineAndGetsNoHeldOnes) {
    std::string_view tokens[] = {"s=9", "expires=Fri, 01-Jan-2100 00:00:00 GMT"};
    cookie_insert(tokens, "plain", 0, 0);
    ClientRequest r = Convert("GET http://plain/a/b HTTP/1.0\r\nCookie: x=1\r\nCall-Back: yes\r\n\r\n");
    EXPECT_EQ(r.convertedHeader, "GET /a/b HTTP/1.0\r\nCookie: x=1\r\n\r\n");
    EXPECT_EQ(r.route.persistent, 0);
    EXPECT_EQ(r.route.connectPort, "80");
}

TEST_F(HeaderRewrite, ProxyCredentialsGoOnlyToAnOuterProxyThatReadsTheRequest) {
    const std::string credentials = "Proxy-Authorization: Basic Zm9v\r\n";
    const struct {
        const char *name;
        std::string requestLine;
        const char *proxyHost;
        bool kept;
    } cases[] = {
        {"plain, direct", "GET http://plain/a HTTP/1.0\r\n", "", false},
        {"plain, through an outer proxy", "GET http://plain/a HTTP/1.0\r\n", "outer", true},
        {"secure, direct", kSecureRequest, "", false},
        {"secure, through a tunnel", kSecureRequest, "outer", false},
    };
    for (const auto &c : cases) {
        ClientRequest r = Convert(c.requestLine + "Proxy-authorization: Basic Zm9v\r\nHost: h\r\n\r\n", c.proxyHost,
                                  *c.proxyHost ? "3128" : "");
        EXPECT_EQ(r.convertedHeader.find("Proxy-authorization:") != std::string::npos, c.kept) << c.name;
        EXPECT_NE(r.convertedHeader.find("Host: h\r\n"), std::string::npos) << c.name;
    }
    EncDenyReplace(EncDenyListFrom({{"server", "plainweb", "8080", "jsp", ""}}));
    ClientRequest bypassed = Convert(std::string(kSecureRequest) + credentials + "\r\n");
    EXPECT_EQ(bypassed.route.bypass, 1);
    EXPECT_EQ(bypassed.convertedHeader, std::string(kSecureRequest) + "\r\n");
}

// A field whose name only begins with one the rewrite changes is another field: it goes
// on as it came, and the held cookies still go in a Cookie line of their own.
TEST_F(HeaderRewrite, FieldsNamedLikeTheRewrittenOnesGoOnAsTheyCame) {
    for (const char *line :
         {"Proxy-Connection-Extra: X-Victim\r\n", "Proxy-Connectionx: close\r\n", "Call-Back-Foo: 1\r\n",
          "Call-Backs: 2\r\n", "Proxy-Authorization-Info: y\r\n", "Cookie2: $Version=1\r\n", "Cookies: a=1\r\n"}) {
        ClientRequest r = Convert(std::string(kSecureRequest) + line + "\r\n");
        EXPECT_EQ(r.convertedHeader, std::string("GET /a/b.jsp HTTP/1.1\r\n") + line + "Cookie: s=9\r\n\r\n") << line;
    }
}

TEST_F(HeaderRewrite, CookiesOfAnotherPathStayHome) {
    ClientRequest r = Convert("GET http://server:1443/b/c HTTP/1.1\r\nCookie: x=1\r\n\r\n");
    EXPECT_EQ(r.convertedHeader, "GET /b/c HTTP/1.1\r\nCookie: x=1\r\n\r\n");
}

TEST_F(HeaderRewrite, JunkBeforeAPostIsCut) {
    ClientRequest r = Convert("xyPOST http://h/x HTTP/1.0\r\n\r\n");
    EXPECT_EQ(r.parsed.browserHeader, "POST http://h/x HTTP/1.0\r\n\r\n");
    EXPECT_EQ(r.convertedHeader, "POST /x HTTP/1.0\r\n\r\n");
    for (const char *intact :
         {"PUT http://h/x HTTP/1.0\r\nX: POST here\r\n\r\n", "GET http://h/x HTTP/1.0\r\nX: POST here\r\n\r\n",
          "HEAD http://h/x HTTP/1.0\r\nX: POST here\r\n\r\n", "OPTIONS http://h/x HTTP/1.0\r\nX: POST here\r\n\r\n"}) {
        EXPECT_EQ(Convert(intact).parsed.browserHeader, intact);
    }
}

TEST_F(HeaderRewrite, BypassMatchKeepsTheHeaderAndDropsTheSecureFlag) {
    EncDenyReplace(EncDenyListFrom({{"server", "plainweb", "8080", "jsp", ""}}));
    const std::string header = std::string(kSecureRequest) + "Cookie: x=1\r\n\r\n\r\n";
    ClientRequest r = Convert(header);
    EXPECT_EQ(r.route.bypass, 1);
    EXPECT_EQ(r.route.secure, 0);
    EXPECT_EQ(r.convertedHeader, std::string(kSecureRequest) + "Cookie: x=1\r\n\r\n");
    EXPECT_EQ(r.route.connectHost, "server");
    EXPECT_EQ(r.route.connectPort, "1443");
}

TEST_F(HeaderRewrite, RegisteredPairBecomesSecureAfterConversion) {
    hostslots_insert("regsite", "8000");
    ClientRequest r = Convert("GET http://regsite:8000/a/x HTTP/1.1\r\nCookie: x=1\r\n\r\n");
    EXPECT_EQ(r.route.secure, 1);
    // converted as the plain request it was until then
    EXPECT_EQ(r.convertedHeader, "GET /a/x HTTP/1.1\r\nCookie: x=1\r\n\r\n");
    EXPECT_EQ(Convert("GET http://regsite:8001/a/x HTTP/1.1\r\n\r\n").route.secure, 0);
}

// Through an outer proxy: the request line's form, the host the kept cookies are asked
// for and the pair the registrations compare.
TEST_F(HeaderRewrite, OuterProxyTakesTheAbsoluteFormAndCookiesStayPerServer) {
    hostslots_insert("regfar", "8000");
    // A cookie kept for the proxy's own name never goes to the servers behind it.
    std::string_view proxyCookie[] = {"p=proxy", "expires=Fri, 01-Jan-2100 00:00:00 GMT", "secure"};
    cookie_insert(proxyCookie, "outer", 0, 0);
    struct Row {
        const char *name;
        std::string header;
        const char *requestLine;
        int secure;
        const char *originHost;
    };
    const Row rows[] = {
        {"plain request keeps the absolute form", "GET http://far/x?y=1 HTTP/1.1\r\n\r\n",
         "GET http://far/x?y=1 HTTP/1.1\r\n", 0, "far"},
        {"secure request takes the origin form and the server's cookies", std::string(kSecureRequest) + "\r\n",
         "GET /a/b.jsp HTTP/1.1\r\nCookie: s=9\r\n", 1, "server"},
        {"registered pair becomes secure by the server's pair", "GET http://regfar:8000/x HTTP/1.1\r\n\r\n",
         "GET http://regfar:8000/x HTTP/1.1\r\n", 1, "regfar"},
    };
    for (const Row &row : rows) {
        ClientRequest r = Convert(row.header, "outer", "3128");
        EXPECT_TRUE(r.convertedHeader.starts_with(row.requestLine)) << row.name << ": " << r.convertedHeader;
        EXPECT_EQ(r.convertedHeader.find("p=proxy"), std::string::npos) << row.name;
        EXPECT_EQ(r.route.secure, row.secure) << row.name;
        EXPECT_EQ(r.route.connectHost, "outer") << row.name;
        EXPECT_EQ(r.route.connectPort, "3128") << row.name;
        EXPECT_EQ(r.route.originHost, row.originHost) << row.name;
    }
}

TEST_F(HeaderRewrite, MissingRequestLineGivesAnEmptyHeader) {
    ClientRequest request;
    request.parsed.browserHeader = "no line end";
    request.route.connectHost = "old";
    EXPECT_EQ(Convert_Http_Header(&request, "", ""), 0);
    EXPECT_EQ(request.convertedHeader, "");
    EXPECT_EQ(request.route.connectHost, "");
}

TEST_F(HeaderRewrite, LongProxyConnectionValueIsKeptWhole) {
    std::string value(300, 'v');
    ClientRequest r = Convert("GET http://h/ HTTP/1.0\r\nProxy-Connection: " + value + "\r\n\r\n");
    EXPECT_EQ(r.convertedHeader, "GET / HTTP/1.0\r\nConnection: " + value + "\r\n\r\n");
}

}  // namespace
