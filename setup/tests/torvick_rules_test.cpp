/*
 * Tests two rules of the logon restore. PlanTorvickIeRestore puts the saved http entry back in
 * place of the agent's in the ProxyServer list found. RestorePrefsText rewrites a browser
 * profile's preference text to the saved proxy. The tests also check the profile root derived from
 * the system folder.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ie_restore.h"
#include "prefs_restore.h"
#include "restore_plan.h"

namespace {

constexpr char kAgent[] = "http=127.0.0.1:8888";

// Mirrors the restore plan: NULL means nothing saved, so the flag is 0 and the entry empty; any
// other text is the entry, with the flag at 1.
SavedBrowserSettings Saved(const char *ieEntry) {
    SavedBrowserSettings saved;
    saved.AgentProxyString = kAgent;
    saved.SavedProxyEnable = std::string(ieEntry) == "NULL" ? 0 : 1;
    saved.SavedProxyServer = std::string(ieEntry) == "NULL" ? "" : ieEntry;
    return saved;
}

TEST(TorvickIeRestore, ListsFoundAtLogon) {
    struct Case {
        const char *saved;
        const char *found;
        std::optional<std::string> proxyServer;  // nullopt: left as it is
        uint32_t proxyEnable;
    };
    // Traced, the second case replaces the agent's http entry with http=proxy:80, keeps the ftp
    // and https entries in their places, and turns the proxy on.
    const Case cases[] = {
        {"NULL", "http=127.0.0.1:8888", "", 0},
        {"http=proxy:80", "ftp=f:21;http=127.0.0.1:8888;https=s:443", "ftp=f:21;http=proxy:80;https=s:443", 1},
        {"NEVER", "http=127.0.0.1:8888;ftp=f:21", "ftp=f:21", 1},
        // Without an http entry the proxy goes off, whatever was saved.
        {"http=proxy:80", "https=s:443", std::nullopt, 0},
        {"NEVER", "https=s:443;ftp=f:21", std::nullopt, 0},
        // Dropping the only entry leaves nothing to use.
        {"NEVER", "http=127.0.0.1:8888", std::nullopt, 0},
        // The last http entry is the agent's.
        {"http=proxy:80", "http=old:1;ftp=f:21;http=127.0.0.1:8888", "http=old:1;ftp=f:21;http=proxy:80", 1},
        // An entry saved as the agent's own keeps the list but turns the proxy off.
        {kAgent, "ftp=f:21;http=127.0.0.1:8888", "ftp=f:21;http=127.0.0.1:8888", 0},
    };
    for (const Case &c : cases) {
        const IeProxyWrites writes = PlanTorvickIeRestore(Saved(c.saved), std::string(c.found));
        EXPECT_EQ(writes.ProxyServer, c.proxyServer) << c.saved << " / " << c.found;
        EXPECT_EQ(writes.ProxyEnable, c.proxyEnable) << c.saved << " / " << c.found;
    }
}

TEST(TorvickIeRestore, UnreadableProxyServerWritesOnlyTheSavedAddresses) {
    SavedBrowserSettings saved = Saved("http=proxy:80");
    saved.SavedAutoConfigURL = "http://config.example/proxy.pac";
    saved.HadProxyOverride = 1;
    saved.SavedProxyOverride = "<local>";
    // With ProxyServer unreadable, only AutoConfigURL and ProxyOverride are written, and neither
    // ProxyEnable nor ProxyServer is.
    const IeProxyWrites writes = PlanTorvickIeRestore(saved, std::nullopt);
    EXPECT_EQ(writes.AutoConfigURL, "http://config.example/proxy.pac");
    EXPECT_EQ(writes.ProxyOverride, "<local>");
    EXPECT_FALSE(writes.ProxyEnable);
    EXPECT_FALSE(writes.ProxyServer);
    // An empty saved URL writes no AutoConfigURL.
    EXPECT_FALSE(PlanTorvickIeRestore(Saved("NULL"), std::string("http=a:1")).AutoConfigURL);
}

PrefsFileSaved Profile(int type, const char *host, const char *port) {
    PrefsFileSaved saved;
    saved.proxyType = type;
    saved.proxyHost = host;
    saved.proxyPort = port;
    return saved;
}

constexpr char kAgentPrefs[] =
    "# Mozilla User Preferences\r\n"
    "\r\n"
    "/* a comment */\r\n"
    "user_pref(\"network.proxy.http\", \"127.0.0.1\");\r\n"
    "user_pref(\"network.proxy.autoconfig_url\", \"http://pac.example/\");\r\n"
    "user_pref(\"network.proxy.http_port\", 8888);\r\n"
    "user_pref(\"network.proxy.type\", 1);\r\n"
    "user_pref(\"browser.startup.page\", 1);\r\n";

