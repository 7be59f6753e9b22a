// The dial-up entries' per-connection values in a Connections key of the test's own,
// with the phonebook of the test RAS library (fake_rasapi32), and the connect.db that
// the agent writes for them.
#include "dialup_settings.h"

#include <cstring>

#include <gtest/gtest.h>

#include "agent_settings.h"

#include "connection_value.h"
#include "saved_settings_store.h"
#include "test_places_win32.h"

namespace {

constexpr uint16_t kPort = 8888;

// The test RAS library, built beside this program as rasapi32.dll for programs that load
// the system's by name. Wine prefers its own library of that name, so the tests load a
// copy of it under another name by path; the phonebook is named in its environment.
std::string FakeRasLibrary(const TestPlaces &test) {
    char program[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, program, sizeof program);
    std::string built(program);
    built.resize(built.rfind('\\'));
    built += "\\fake_ras\\rasapi32.dll";
    const std::string copy = test.folder() + "\\test_phonebook.dll";
    CopyFileA(built.c_str(), copy.c_str(), FALSE);
    return copy;
}

class Phonebook {
public:
    explicit Phonebook(const char *entries, const char *status = nullptr) {
        SetEnvironmentVariableA("FAKE_RAS_ENTRIES", entries);
        SetEnvironmentVariableA("FAKE_RAS_STATUS", status);
    }
    ~Phonebook() {
        SetEnvironmentVariableA("FAKE_RAS_ENTRIES", nullptr);
        SetEnvironmentVariableA("FAKE_RAS_STATUS", nullptr);
    }
};

std::vector<uint8_t> ValueOf(const TestPlaces::Values &values, const char *name) {
    auto found = values.find(name);
    if (found == values.end()) return {};
    EXPECT_EQ(found->second.first, static_cast<DWORD>(REG_BINARY)) << name;
    return found->second.second;
}

uint32_t WordAt(const std::string &bytes, std::size_t at) {
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + at, 4);
    return word;
}

