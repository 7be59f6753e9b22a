/*
 * Tests PlanTorvickRestore and NetscapeProxyToRestore, which turn the decoded saved-settings file
 * and the ProxyOverride value into the settings to put back. A field is kept only when it fits its
 * length limit and has no line break. A profile proxy must also name a host and a numeric port
 * that are not the agent's. The text NULL marks a field with nothing saved.
 */
#include "restore_plan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The baseline each test changes: the agent's string, NULL for the four saved fields, and no
// connection records.
SavedSettingsFileContents NothingSaved() {
    return {"http=127.0.0.1:8888", "NULL", "NULL", "NULL", "NULL", {}};
}

TEST(TorvickRestore, NothingSavedRestoresNothingButTurnsTheProxyOff) {
    const TorvickRestore restore = PlanTorvickRestore(NothingSaved(), std::nullopt);
    EXPECT_EQ(restore.saved.AgentProxyString, "http=127.0.0.1:8888");
    // The port 8888 is parsed from the http= entry of the agent's string.
    EXPECT_EQ(restore.agentPort, 8888);
    // With nothing saved the enable flag is 0, so the restore leaves the proxy off.
    EXPECT_EQ(restore.saved.SavedProxyEnable, 0);
    EXPECT_EQ(restore.saved.SavedProxyServer, "");
    EXPECT_EQ(restore.saved.SavedAutoConfigURL, "");
    EXPECT_EQ(restore.saved.HadProxyOverride, 0);
    EXPECT_EQ(restore.netscape4.proxyType, 0);
    EXPECT_EQ(restore.netscape4.proxyHost, "");
    EXPECT_TRUE(restore.saved.DialupEntries.empty());
}

TEST(TorvickRestore, SavedValuesAreTakenAsWritten) {
    SavedSettingsFileContents file = NothingSaved();
    file.ieProxy = "http=proxy:80";
    file.autoConfigUrl = "http://config.example/proxy.pac";
    file.ns4Proxy = "ns4.example:3128";
    file.ns6Proxy = "ns6.example: 8080";
    // A ProxyOverride value that was read sets HadProxyOverride and is kept as it is.
    const TorvickRestore restore = PlanTorvickRestore(file, std::string("*.local;<local>"));
    EXPECT_EQ(restore.saved.SavedProxyEnable, 1);
    EXPECT_EQ(restore.saved.SavedProxyServer, "http=proxy:80");
    EXPECT_EQ(restore.saved.SavedAutoConfigURL, "http://config.example/proxy.pac");
    EXPECT_EQ(restore.saved.HadProxyOverride, 1);
    EXPECT_EQ(restore.saved.SavedProxyOverride, "*.local;<local>");
    EXPECT_EQ(restore.netscape4.proxyType, 1);
    EXPECT_EQ(restore.netscape4.proxyHost, "ns4.example");
    EXPECT_EQ(restore.netscape4.proxyPort, "3128");
    EXPECT_EQ(restore.netscape6.proxyHost, "ns6.example");  // one blank after the colon is skipped
    EXPECT_EQ(restore.netscape6.proxyPort, "8080");
}

TEST(TorvickRestore, NeverIsKeptForTheRestoreToDropTheEntry) {
    SavedSettingsFileContents file = NothingSaved();
    file.ieProxy = "NEVER";
    const TorvickRestore restore = PlanTorvickRestore(file, std::nullopt);
    EXPECT_EQ(restore.saved.SavedProxyEnable, 1);
    // NEVER keeps the flag at 1 and arrives as kNeverProxy. The restore of the ProxyServer list
    // reads that as dropping the agent's http entry.
    EXPECT_EQ(restore.saved.SavedProxyServer, kNeverProxy);
}

TEST(TorvickRestore, NetscapeFieldsThatRestoreNothing) {
    struct Case {
        const char *field;
        const char *why;
    };
    const Case cases[] = {
        {"NULL", "nothing saved"},
        {"127.0.0.1:8888", "the agent itself"},
        {"proxy.example", "no colon"},
        {":8080", "no host"},
        {"proxy.example:", "no port"},
        {"proxy.example:80x", "a port that is not a number"},
        {"proxy.example:123456", "a port beyond 65535"},
        {"proxy.example:8080); user_pref(\"x\", 1", "a port that would write another preference"},
        {"pro\"xy:8080", "a quote that would end the host's string"},
        {"proxy.example:  8080", "more than one blank"},
    };
    for (const Case &c : cases) {
        const PrefsFileSaved file = NetscapeProxyToRestore(c.field, "127.0.0.1:8888");
        EXPECT_EQ(file.proxyType, 0) << c.why;
        EXPECT_EQ(file.proxyHost, "") << c.why;
        EXPECT_EQ(file.proxyPort, "") << c.why;
    }
}

