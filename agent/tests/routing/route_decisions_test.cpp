#include "route_decisions.h"

#include <ostream>

#include <gtest/gtest.h>

#include "client_request.h"
#include "enc_deny.h"

namespace {

struct MarkerCase {
    const char *line;
    const char *sslPort;
    int result;
    int secure;
};

std::ostream &operator<<(std::ostream &out, const MarkerCase &c) {
    return out << c.line;
}

class SecureMarker : public testing::TestWithParam<MarkerCase> {};

TEST_P(SecureMarker, MarksByThePortInTheHostPart) {
    ClientRequest request;
    request.route.secure = 7;
    EXPECT_EQ(MarkSecureRequest(GetParam().line, &request, GetParam().sslPort), GetParam().result);
    if (GetParam().result == 0) { EXPECT_EQ(request.route.secure, GetParam().secure); }
}

INSTANTIATE_TEST_SUITE_P(Cases, SecureMarker,
                         testing::Values(MarkerCase{"GET http://host:1443/a HTTP/1.1\r\n", "1443", 0, 1},
                                         MarkerCase{"GET http://host/a HTTP/1.1\r\n", "1443", 0, 0},
                                         MarkerCase{"GET http://host:8443/a HTTP/1.1\r\n", "1443", 0, 0},
                                         MarkerCase{"GET http://host:14430/a HTTP/1.1\r\n", "1443", 0, 1},
                                         MarkerCase{"GET http://server:1443/x/y.jsp HTTP/1.0\r\n", "1443", 0, 1},
                                         MarkerCase{"GET http://server:443abc/x HTTP/1.1\r\n", "443", 0, 1},
                                         MarkerCase{"GET http://m443.server/x HTTP/1.1\r\n", "443", 0, 0},
                                         // no "/" after the host: the rest of the URL is the host part
                                         MarkerCase{"GET http://host:1443 HTTP/1.1\r\n", "1443", 0, 1},
                                         // the path never counts
                                         MarkerCase{"GET http://host/a:1443 HTTP/1.1\r\n", "1443", 0, 0},
                                         // no port setting, no marker
                                         MarkerCase{"GET http://host:1443/a HTTP/1.1\r\n", "", 0, 0},
                                         MarkerCase{"GET\r\n", "1443", -1, 0},
                                         MarkerCase{"GET http:// HTTP/1.1\r\n", "1443", -1, 0},
                                         MarkerCase{"GET http:///a HTTP/1.1\r\n", "1443", -1, 0},
                                         MarkerCase{"", "1443", -1, 0}));

SavedBrowserSettings Saved() {
    SavedBrowserSettings saved;
    saved.AgentProxyString = "http=127.0.0.1:8888";
    saved.SavedProxyEnable = 1;
    saved.SavedProxyServer = "http=ieproxy:3128";
    saved.Ns4ProxyType = 1;
    saved.Ns4ProxyHost = "ns4proxy";
    saved.Ns4ProxyPort = "4444";
    saved.Ns6ProxyType = 1;
    saved.Ns6ProxyHost = "ns6proxy";
    saved.Ns6ProxyPort = "6666";
    saved.DialupEntries = {{"office", {}, 1, "http=dial0:80"},
                           {"home", {}, 1, "http=dial1:8080"},
                           {"agent", {}, 1, "http=127.0.0.1:8888"}};
    return saved;
}

struct OuterCase {
    const char *name;
    void (*adjust)(SavedBrowserSettings &, ClientRequest &);
    int used;
    const char *host;
    const char *port;
};

class OuterProxy : public testing::TestWithParam<OuterCase> {};

TEST_P(OuterProxy, ComesFromTheSettingsOfTheBrowserAndConnection) {
    SavedBrowserSettings saved = Saved();
    ClientRequest request;
    GetParam().adjust(saved, request);
    std::string host = "-", port = "-";
    ASSERT_EQ(Is_OutProxyUse(request, saved, &host, &port), GetParam().used);
    EXPECT_EQ(host, GetParam().host);
    EXPECT_EQ(port, GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OuterProxy,
    testing::Values(
        OuterCase{"InternetExplorer", [](SavedBrowserSettings &, ClientRequest &) {}, 1, "ieproxy", "3128"},
        OuterCase{"IeProxyOff", [](SavedBrowserSettings &s, ClientRequest &) { s.SavedProxyEnable = 0; }, 0, "-", "-"},
        OuterCase{"IeProxyIsTheAgent",
                  [](SavedBrowserSettings &s, ClientRequest &) { s.SavedProxyServer = s.AgentProxyString; }, 0, "-",
                  "-"},
        OuterCase{"IeWithoutHttpPrefix",
                  [](SavedBrowserSettings &s, ClientRequest &) { s.SavedProxyServer = "ieproxy:3128"; }, 0, "-", "-"},
        OuterCase{"IeWithoutPort",
                  [](SavedBrowserSettings &s, ClientRequest &) { s.SavedProxyServer = "http=ieproxy"; }, 0, "-", "-"},
        OuterCase{"IeNever", [](SavedBrowserSettings &s, ClientRequest &) { s.SavedProxyServer = "NEVER"; }, 0, "-",
                  "-"},
        OuterCase{"Netscape4",
                  [](SavedBrowserSettings &, ClientRequest &r) { r.parsed.browserKind = BrowserKind::Netscape4; }, 1,
                  "ns4proxy", "4444"},
        OuterCase{"Netscape4Direct",
                  [](SavedBrowserSettings &s, ClientRequest &r) {
                      r.parsed.browserKind = BrowserKind::Netscape4;
                      s.Ns4ProxyType = 0;
                  },
                  0, "-", "-"},
        OuterCase{"Netscape4IsTheAgent",
                  [](SavedBrowserSettings &s, ClientRequest &r) {
                      r.parsed.browserKind = BrowserKind::Netscape4;
                      s.Ns4ProxyHost = "127.0.0.1";
                      s.Ns4ProxyPort = "8888";
                  },
                  0, "-", "-"},
        OuterCase{"Mozilla",
                  [](SavedBrowserSettings &, ClientRequest &r) { r.parsed.browserKind = BrowserKind::Mozilla; }, 1,
                  "ns6proxy", "6666"},
        OuterCase{"DialupEntry",
                  [](SavedBrowserSettings &, ClientRequest &r) {
                      r.parsed.lan = 0;
                      r.parsed.dialupEntry = 1;
                  },
                  1, "dial1", "8080"},
        OuterCase{"DialupEntryIsTheAgent",
                  [](SavedBrowserSettings &, ClientRequest &r) {
                      r.parsed.lan = 0;
                      r.parsed.dialupEntry = 2;
                  },
                  0, "-", "-"},
        OuterCase{"DialupEntryOutOfRange",
                  [](SavedBrowserSettings &, ClientRequest &r) {
                      r.parsed.lan = 0;
                      r.parsed.dialupEntry = 9;
                  },
                  0, "-", "-"},
        OuterCase{"DialupEntryWithoutProxy",
                  [](SavedBrowserSettings &s, ClientRequest &r) {
                      r.parsed.lan = 0;
                      s.DialupEntries[0].hasHttpProxy = 0;
                  },
                  0, "-", "-"}),
    [](const testing::TestParamInfo<OuterCase> &info) { return info.param.name; });

struct AnswerCase {
    const char *answer;
    AutoConfigRoute result;
    const char *host;
    const char *port;
};

std::ostream &operator<<(std::ostream &out, const AnswerCase &c) {
    return out << c.answer;
}

class AutoConfigAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(AutoConfigAnswer, TakesTheTextAfterTheLastBlank) {
    std::string host = "-", port = "-";
    EXPECT_EQ(ParseAutoConfigAnswer(GetParam().answer, &host, &port), GetParam().result);
    EXPECT_EQ(host, GetParam().host);
    EXPECT_EQ(port, GetParam().port);
}

const std::string kLongSocks = "SOCKS " + std::string(140, 's') + ":1080; PROXY 127.0.0.1:18931";

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoConfigAnswer,
    testing::Values(AnswerCase{"PROXY proxyhost:8080", AutoConfigRoute::Proxy, "proxyhost", "8080"},
                    AnswerCase{"PROXY a:1; PROXY b:2", AutoConfigRoute::Proxy, "b", "2"},
                    AnswerCase{"SOCKS s:1080; PROXY p:3128", AutoConfigRoute::Proxy, "p", "3128"},
                    AnswerCase{kLongSocks.c_str(), AutoConfigRoute::Proxy, "127.0.0.1", "18931"},
                    AnswerCase{"PROXYproxyhost:8080", AutoConfigRoute::Proxy, "proxyhost", "8080"},
                    AnswerCase{"PROXY  p.example:3128", AutoConfigRoute::Proxy, "p.example", "3128"},
                    // a fallback to DIRECT at the end lets the request go direct
                    AnswerCase{"PROXY p.example:3128; DIRECT", AutoConfigRoute::Direct, "-", "-"},
                    AnswerCase{"DIRECT", AutoConfigRoute::Direct, "-", "-"},
                    AnswerCase{"direct", AutoConfigRoute::Direct, "-", "-"},
                    // shorter than 15 characters: no usable answer, the connection ends
                    AnswerCase{"PROXY x", AutoConfigRoute::Unusable, "-", "-"},
                    AnswerCase{"PROXY x:1", AutoConfigRoute::Unusable, "-", "-"},
                    AnswerCase{"PROXY pac:8080", AutoConfigRoute::Unusable, "-", "-"},
                    AnswerCase{" Direct ", AutoConfigRoute::Unusable, "-", "-"},
                    AnswerCase{"PROXY proxyhost.example", AutoConfigRoute::Unusable, "-", "-"},
                    AnswerCase{"PROXY a:1; PROXY b", AutoConfigRoute::Unusable, "-", "-"},
                    AnswerCase{"PROXY proxyhost:80 ", AutoConfigRoute::Unusable, "-", "-"},
                    AnswerCase{"", AutoConfigRoute::Unusable, "-", "-"}));

std::string g_lastLookupUrl, g_lastLookupHost;

std::string AnswerProxy(std::string_view url, std::string_view host) {
    g_lastLookupUrl = url;
    g_lastLookupHost = host;
    return "PROXY pac.example:8080";
}
std::string AnswerNothing(std::string_view, std::string_view) {
    return {};
}

TEST(ConsultAutoConfig, AsksForTheUrlAndHost) {
    ClientRequest request;
    request.parsed.requestUrl = "site/a/b";
    request.route.connectHost = "site";
    std::string host, port;
    EXPECT_EQ(ConsultAutoConfig(request, AnswerProxy, &host, &port), 0);
    EXPECT_EQ(g_lastLookupUrl, "site/a/b");
    EXPECT_EQ(g_lastLookupHost, "site");
    EXPECT_EQ(host, "pac.example");
    EXPECT_EQ(port, "8080");
}

TEST(ConsultAutoConfig, NoAnswerIsUnusable) {
    ClientRequest request;
    std::string host, port;
    EXPECT_EQ(ConsultAutoConfig(request, AnswerNothing, &host, &port), -1);
    EXPECT_EQ(ConsultAutoConfig(request, nullptr, &host, &port), -1);
}

class EncryptBypass : public testing::Test {
protected:
    void SetUp() override { EncDenyReplace(EncDenyListFrom({{"site", "plain", "8080", "jpg", ""}})); }
    void TearDown() override { enc_deny_free(); }
};

TEST_F(EncryptBypass, SendsAMatchedRequestInThePlainToTheWebHost) {
    ClientRequest request;
    request.route.secure = 1;
    request.route.bypass = 1;
    request.route.outerProxy = 1;
    request.route.connectHost = "SITE";
    request.route.connectPort = "1443";
    ApplyEncryptBypass(&request);
    EXPECT_EQ(request.route.secure, 0);
    EXPECT_EQ(request.route.connectHost, "plain");
    EXPECT_EQ(request.route.connectPort, "8080");
    EXPECT_EQ(request.route.outerProxy, 1);
}

TEST_F(EncryptBypass, LeavesAnUnmatchedRequestOfTheSameSiteAlone) {
    ClientRequest request;
    request.route.secure = 1;
    request.route.connectHost = "site";
    request.route.connectPort = "1443";
    ApplyEncryptBypass(&request);
    EXPECT_EQ(request.route.secure, 1);
    EXPECT_EQ(request.route.connectHost, "site");
    EXPECT_EQ(request.route.connectPort, "1443");
}

}  // namespace
