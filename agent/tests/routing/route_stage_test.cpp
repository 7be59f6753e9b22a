#include "route_stage.h"

#include <gtest/gtest.h>

#include "client_request.h"
#include "connection_value.h"
#include "cookie_store.h"
#include "enc_deny.h"
#include "host_slots.h"
#include "http_text.h"

namespace {

SavedBrowserSettings OuterProxies() {
    SavedBrowserSettings saved;
    saved.AgentProxyString = "http=127.0.0.1:8888";
    saved.SavedProxyEnable = 1;
    saved.SavedProxyServer = "http=plainproxy:3128";
    return saved;
}

std::string AnswerPac(std::string_view, std::string_view host) {
    return host == "direct.example" ? "DIRECT" : host == "broken.example" ? "SOCKS s:1" : "PROXY pac:8080; DIRECT";
}

class RouteStage : public testing::Test {
protected:
    void SetUp() override {
        settings.runMode = 1;
        settings.sslPort = "1443";
        settings.numSlots = 10;
        settings.saved = &saved;
        settings.autoConfigLookup = AnswerPac;
        initSlots();
    }
    void TearDown() override { enc_deny_free(); }

    // The request loop's steps before routing, then the routing stage.
    bool Route(ClientRequest *request, const std::string &header) {
        ResetClientRequest(request);
        request->parsed.browserHeader = header;
        std::string_view line;
        ReadLine(header, &line);
        Get_Request_Host(request, line);
        return DecideRoute(request, settings);
    }