TEST(TorvickPrefsRestore, SavedProxyTakesTheAgentsPlace) {
    // Each proxy line is rewritten where it stands and keeps its CR LF; the autoconfig line is
    // copied as it is.
    EXPECT_EQ(RestorePrefsText(kAgentPrefs, Profile(1, "proxy.example", "3128"), 8888),
              "# Mozilla User Preferences\r\n"
              "\r\n"
              "/* a comment */\r\n"
              "user_pref(\"network.proxy.http\", \"proxy.example\");\r\n"
              "user_pref(\"network.proxy.autoconfig_url\", \"http://pac.example/\");\r\n"
              "user_pref(\"network.proxy.http_port\", 3128);\r\n"
              "user_pref(\"network.proxy.type\", 1);\r\n"
              "user_pref(\"browser.startup.page\", 1);\r\n");
}

TEST(TorvickPrefsRestore, NoProxySavedRemovesTheProxyLinesAndGoesDirect) {
    // An empty saved host and port remove the http and port lines, and the type line becomes 0.
    EXPECT_EQ(RestorePrefsText(kAgentPrefs, Profile(0, "", ""), 8888),
              "# Mozilla User Preferences\r\n"
              "\r\n"
              "/* a comment */\r\n"
              "user_pref(\"network.proxy.autoconfig_url\", \"http://pac.example/\");\r\n"
              "user_pref(\"network.proxy.type\", 0);\r\n"
              "user_pref(\"browser.startup.page\", 1);\r\n");
}

TEST(TorvickPrefsRestore, MissingLinesAreAppendedWithTheFilesLineEnd) {
    // The text's first line end is a bare LF, so appended lines use LF. One LF comes first because
    // the text does not end with one. An empty text has no line end and takes CR LF.
    EXPECT_EQ(RestorePrefsText("user_pref(\"a\", 1);\n\n// comment", Profile(1, "p", "80"), 8888),
              "user_pref(\"a\", 1);\n\n// comment\n"
              "user_pref(\"network.proxy.http\", \"p\");\n"
              "user_pref(\"network.proxy.http_port\", 80);\n"
              "user_pref(\"network.proxy.type\", 1);\n");
    EXPECT_EQ(RestorePrefsText("", Profile(0, "", ""), 8888), "user_pref(\"network.proxy.type\", 0);\r\n");
}

TEST(TorvickPrefsRestore, SavedAgentAddressGoesDirectAnyOtherProxyStaysManual) {
    const std::string typeLine = "user_pref(\"network.proxy.type\", 1);\n";
    EXPECT_NE(RestorePrefsText(typeLine, Profile(1, "127.0.0.1", "9000"), 9000).find("type\", 0)"), std::string::npos);
    EXPECT_NE(RestorePrefsText(typeLine, Profile(1, "127.0.0.1", "10"), 9000).find("type\", 1)"), std::string::npos);
    EXPECT_NE(RestorePrefsText(typeLine, Profile(1, "127.0.0.2", "9000"), 9000).find("type\", 1)"), std::string::npos);
}

TEST(TorvickPrefsRestore, LongLinesAreCopiedWhole) {
    // The line sets x and mentions the http preference only inside its value, so it is copied
    // whole, and just the type line is appended.
    const std::string longLine = "user_pref(\"x\", \"" + std::string(3000, 'a') + " network.proxy.http\");\n";
    EXPECT_EQ(RestorePrefsText(longLine, Profile(0, "", ""), 8888),
              longLine + "user_pref(\"network.proxy.type\", 0);\n");
}

TEST(TorvickProfiles, Netscape6RootIsOnTheWindowsDrive) {
    // The root is the system folder's drive plus a fixed path; an empty system folder gives an
    // empty root.
    EXPECT_EQ(Netscape6RootOnWindowsDrive("D:\\WINNT"), "D:\\Program Files\\Netscape\\Users50");
    EXPECT_EQ(Netscape6RootOnWindowsDrive(""), "");
}

}  // namespace
