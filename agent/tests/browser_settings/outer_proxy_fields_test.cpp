#include "outer_proxy_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr char kAgentIp[] = "127.0.0.1";
constexpr uint16_t kAgentPort = 8888;

TEST(SplitProxyEntry, SecondAndThirdPieces) {
    const struct {
        const char *entry, *host, *port;
    } cases[] = {
        {"http=proxy.example:3128", "proxy.example", "3128"},
        {"http= proxy.example : 8080", "proxy.example", "8080"},
        {"http=proxy.example", "proxy.example", ""},
        {"http=", "", ""},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        const ProxyAddress address = SplitProxyEntry(c.entry);
        EXPECT_EQ(address.host, c.host) << c.entry;
        EXPECT_EQ(address.port, c.port) << c.entry;
    }
}

TEST(DialupProxyFields, OpenAndOk) {
    DialupEntry entry{"Office", {}, 1, "http=dial.example:80"};
    const DialupProxyFields shown = DialupProxyFieldsOf(entry);
    EXPECT_TRUE(shown.use);
    EXPECT_EQ(shown.address.host, "dial.example");
    EXPECT_EQ(shown.address.port, "80");

    ASSERT_TRUE(ApplyDialupProxyFields({true, {"other.example", "3128"}}, &entry));
    EXPECT_EQ(entry.hasHttpProxy, 1);
    EXPECT_EQ(entry.httpProxy, "http=other.example:3128");

    // Unchecking the box removes the entry's outer proxy.
    ASSERT_TRUE(ApplyDialupProxyFields({false, {}}, &entry));
    EXPECT_EQ(entry.hasHttpProxy, 0);
    EXPECT_FALSE(DialupProxyFieldsOf(entry).use);
}

TEST(DialupProxyFields, TooLongTextIsRefused) {
    DialupEntry entry{"Office", {}, 1, "http=dial.example:80"};
    const std::string longest(kProxyHostChars, 'h');
    ASSERT_TRUE(ApplyDialupProxyFields({true, {longest, "65535"}}, &entry));
    EXPECT_EQ(entry.httpProxy.size(), 127u);
    EXPECT_FALSE(ApplyDialupProxyFields({true, {longest + "h", "1"}}, &entry));
    EXPECT_FALSE(ApplyDialupProxyFields({true, {"h", "123456"}}, &entry));
    EXPECT_EQ(entry.httpProxy, "http=" + longest + ":65535");
}

SavedBrowserSettings Saved() {
    SavedBrowserSettings saved;
    saved.SavedProxyEnable = 1;
    saved.SavedProxyServer = "http=ie.example:3128";
    saved.Ns4ProxyType = 1;
    saved.Ns4ProxyHost = "ns4.example";
    saved.Ns4ProxyPort = "8080";
    saved.Ns6ProxyType = 0;
    return saved;
}

TEST(LanProxyFields, OpensEachBrowsersProxy) {
    const LanProxyFields fields = LanProxyFieldsOf(Saved(), kAgentIp, kAgentPort);
    EXPECT_TRUE(fields.use);
    EXPECT_EQ(fields.ie.host, "ie.example");
    EXPECT_EQ(fields.ie.port, "3128");
    EXPECT_EQ(fields.ns4.host, "ns4.example");
    EXPECT_EQ(fields.ns4.port, "8080");
    EXPECT_EQ(fields.ns6.host, "");
}

TEST(LanProxyFields, TheAgentItselfShowsEmptyAndUnchecked) {
    SavedBrowserSettings saved = Saved();
    saved.SavedProxyServer = "http=127.0.0.1:8888";
    saved.Ns4ProxyType = 0;
    LanProxyFields fields = LanProxyFieldsOf(saved, kAgentIp, kAgentPort);
    EXPECT_FALSE(fields.use);
    EXPECT_EQ(fields.ie.host, "");

    // Netscape 6, handled last, decides the box.
    saved = Saved();
    saved.Ns6ProxyType = 1;
    saved.Ns6ProxyHost = kAgentIp;
    saved.Ns6ProxyPort = "8888";
    fields = LanProxyFieldsOf(saved, kAgentIp, kAgentPort);
    EXPECT_FALSE(fields.use);
    EXPECT_EQ(fields.ns6.host, "");
    EXPECT_EQ(fields.ie.host, "ie.example");
}

TEST(LanProxyFields, OkWithEmptyExplorerHostSavesNeverAndKeepsNetscape) {
    SavedBrowserSettings saved = Saved();
    ASSERT_TRUE(ApplyLanProxyFields({true, {"", "3128"}, {"ns4.example", "81"}, {"ns6.example", ""}}, &saved));
    EXPECT_EQ(saved.SavedProxyEnable, 0);
    EXPECT_EQ(saved.SavedProxyServer, "NEVER");
    EXPECT_EQ(saved.Ns4ProxyType, 1);
    EXPECT_EQ(saved.Ns4ProxyHost, "ns4.example");
    EXPECT_EQ(saved.Ns4ProxyPort, "81");
    EXPECT_EQ(saved.Ns6ProxyType, 0);  // no port
    EXPECT_EQ(saved.Ns6ProxyHost, "ns6.example");
}

TEST(LanProxyFields, OkSameForAllAndUnchecked) {
    SavedBrowserSettings saved = Saved();
    const ProxyAddress same{"all.example", "8000"};
    ASSERT_TRUE(ApplyLanProxyFields({true, same, same, same}, &saved));
    EXPECT_EQ(saved.SavedProxyEnable, 1);
    EXPECT_EQ(saved.SavedProxyServer, "http=all.example:8000");
    EXPECT_EQ(saved.Ns4ProxyHost, "all.example");
    EXPECT_EQ(saved.Ns6ProxyPort, "8000");
    EXPECT_EQ(saved.Ns6ProxyType, 1);

    ASSERT_TRUE(ApplyLanProxyFields({false, same, same, same}, &saved));
    EXPECT_EQ(saved.SavedProxyEnable, 0);
    EXPECT_EQ(saved.Ns4ProxyType, 0);
    EXPECT_EQ(saved.Ns6ProxyType, 0);
    EXPECT_EQ(saved.SavedProxyServer, "http=all.example:8000");
}

TEST(LanProxyFields, TooLongTextIsRefused) {
    SavedBrowserSettings saved = Saved();
    EXPECT_FALSE(ApplyLanProxyFields({true, {std::string(kProxyHostChars + 1, 'h'), "1"}, {}, {}}, &saved));
    EXPECT_EQ(saved.SavedProxyServer, "http=ie.example:3128");
}

}  // namespace