    SavedBrowserSettings saved = OuterProxies();
    RoutingSettings settings;
};

TEST_F(RouteStage, PlainRequestUsesTheSavedProxy) {
    ClientRequest r;
    ASSERT_TRUE(Route(&r, "GET http://site/a HTTP/1.0\r\nProxy-Connection: keep-alive\r\n\r\n"));
    EXPECT_EQ(r.route.outerProxy, 1);
    EXPECT_EQ(r.route.connectHost, "plainproxy");
    EXPECT_EQ(r.route.connectPort, "3128");
    EXPECT_EQ(r.route.keepAlive, 1);
    EXPECT_EQ(r.convertedHeader, "GET http://site/a HTTP/1.0\r\nProxy-Connection: keep-alive\r\n\r\n");
}

TEST_F(RouteStage, SecureRequestWithoutSecureProxyGoesDirect) {
    ClientRequest r;
    ASSERT_TRUE(Route(&r, "GET http://site:1443/a HTTP/1.0\r\nProxy-Connection: keep-alive\r\n\r\n"));
    EXPECT_EQ(r.route.secure, 1);
    EXPECT_EQ(r.route.outerProxy, 0);
    EXPECT_EQ(r.route.keepAlive, 0);
    EXPECT_EQ(r.route.connectHost, "site");
    EXPECT_EQ(r.route.connectPort, "1443");
}

TEST_F(RouteStage, SecureRequestUsesTheSecureProxy) {
    saved.OuterHttpsProxyHost = "sslproxy";
    saved.OuterHttpsProxyPort = 8443;
    ClientRequest r;
    ASSERT_TRUE(Route(&r, "GET http://site:1443/a HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(r.route.outerProxy, 1);
    EXPECT_EQ(r.route.connectHost, "sslproxy");
    EXPECT_EQ(r.route.connectPort, "8443");
    EXPECT_EQ(r.route.originHost, "site");
    EXPECT_EQ(r.route.originPort, "1443");
}

TEST_F(RouteStage, AutoConfigAnswerDecides) {
    saved.AutoConfigInUse = 1;
    ClientRequest r;
    ASSERT_TRUE(Route(&r, "GET http://pac.example/a HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(r.route.connectHost, "pac");
    EXPECT_EQ(r.route.connectPort, "8080");
    EXPECT_TRUE(r.parsed.requestUrl.empty());
    ASSERT_TRUE(Route(&r, "GET http://direct.example/a HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(r.route.connectHost, "plainproxy");
    EXPECT_FALSE(Route(&r, "GET http://broken.example/a HTTP/1.0\r\n\r\n"));
    settings.autoConfigLookup = nullptr;
    EXPECT_FALSE(Route(&r, "GET http://pac.example/a HTTP/1.0\r\n\r\n"));
}

TEST_F(RouteStage, WebServiceModeAlwaysGoesDirect) {
    settings.runMode = 2;
    saved.OuterHttpsProxyHost = "sslproxy";
    saved.AutoConfigInUse = 1;
    ClientRequest r;
    ASSERT_TRUE(Route(&r, "POST http://site/ws HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(r.route.outerProxy, 0);
    EXPECT_EQ(r.route.connectHost, "site");
    ASSERT_TRUE(Route(&r, "POST http://site:1443/ws HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(r.route.outerProxy, 0);
    EXPECT_EQ(r.route.connectHost, "site");
}

TEST_F(RouteStage, BypassSendsAMarkedRequestInThePlainToTheWebHost) {
    EncDenyReplace({enc_deny_new_entry({"site", "plainweb", "8080", "jpg", "/img"})});
    ClientRequest r;
    const std::string header = "GET http://site:1443/a/b.jpg HTTP/1.0\r\nCookie: x=1\r\n\r\n";
    ASSERT_TRUE(Route(&r, header));
    EXPECT_EQ(r.route.secure, 0);
    EXPECT_EQ(r.route.bypass, 1);
    EXPECT_EQ(r.route.connectHost, "plainweb");
    EXPECT_EQ(r.route.connectPort, "8080");
    EXPECT_EQ(r.convertedHeader, header);
    // the same site's other requests stay secure
    ASSERT_TRUE(Route(&r, "GET http://site:1443/a/b.html HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(r.route.secure, 1);
    EXPECT_EQ(r.route.connectHost, "site");
}

TEST_F(RouteStage, BypassOutranksARegistration) {
    hostslots_insert("regbypass", "7000");
    EncDenyReplace({enc_deny_new_entry({"regbypass", "plainweb", "81", "", "/img"})});
    ClientRequest r;
    ASSERT_TRUE(Route(&r, "GET http://regbypass:7000/img/x.png HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(r.route.secure, 0);
    EXPECT_EQ(r.route.connectHost, "plainweb");
    EXPECT_EQ(r.route.connectPort, "81");
    ASSERT_TRUE(Route(&r, "GET http://regbypass:7000/doc/x.png HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(r.route.secure, 1);
    EXPECT_EQ(r.route.connectHost, "plainproxy");
    EXPECT_EQ(r.route.originHost, "regbypass");
    EXPECT_EQ(r.route.originPort, "7000");
    settings.saved = nullptr;
    ASSERT_TRUE(Route(&r, "GET http://regbypass:7000/doc/x.png HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(r.route.secure, 1);
    EXPECT_EQ(r.route.connectHost, "regbypass");
}

TEST_F(RouteStage, RequestLineWithoutHostEndsTheConnection) {
    ClientRequest r;
    EXPECT_FALSE(Route(&r, "GET / HTTP/1.0\r\n\r\n"));
}

}  // namespace

TEST_F(RouteStage, DialupConnectionUsesItsEntrysSavedProxy) {
    // The entry's value as the browser settings saved it at start.
    const std::vector<std::string> phonebook{"Office", "Home"};
    AddDialupEntries(&saved.DialupEntries, phonebook);
    ParseConnectionValue(ConnectionValue(kConnectDirect | kConnectProxy, "http=dialproxy:8080;https=s:443"),
                         &saved.DialupEntries[0]);
    settings.connection = ConnectionState{false, "Office"};
    ClientRequest r;
    ASSERT_TRUE(Route(&r, "GET http://site/a HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(r.route.outerProxy, 1);
    EXPECT_EQ(r.route.connectHost, "dialproxy");
    EXPECT_EQ(r.route.connectPort, "8080");

    // An entry saved without a proxy of its own goes direct, LAN settings or not.
    settings.connection = ConnectionState{false, "Home"};
    ASSERT_TRUE(Route(&r, "GET http://site/a HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(r.route.outerProxy, 0);
}

TEST_F(RouteStage, MozillaUsesItsOwnSavedProxy) {
    saved.Ns6ProxyType = 1;
    saved.Ns6ProxyHost = "mozproxy";
    saved.Ns6ProxyPort = "8081";
    ClientRequest r;
    ASSERT_TRUE(Route(&r, "GET http://site/a HTTP/1.0\r\nUser-Agent: Mozilla/5.0 (Windows)\r\n\r\n"));
    EXPECT_EQ(r.route.outerProxy, 1);
    EXPECT_EQ(r.route.connectHost, "mozproxy");
    EXPECT_EQ(r.route.connectPort, "8081");
}

TEST(RouteStageRefusal, UnusableAutoConfigAnswerIsMarkedForTheErrorAnswer) {
    SavedBrowserSettings saved = OuterProxies();
    saved.AutoConfigInUse = 1;
    RoutingSettings settings;
    settings.runMode = 1;
    settings.sslPort = "1443";
    settings.numSlots = 10;
    settings.saved = &saved;
    settings.autoConfigLookup = AnswerPac;
    initSlots();
    for (const char *host : {"broken.example", "direct.example"}) {
        ClientRequest r;
        r.parsed.browserHeader = std::string("GET http://") + host + "/a HTTP/1.0\r\n\r\n";
        std::string_view line;
        ReadLine(r.parsed.browserHeader, &line);
        Get_Request_Host(&r, line);
        const bool routed = DecideRoute(&r, settings);
        EXPECT_EQ(r.route.autoConfigUnusable, !routed) << host;
    }
    enc_deny_free();
}