TEST(DialupSettings, EntriesPointAtTheAgentWhileItRunsAndGetTheirValuesBack) {
    TestPlaces test;
    const std::string ras = FakeRasLibrary(test);
    const std::string connections = test.places.connectionsKey();
    const std::vector<uint8_t> office = ConnectionValue(3, "http=dial.example:80;https=s.example:443");
    TestPlaces::SetBytes(connections, "Office", office);
    TestPlaces::SetBytes(connections, "DefaultConnectionSettings", {1, 2, 3});
    Phonebook phonebook("Office|Home");

    SavedBrowserSettings saved = Fresh();
    ASSERT_EQ(SetConnectionSettings("INSTALL", &saved, test.places, kPort, ras.c_str()), 1);
    ASSERT_EQ(saved.DialupEntries.size(), 2u);
    EXPECT_EQ(saved.DialupEntries[0].name, "Office");
    EXPECT_EQ(saved.DialupEntries[0].hasHttpProxy, 1);
    EXPECT_EQ(saved.DialupEntries[0].httpProxy, "http=dial.example:80");
    EXPECT_EQ(saved.DialupEntries[1].name, "Home");
    EXPECT_EQ(saved.DialupEntries[1].hasHttpProxy, 0);

    TestPlaces::Values running = TestPlaces::ReadValues(connections);
    EXPECT_EQ(ValueOf(running, "Office"), AgentConnectionValue(kPort));
    EXPECT_EQ(ValueOf(running, "Home"), AgentConnectionValue(kPort));
    EXPECT_EQ(ValueOf(running, "Home").size(), 71u);
    EXPECT_EQ(ValueOf(running, "DefaultConnectionSettings"), (std::vector<uint8_t>{1, 2, 3}));

    // connect.db: the header, a count of 2 and two records of 260 bytes.
    ASSERT_EQ(WriteSavedSettingsFile(saved, test.folder()), 0);
    const std::string file = TestPlaces::ReadFile(test.folder() + "\\connect.db");
    ASSERT_EQ(file.size(), 2060u);
    EXPECT_EQ(file.substr(0, 20), std::string(kAgent) + '\0');
    EXPECT_EQ(WordAt(file, 1536), 2u);
    EXPECT_EQ(WordAt(file, 1540), office.size());
    EXPECT_EQ(file.substr(1544, 7), std::string("Office") + '\0');
    EXPECT_EQ(file.substr(1672, office.size()), std::string(office.begin(), office.end()));
    EXPECT_EQ(WordAt(file, 1800), 71u);
    EXPECT_EQ(file.substr(1804, 5), std::string("Home") + '\0');
    const std::vector<uint8_t> direct = DefaultConnectionValue();
    EXPECT_EQ(file.substr(1932, 71), std::string(direct.begin(), direct.end()));
    EXPECT_FALSE(TestPlaces::Exists(test.folder() + "\\connect_override.db"));

    // A second take-over in the same run finds the agent's values and keeps the first ones.
    ASSERT_EQ(SetConnectionSettings("INSTALL", &saved, test.places, kPort, ras.c_str()), 1);
    EXPECT_EQ(saved.DialupEntries[0].savedData, office);

    EXPECT_EQ(SetConnectionSettings("CLOSE", &saved, test.places, kPort, ras.c_str()), 1);
    const TestPlaces::Values after = TestPlaces::ReadValues(connections);
    EXPECT_EQ(ValueOf(after, "Office"), office);
    // An entry that had no value of its own is left with a direct connection.
    EXPECT_EQ(ValueOf(after, "Home"), direct);
    EXPECT_EQ(ValueOf(after, "DefaultConnectionSettings"), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(DialupSettings, AnEntryThatHeldTheAgentsValueEndsDirect) {
    TestPlaces test;
    const std::string ras = FakeRasLibrary(test);
    const std::string connections = test.places.connectionsKey();
    TestPlaces::SetBytes(connections, "Office", AgentConnectionValue(kPort));
    Phonebook phonebook("Office");
    SavedBrowserSettings saved = Fresh();
    ASSERT_EQ(SetConnectionSettings("INSTALL", &saved, test.places, kPort, ras.c_str()), 1);
    SetConnectionSettings("CLOSE", &saved, test.places, kPort, ras.c_str());
    std::vector<uint8_t> expected = AgentConnectionValue(kPort);
    expected[8] = 1;
    EXPECT_EQ(ValueOf(TestPlaces::ReadValues(connections), "Office"), expected);
}

TEST(DialupSettings, WithoutAPhonebookNothingIsSavedOrChanged) {
    TestPlaces test;
    const std::string connections = test.places.connectionsKey();
    TestPlaces::SetBytes(connections, "Office", {9, 9});
    const TestPlaces::Values before = TestPlaces::ReadValues(connections);

    struct Case {
        const char *library;
        const char *status;
    };
    const std::string missing = test.folder() + "\\rasapi32.dll";
    const std::string fake = FakeRasLibrary(test);
    for (const Case &c : {Case{missing.c_str(), nullptr}, Case{"kernel32.dll", nullptr}, Case{fake.c_str(), "621"}}) {
        SCOPED_TRACE(c.library);
        Phonebook phonebook("Office", c.status);
        SavedBrowserSettings saved = Fresh();
        EXPECT_EQ(SetConnectionSettings("INSTALL", &saved, test.places, kPort, c.library), 1);
        EXPECT_TRUE(saved.DialupEntries.empty());
        EXPECT_EQ(TestPlaces::ReadValues(connections), before);
    }
}

TEST(DialupSettings, AMissingConnectionsKeyFailsTheTakeOver) {
    TestPlaces test;
    const std::string ras = FakeRasLibrary(test);
    Phonebook phonebook("Office");
    SavedBrowserSettings saved = Fresh();
    EXPECT_EQ(SetConnectionSettings("INSTALL", &saved, test.places, kPort, ras.c_str()), -1);
    EXPECT_TRUE(saved.DialupEntries.empty());
}

TEST(DialupSettings, TheSystemPhonebookIsEmptyUnderTheTestSystem) {
    // The system's own RAS library answers, with no entries on a fresh system.
    const std::optional<std::vector<std::string>> names = EnumDialupEntries();
    ASSERT_TRUE(names);
    EXPECT_TRUE(names->empty());
}

TEST(SavedSettingsStore, TheSavedProxyOverrideLivesBesideConnectDbWhileThereIsOne) {
    TestPlaces test;
    SavedBrowserSettings saved = Fresh();
    saved.HadProxyOverride = 1;
    saved.SavedProxyOverride = "*.example;<local>";
    ASSERT_EQ(WriteSavedSettingsFile(saved, test.folder()), 0);
    EXPECT_EQ(TestPlaces::ReadFile(test.folder() + "\\connect.db").size(), 1540u);
    EXPECT_EQ(TestPlaces::ReadFile(test.folder() + "\\connect_override.db"), "*.example;<local>");

    saved.HadProxyOverride = 0;
    ASSERT_EQ(WriteSavedSettingsFile(saved, test.folder()), 0);
    EXPECT_FALSE(TestPlaces::Exists(test.folder() + "\\connect_override.db"));

    saved.HadProxyOverride = 1;
    WriteSavedSettingsFile(saved, test.folder());
    DeleteSavedSettingsFile(test.folder());
    EXPECT_FALSE(TestPlaces::Exists(test.folder() + "\\connect.db"));
    EXPECT_FALSE(TestPlaces::Exists(test.folder() + "\\connect_override.db"));

    EXPECT_EQ(WriteSavedSettingsFile(saved, test.folder() + "\\missing"), -1);
}

}  // namespace