TEST(TorvickRestore, UnterminatedOrControlTextsRestoreNothing) {
    SavedSettingsFileContents file = NothingSaved();
    file.ieProxy = std::string(128, 'a');  // the decoder hands out a whole field without terminator
    // At 128 characters the proxy fields have no room for a terminator, as does the URL at 1024.
    // The CR LF in the second profile field and the line break in the override also reject them.
    file.ns4Proxy = "host:80" + std::string(121, '0');
    file.autoConfigUrl = std::string(1024, 'u');
    file.ns6Proxy = "ns6.example:8080\r\nuser_pref";
    const TorvickRestore restore = PlanTorvickRestore(file, std::string("a\nb"));
    EXPECT_EQ(restore.saved.SavedProxyEnable, 0);
    EXPECT_EQ(restore.saved.SavedAutoConfigURL, "");
    EXPECT_EQ(restore.netscape4.proxyType, 0);
    EXPECT_EQ(restore.netscape6.proxyType, 0);
    EXPECT_EQ(restore.saved.HadProxyOverride, 0);

    // An agent string without a terminator gives an empty string and port 0.
    file.agentProxy = std::string(128, 'h');
    EXPECT_EQ(PlanTorvickRestore(file, std::nullopt).saved.AgentProxyString, "");
    EXPECT_EQ(PlanTorvickRestore(file, std::nullopt).agentPort, 0);
}

TEST(TorvickRestore, LongestTextsThatFitAreKept) {
    SavedSettingsFileContents file = NothingSaved();
    // "http=" plus 122 characters is 127, the longest proxy string kept.
    file.ieProxy = "http=" + std::string(122, 'p');
    file.autoConfigUrl = std::string(1023, 'u');
    // The override is cut at its first NUL, which leaves 4095 characters, the most kept; 4096
    // characters without a NUL are dropped.
    const TorvickRestore restore = PlanTorvickRestore(file, std::string(4095, 'o') + std::string(1, '\0') + "x");
    EXPECT_EQ(restore.saved.SavedProxyServer.size(), 127u);
    EXPECT_EQ(restore.saved.SavedAutoConfigURL.size(), 1023u);
    EXPECT_EQ(restore.saved.SavedProxyOverride.size(), 4095u);
    EXPECT_EQ(PlanTorvickRestore(file, std::string(4096, 'o')).saved.HadProxyOverride, 0);
}

TEST(TorvickRestore, ConnectionRecordsWithoutAUsableNameAreLeftOut) {
    SavedSettingsFileContents file = NothingSaved();
    // Records stay, in their order, only when the name is non-empty, shorter than 128 and free of
    // line breaks. The data may be empty or as long as 128 bytes.
    file.connections = {
        {"Office", {60, 0, 0, 0, 3}, 0, {}},
        {"", {1, 2, 3}, 0, {}},               // no name
        {std::string(128, 'n'), {1}, 0, {}},  // a name without terminator
        {"Line\nBreak", {1}, 0, {}},
        {"Home", std::vector<uint8_t>(128, 7), 0, {}},
        {"Empty", {}, 0, {}},  // an empty value saved is an empty value restored
    };
    const TorvickRestore restore = PlanTorvickRestore(file, std::nullopt);
    ASSERT_EQ(restore.saved.DialupEntries.size(), 3u);
    EXPECT_EQ(restore.saved.DialupEntries[0].name, "Office");
    EXPECT_EQ(restore.saved.DialupEntries[0].savedData, (std::vector<uint8_t>{60, 0, 0, 0, 3}));
    EXPECT_EQ(restore.saved.DialupEntries[1].name, "Home");
    EXPECT_EQ(restore.saved.DialupEntries[1].savedData.size(), 128u);
    EXPECT_EQ(restore.saved.DialupEntries[2].name, "Empty");
    EXPECT_TRUE(restore.saved.DialupEntries[2].savedData.empty());
}

TEST(TorvickRestore, AgentPortComesFromTheAgentString) {
    SavedSettingsFileContents file = NothingSaved();
    file.agentProxy = "http=127.0.0.1:9000";
    EXPECT_EQ(PlanTorvickRestore(file, std::nullopt).agentPort, 9000);
    // Only an http= entry yields a port, and only one up to 65535; socks= and 99999 both give 0.
    file.agentProxy = "socks=127.0.0.1:9000";
    EXPECT_EQ(PlanTorvickRestore(file, std::nullopt).agentPort, 0);
    file.agentProxy = "http=127.0.0.1:99999";
    EXPECT_EQ(PlanTorvickRestore(file, std::nullopt).agentPort, 0);
}

}  // namespace
