#include "ie_proxy_rules.h"

#include <ostream>

#include <gtest/gtest.h>

#include "agent_settings.h"

namespace {

using Text = std::optional<std::string>;

// Internet Explorer's ProxyEnable and ProxyServer before start, what the agent writes,
// what it saves, and what it writes back at exit over the value it wrote.
struct ProxyCase {
    const char *name;
    uint32_t enable;
    Text server;
    Text written;  // ProxyServer while the agent runs (unset: unchanged)
    const char *savedServer;
    int32_t savedEnable;
    const char *outerHost;
    int32_t outerPort;
    uint32_t restoredEnable;
    Text restored;  // ProxyServer written at exit (unset: left as it is)
};

std::ostream &operator<<(std::ostream &out, const ProxyCase &c) {
    return out << c.name;
}

class IeProxyRoundTrip : public testing::TestWithParam<ProxyCase> {};

TEST_P(IeProxyRoundTrip, PointsAtTheAgentAndGivesTheListBack) {
    const ProxyCase &c = GetParam();
    SavedBrowserSettings saved = Fresh();
    IeProxyWrites writes;
    ASSERT_EQ(PlanIeProxyTakeOver({std::nullopt, c.enable, c.server, std::nullopt}, false, &saved, &writes),
              IeTakeOver::Planned);
    EXPECT_EQ(writes.ProxyEnable, 1u);
    EXPECT_EQ(writes.proxyEnableRequired, c.enable == 0);
    EXPECT_EQ(writes.ProxyServer, c.written);
    EXPECT_FALSE(writes.AutoConfigURL);
    EXPECT_EQ(saved.SavedProxyServer, c.savedServer);
    EXPECT_EQ(saved.SavedProxyEnable, c.savedEnable);
    EXPECT_EQ(saved.OuterHttpsProxyHost, c.outerHost);
    EXPECT_EQ(saved.OuterHttpsProxyPort, c.outerPort);

    const Text running = writes.ProxyServer ? writes.ProxyServer : c.server;
    const IeProxyWrites back = PlanIeProxyRestore(saved, running);
    EXPECT_EQ(back.ProxyEnable, c.restoredEnable);
    EXPECT_EQ(back.ProxyServer, c.restored);
    // A ProxyServer value that did not exist at start does not exist after.
    EXPECT_EQ(back.deleteProxyServer, !c.server.has_value());
    EXPECT_FALSE(back.AutoConfigURL);
    EXPECT_FALSE(back.ProxyOverride);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IeProxyRoundTrip,
    testing::Values(
        // No proxy and no ProxyServer: the agent's entry, then no value again.
        ProxyCase{"OffWithoutServer", 0, std::nullopt, kAgent, "", 0, "", 0, 0, std::nullopt},
        ProxyCase{"OffWithEmptyServer", 0, "", kAgent, "", 0, "", 0, 0, ""},
        // A list kept while the proxy is off comes back whole.
        ProxyCase{"OffWithList", 0, "http=a:80;ftp=f:21", kAgent, "http=a:80;ftp=f:21", 0, "", 0, 0,
                  "http=a:80;ftp=f:21"},
        ProxyCase{"HttpHttpsFtp", 1, "http=A:80;https=B:443;ftp=F:21", "http=127.0.0.1:8888;https=B:443;ftp=F:21",
                  "http=A:80", 1, "B", 443, 1, "http=A:80;https=B:443;ftp=F:21"},
        ProxyCase{"BareProxy", 1, "A:8080", "ftp=A:8080;gopher=A:8080;http=127.0.0.1:8888;https=A:8080", "http=A:8080",
                  1, "", 0, 1, "A:8080"},
        ProxyCase{"OnlyHttp", 1, "http=A:80", kAgent, "http=A:80", 1, "", 0, 1, "http=A:80"},
        // A single entry of another protocol is left alone, and so is its ProxyEnable.
        ProxyCase{"OnlyFtp", 1, "ftp=F:21", "ftp=F:21", "NEVER", 1, "", 0, 1, std::nullopt},
        ProxyCase{"OnlySocks", 1, "socks=S:1080", "socks=S:1080", "NEVER", 1, "", 0, 1, std::nullopt},
        ProxyCase{"OnlyHttps", 1, "https=B:443", "https=B:443", "NEVER", 1, "B", 443, 1, std::nullopt},
        // The http entry's place is kept; an https entry in front is the outer proxy too.
        ProxyCase{"HttpsFirst", 1, "https=B:443;http=A:80", "https=B:443;http=127.0.0.1:8888", "http=A:80", 1, "B", 443,
                  1, "https=B:443;http=A:80"},
        ProxyCase{"NoHttpEntry", 1, "https=B:443;ftp=F:21", "http=127.0.0.1:8888;https=B:443;ftp=F:21", "NEVER", 1, "B",
                  443, 1, "https=B:443;ftp=F:21"},
        ProxyCase{"SixEntries", 1, "ftp=F:21;gopher=G:70;http=A:80;https=B:443;socks=S:1080;x=X:1",
                  "ftp=F:21;gopher=G:70;http=127.0.0.1:8888;https=B:443;socks=S:1080;x=X:1", "http=A:80", 1, "B", 443,
                  1, "ftp=F:21;gopher=G:70;http=A:80;https=B:443;socks=S:1080;x=X:1"},
        ProxyCase{"BareEntryAmongOthers", 1, "A:1;https=B:2", "http=127.0.0.1:8888;A:1;https=B:2", "NEVER", 1, "B", 2,
                  1, "A:1;https=B:2"},
        ProxyCase{"BareHostNamedHttp", 1, "httpgw:1;https=B:2", "http=127.0.0.1:8888;httpgw:1;https=B:2", "NEVER", 1,
                  "B", 2, 1, "httpgw:1;https=B:2"},
        ProxyCase{"EnabledEmptyServer", 1, "", kAgent, "", 1, "", 0, 1, ""},
        // ProxyEnable on without ProxyServer: the agent's entry, then the proxy off and no value.
        ProxyCase{"EnabledWithoutServer", 1, std::nullopt, kAgent, "NEVER", 0, "", 0, 0, std::nullopt},
        // The agent itself, left by an earlier run that did not restore: turned off.
        ProxyCase{"AgentLeftByEarlierRun", 1, kAgent, kAgent, kAgent, 1, "", 0, 0, kAgent},
        ProxyCase{"HttpsWithoutPort", 1, "http=A:80;https=B", "http=127.0.0.1:8888;https=B", "http=A:80", 1, "", 0, 1,
                  "http=A:80;https=B"}),
    [](const testing::TestParamInfo<ProxyCase> &info) { return std::string(info.param.name); });

TEST(IeProxyTakeOver, ProxyOverrideIsRemovedWhileAProxyIsOnAndAlwaysComesBack) {
    SavedBrowserSettings saved = Fresh();
    IeProxyWrites writes;
    PlanIeProxyTakeOver({std::nullopt, 1, "http=A:80", "*.example;<local>"}, false, &saved, &writes);
    EXPECT_TRUE(writes.deleteProxyOverride);
    EXPECT_EQ(saved.HadProxyOverride, 1);
    EXPECT_EQ(saved.SavedProxyOverride, "*.example;<local>");
    EXPECT_EQ(PlanIeProxyRestore(saved, kAgent).ProxyOverride, "*.example;<local>");

    // The outer-proxy dialog may turn the saved proxy off; the list still comes back.
    saved.SavedProxyEnable = 0;
    const IeProxyWrites back = PlanIeProxyRestore(saved, kAgent);
    EXPECT_EQ(back.ProxyOverride, "*.example;<local>");
    EXPECT_EQ(back.ProxyEnable, 0u);
}

TEST(IeProxyTakeOver, ProxyOverrideOfAnUnusedProxyStays) {
    SavedBrowserSettings saved = Fresh();
    IeProxyWrites writes;
    PlanIeProxyTakeOver({std::nullopt, 0, std::nullopt, "*.example"}, false, &saved, &writes);
    EXPECT_FALSE(writes.deleteProxyOverride);
    EXPECT_EQ(saved.HadProxyOverride, 0);
    EXPECT_FALSE(PlanIeProxyRestore(saved, kAgent).ProxyOverride);
}

TEST(IeProxyTakeOver, AFetchedAutoConfigScriptIsTakenOverAndGivenBack) {
    SavedBrowserSettings saved = Fresh();
    IeProxyWrites writes;
    PlanIeProxyTakeOver({"http://pac.example/p.pac", 0, std::nullopt, std::nullopt}, true, &saved, &writes);
    EXPECT_EQ(writes.AutoConfigURL, "");
    EXPECT_EQ(saved.AutoConfigInUse, 1);
    EXPECT_EQ(saved.SavedAutoConfigURL, "http://pac.example/p.pac");
    EXPECT_EQ(PlanIeProxyRestore(saved, kAgent).AutoConfigURL, "http://pac.example/p.pac");
}

TEST(IeProxyTakeOver, AnAutoConfigScriptThatCannotBeFetchedStaysWithInternetExplorer) {
    SavedBrowserSettings saved = Fresh();
    IeProxyWrites writes;
    PlanIeProxyTakeOver({"http://pac.example/p.pac", 0, std::nullopt, std::nullopt}, false, &saved, &writes);
    EXPECT_FALSE(writes.AutoConfigURL);
    EXPECT_EQ(saved.AutoConfigInUse, 0);
    // A Netscape profile may turn the auto-config on later; Internet Explorer's address,
    // never emptied, is not overwritten at exit.
    saved.AutoConfigInUse = 1;
    EXPECT_FALSE(PlanIeProxyRestore(saved, kAgent).AutoConfigURL);
}

TEST(IeProxyTakeOver, AnUnreadableProxyEnableChangesNothing) {
    SavedBrowserSettings saved = Fresh();
    IeProxyWrites writes;
    writes.ProxyServer = "left over";
    EXPECT_EQ(PlanIeProxyTakeOver({"http://pac.example/p.pac", std::nullopt, "http=A:80", "x"}, true, &saved, &writes),
              IeTakeOver::ProxyEnableUnreadable);
    EXPECT_FALSE(writes.AutoConfigURL || writes.ProxyEnable || writes.ProxyServer || writes.deleteProxyOverride);
    EXPECT_EQ(saved.SavedProxyEnable, 0);
    EXPECT_EQ(saved.AutoConfigInUse, 0);
    EXPECT_EQ(saved.SavedAutoConfigURL, "");
}

TEST(IeProxyRestore, AnUnreadableProxyServerIsLeftAsItIs) {
    SavedBrowserSettings saved = Fresh();
    saved.SavedProxyEnable = 1;
    saved.SavedProxyServer = "http=A:80";
    const IeProxyWrites back = PlanIeProxyRestore(saved, std::nullopt);
    EXPECT_EQ(back.ProxyEnable, 1u);
    EXPECT_FALSE(back.ProxyServer);
}

TEST(IeProxyRestore, AnOuterHttpsProxyKeepsTheProxyOnWhenTheHttpEntryWasTheAgent) {
    SavedBrowserSettings saved = Fresh();
    saved.SavedProxyEnable = 1;
    saved.SavedProxyServer = kAgent;
    saved.OuterHttpsProxyHost = "B";
    saved.OuterHttpsProxyPort = 443;
    const IeProxyWrites back = PlanIeProxyRestore(saved, "http=127.0.0.1:8888;https=B:443");
    EXPECT_EQ(back.ProxyEnable, 1u);
    EXPECT_EQ(back.ProxyServer, "http=127.0.0.1:8888;https=B:443");
}

TEST(IeProxyRestore, TheLastHttpEntryIsReplaced) {
    SavedBrowserSettings saved = Fresh();
    saved.SavedProxyEnable = 1;
    saved.SavedProxyServer = "http=proxy:80";
    EXPECT_EQ(PlanIeProxyRestore(saved, "ftp=f:21;http=127.0.0.1:8888;https=s:443").ProxyServer,
              "ftp=f:21;http=proxy:80;https=s:443");
    saved.SavedProxyServer = "NEVER";
    EXPECT_EQ(PlanIeProxyRestore(saved, "http=127.0.0.1:8888;ftp=f:21").ProxyServer, "ftp=f:21");
    // A list that lost the agent's entry while the agent ran: the proxy goes off.
    saved.SavedProxyServer = "http=proxy:80";
    const IeProxyWrites back = PlanIeProxyRestore(saved, "https=s:443");
    EXPECT_EQ(back.ProxyEnable, 0u);
    EXPECT_FALSE(back.ProxyServer);
}

}  // namespace
