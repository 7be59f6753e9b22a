// Internet Explorer's proxy values in a registry key of the test's own: what the agent
// writes at start and what the key holds again after the restore at exit.
#include "ie_proxy_settings.h"

#include <cstring>
#include <optional>
#include <ostream>

#include <gtest/gtest.h>

#include "agent_settings.h"

#include "test_places_win32.h"

namespace {

using Text = std::optional<std::string>;

std::string TextOf(const TestPlaces::Values &values, const char *name) {
    auto found = values.find(name);
    if (found == values.end()) return "<missing>";
    const std::vector<uint8_t> &bytes = found->second.second;
    std::string text(bytes.begin(), bytes.end());
    return text.substr(0, text.find('\0'));
}

std::optional<DWORD> DwordOf(const TestPlaces::Values &values, const char *name) {
    auto found = values.find(name);
    if (found == values.end() || found->second.second.size() != 4) return std::nullopt;
    DWORD value = 0;
    std::memcpy(&value, found->second.second.data(), 4);
    return value;
}

struct RegistryCase {
    const char *name;
    DWORD enable;
    Text server;
    Text override;
    const char *running;  // ProxyServer while the agent runs
};

std::ostream &operator<<(std::ostream &out, const RegistryCase &c) {
    return out << c.name;
}

class IeProxyRegistry : public testing::TestWithParam<RegistryCase> {};

TEST_P(IeProxyRegistry, TheKeyHoldsWhatItHeldBeforeOnceTheAgentHasRestoredIt) {
    const RegistryCase &c = GetParam();
    TestPlaces test;
    const std::string &key = test.places.internetSettingsKey;
    TestPlaces::SetDword(key, "ProxyEnable", c.enable);
    if (c.server) TestPlaces::SetText(key, "ProxyServer", *c.server);
    if (c.override) TestPlaces::SetText(key, "ProxyOverride", *c.override);
    TestPlaces::SetText(key, "Unrelated", "stays");
    const TestPlaces::Values before = TestPlaces::ReadValues(key);

    SavedBrowserSettings saved = Fresh();
    ASSERT_EQ(ApplyIeProxySettings(&saved, test.places, {}), 1);
    const TestPlaces::Values running = TestPlaces::ReadValues(key);
    EXPECT_EQ(DwordOf(running, "ProxyEnable"), 1u);
    EXPECT_EQ(TextOf(running, "ProxyServer"), c.running);
    // While a proxy is in use no address may bypass the agent.
    EXPECT_EQ(TextOf(running, "ProxyOverride"),
              c.enable && c.override ? "<missing>" : c.override.value_or("<missing>"));
    EXPECT_EQ(TextOf(running, "Unrelated"), "stays");

    EXPECT_EQ(RestoreIeProxySettings(saved, test.places), 1);
    EXPECT_EQ(TestPlaces::ReadValues(key), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, IeProxyRegistry,
                         testing::Values(RegistryCase{"OffWithList", 0, "http=a:80;ftp=f:21", "<local>", kAgent},
                                         RegistryCase{"HttpHttpsFtp", 1, "http=A:80;https=B:443;ftp=F:21",
                                                      "*.example;<local>", "http=127.0.0.1:8888;https=B:443;ftp=F:21"},
                                         RegistryCase{"BareProxy", 1, "A:8080", std::nullopt,
                                                      "ftp=A:8080;gopher=A:8080;http=127.0.0.1:8888;https=A:8080"},
                                         RegistryCase{"OnlyHttp", 1, "http=A:80", "<local>", kAgent},
                                         RegistryCase{"OnlyFtp", 1, "ftp=F:21", std::nullopt, "ftp=F:21"},
                                         RegistryCase{"NoHttpEntry", 1, "https=B:443;ftp=F:21", std::nullopt,
                                                      "http=127.0.0.1:8888;https=B:443;ftp=F:21"},
                                         // No ProxyServer value at start: none after.
                                         RegistryCase{"OffWithoutServer", 0, std::nullopt, std::nullopt, kAgent}),
                         [](const testing::TestParamInfo<RegistryCase> &info) { return std::string(info.param.name); });

TEST(IeProxyRegistry, WithoutAProxyServerTheAgentsEntryGoesAndNoValueIsLeft) {
    TestPlaces test;
    const std::string &key = test.places.internetSettingsKey;
    TestPlaces::SetDword(key, "ProxyEnable", 0);
    SavedBrowserSettings saved = Fresh();
    ASSERT_EQ(ApplyIeProxySettings(&saved, test.places, {}), 1);
    EXPECT_EQ(TextOf(TestPlaces::ReadValues(key), "ProxyServer"), kAgent);
    RestoreIeProxySettings(saved, test.places);
    const TestPlaces::Values after = TestPlaces::ReadValues(key);
    EXPECT_EQ(DwordOf(after, "ProxyEnable"), 0u);
    EXPECT_EQ(TextOf(after, "ProxyServer"), "<missing>");
}

TEST(IeProxyRegistry, TheAgentsOwnEntryLeftByAnEarlierRunEndsWithTheProxyOff) {
    TestPlaces test;
    const std::string &key = test.places.internetSettingsKey;
    TestPlaces::SetDword(key, "ProxyEnable", 1);
    TestPlaces::SetText(key, "ProxyServer", kAgent);
    SavedBrowserSettings saved = Fresh();
    ASSERT_EQ(ApplyIeProxySettings(&saved, test.places, {}), 1);
    RestoreIeProxySettings(saved, test.places);
    const TestPlaces::Values after = TestPlaces::ReadValues(key);
    EXPECT_EQ(DwordOf(after, "ProxyEnable"), 0u);
    EXPECT_EQ(TextOf(after, "ProxyServer"), kAgent);
}

bool fetchAnswer = false;
int proxyEnableNotSetCalls = 0;
bool Fetch(const std::string &) {
    return fetchAnswer;
}
void ProxyEnableNotSet() {
    ++proxyEnableNotSetCalls;
}

TEST(IeProxyRegistry, AFetchedAutoConfigAddressIsEmptiedWhileTheAgentRunsAndComesBack) {
    TestPlaces test;
    const std::string &key = test.places.internetSettingsKey;
    TestPlaces::SetDword(key, "ProxyEnable", 0);
    TestPlaces::SetText(key, "AutoConfigURL", "http://pac.example/proxy.pac");
    TestPlaces::SetText(key, "ProxyServer", "");
    const TestPlaces::Values before = TestPlaces::ReadValues(key);
    fetchAnswer = true;
    SavedBrowserSettings saved = Fresh();
    ASSERT_EQ(ApplyIeProxySettings(&saved, test.places, {Fetch, ProxyEnableNotSet}), 1);
    EXPECT_EQ(saved.AutoConfigInUse, 1);
    EXPECT_EQ(TextOf(TestPlaces::ReadValues(key), "AutoConfigURL"), "");
    RestoreIeProxySettings(saved, test.places);
    EXPECT_EQ(TestPlaces::ReadValues(key), before);
}

TEST(IeProxyRegistry, AnAutoConfigAddressThatCannotBeFetchedStaysInPlace) {
    TestPlaces test;
    const std::string &key = test.places.internetSettingsKey;
    TestPlaces::SetDword(key, "ProxyEnable", 0);
    TestPlaces::SetText(key, "AutoConfigURL", "http://pac.example/proxy.pac");
    fetchAnswer = false;
    SavedBrowserSettings saved = Fresh();
    ASSERT_EQ(ApplyIeProxySettings(&saved, test.places, {Fetch, ProxyEnableNotSet}), 1);
    EXPECT_EQ(saved.AutoConfigInUse, 0);
    EXPECT_EQ(TextOf(TestPlaces::ReadValues(key), "AutoConfigURL"), "http://pac.example/proxy.pac");
}

TEST(IeProxyRegistry, WithoutProxyEnableNothingChangesAndTheTakeOverFails) {
    TestPlaces test;
    const std::string &key = test.places.internetSettingsKey;
    TestPlaces::SetText(key, "AutoConfigURL", "http://pac.example/proxy.pac");
    TestPlaces::SetText(key, "ProxyServer", "http=A:80");
    const TestPlaces::Values before = TestPlaces::ReadValues(key);
    fetchAnswer = true;
    proxyEnableNotSetCalls = 0;
    SavedBrowserSettings saved = Fresh();
    EXPECT_EQ(ApplyIeProxySettings(&saved, test.places, {Fetch, ProxyEnableNotSet}), -1);
    EXPECT_EQ(TestPlaces::ReadValues(key), before);
    EXPECT_EQ(proxyEnableNotSetCalls, 0);
}

// The key goes while the script is fetched (another program removed it): it was read,
// but ProxyEnable cannot be turned on, so the take-over fails and asks for the box once.
std::string keyThatGoes;
bool FetchWhileTheKeyGoes(const std::string &) {
    RegDeleteKeyA(HKEY_CURRENT_USER, keyThatGoes.c_str());
    return true;
}

TEST(IeProxyRegistry, AProxyEnableThatCannotBeTurnedOnFailsTheTakeOverWithTheBox) {
    TestPlaces test;
    const std::string &key = test.places.internetSettingsKey;
    TestPlaces::SetDword(key, "ProxyEnable", 0);
    TestPlaces::SetText(key, "AutoConfigURL", "http://pac.example/proxy.pac");
    keyThatGoes = key;
    proxyEnableNotSetCalls = 0;
    SavedBrowserSettings saved = Fresh();
    EXPECT_EQ(ApplyIeProxySettings(&saved, test.places, {FetchWhileTheKeyGoes, ProxyEnableNotSet}), -1);
    EXPECT_EQ(proxyEnableNotSetCalls, 1);
}

TEST(IeProxyRegistry, AMissingKeyFailsTheTakeOverAndTheRestoreLeavesItMissing) {
    TestPlaces test;
    test.places.internetSettingsKey += "\\Missing";
    SavedBrowserSettings saved = Fresh();
    EXPECT_EQ(ApplyIeProxySettings(&saved, test.places, {}), -1);
    EXPECT_EQ(RestoreIeProxySettings(saved, test.places), 1);
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, test.places.internetSettingsKey.c_str(), 0, KEY_READ, &key),
              ERROR_SUCCESS);
}

TEST(ScriptEngine, LooksForTheScriptHostInTheSystemFolderAndLeavesFileTypesAlone) {
    TestPlaces test;
    EXPECT_EQ(CheckScriptEngine(test.places), -1);
    TestPlaces::MakeFolders(test.places.systemDir);
    TestPlaces::WriteFile(test.places.systemDir + "\\cscript.exe", "MZ");
    EXPECT_EQ(CheckScriptEngine(test.places), 0);
}

}  // namespace
