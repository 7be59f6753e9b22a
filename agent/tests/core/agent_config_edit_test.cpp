#include "agent_config_edit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "test_support.h"

namespace {

using core_test::read_bytes;
using core_test::ScratchFolder;
using core_test::write_bytes;

// An installer's file with keys the dialog does not show, comments and CR LF ends.
const std::string kInstalledFile =
    "# Pelorin settings\r\n"
    "CSPIP   \t\t127.0.0.1\r\n"
    "CSPPort \t8888\r\n"
    "SEC_OPTION\tstrict\r\n"
    "SSLPort   \t\t443\r\n"
    "LogLevel  \t1\r\n"
    "LogLevelSSL 2\r\n"
    "CacheKWebRef 1\r\n"
    "ForceOptionPolicy 1.2.410.200004\r\n"
    "auto_close_time 15\r\n"
    "AgencyWebSite http://help.agency.example\r\n"
    "IdleTime 30\r\n"
    "NumSlots 128\r\n"
    "AddrSlots 256\r\n"
    "Location 0\r\n"
    "Check 1\r\n"
    "ChkMode 1\r\n";

struct ConfigFile {
    ScratchFolder folder;
    std::string path = folder.file("Pelorin.cfg");
    std::unique_ptr<AgentConfig> config = std::make_unique<AgentConfig>();

    explicit ConfigFile(const std::string &bytes) {
        write_bytes(path, bytes);
        EXPECT_TRUE(ReadAgentConfig(config.get(), path.c_str()));
    }
    std::unique_ptr<AgentConfig> ReadBack() const {
        auto back = std::make_unique<AgentConfig>();
        EXPECT_TRUE(ReadAgentConfig(back.get(), path.c_str()));
        return back;
    }
};

TEST(AgentConfigEdit, UnchangedSettingsLeaveTheFileAsItWas) {
    ConfigFile file(kInstalledFile);
    ASSERT_EQ(SaveEditedAgentConfig(*file.config, file.path.c_str()), 0);
    EXPECT_EQ(read_bytes(file.path), kInstalledFile);
}

TEST(AgentConfigEdit, OnlyChangedKeysAreRewrittenInPlace) {
    ConfigFile file(kInstalledFile);
    std::snprintf(file.config->SSLPort, sizeof file.config->SSLPort, "1443");
    file.config->LogLevel = 3;
    ASSERT_EQ(SaveEditedAgentConfig(*file.config, file.path.c_str()), 0);

    std::string expected = kInstalledFile;
    expected.replace(expected.find("SSLPort   \t\t443"), 15, "SSLPort   \t\t1443");
    expected.replace(expected.find("LogLevel  \t1"), 12, "LogLevel   \t\t3");
    EXPECT_EQ(read_bytes(file.path), expected);

    const auto back = file.ReadBack();
    EXPECT_STREQ(back->SSLPort, "1443");
    EXPECT_EQ(back->LogLevel, 3);
    EXPECT_EQ(back->LogLevelSSL, 2);
    EXPECT_EQ(back->CacheKWebRef, 1);
    EXPECT_EQ(back->auto_close_time, 15);
    EXPECT_STREQ(back->SEC_OPTION, "strict");
    EXPECT_STREQ(back->ForceOptionPolicy, "1.2.410.200004");
    EXPECT_STREQ(back->AgencyWebSite, "http://help.agency.example");
}

TEST(AgentConfigEdit, MissingKeyIsAddedAndDuplicatesCollapse) {
    // The reader takes the last of two lines; the edit leaves exactly one.
    ConfigFile file("CSPIP 127.0.0.1\nLDAPAddress old:389\nLDAPAddress older:389");
    std::snprintf(file.config->LDAPAddress, sizeof file.config->LDAPAddress, "dir.example:389");
    std::snprintf(file.config->KeyDBDir30, sizeof file.config->KeyDBDir30, "D:\\Key\\");
    ASSERT_EQ(SaveEditedAgentConfig(*file.config, file.path.c_str()), 0);
    EXPECT_EQ(read_bytes(file.path),
              "CSPIP 127.0.0.1\nLDAPAddress   \t\tdir.example:389\nKeyDBDir30   \t\tD:\\Key\\\n");
}

TEST(AgentConfigEdit, RangeCheckedKeysAreWrittenTogether) {
    // IdleTime 500 reads as the four fallback values; a changed NumSlots alone would be
    // reset again at the next start.
    ConfigFile file("IdleTime 500\nNumSlots 128\nAddrSlots 256\nLocation 0\n");
    ASSERT_EQ(file.config->IdleTime, 30);
    file.config->NumSlots = 64;
    ASSERT_EQ(SaveEditedAgentConfig(*file.config, file.path.c_str()), 0);
    const auto back = file.ReadBack();
    EXPECT_EQ(back->NumSlots, 64);
    EXPECT_EQ(back->IdleTime, 30);
}

TEST(AgentConfigEdit, NewFileGetsEveryEditedKey) {
    ScratchFolder folder;
    const std::string path = folder.file("Pelorin.cfg");
    auto config = std::make_unique<AgentConfig>();
    SetInstallationDefaults(config.get());
    ASSERT_EQ(SaveEditedAgentConfig(*config, path.c_str()), 0);
    const std::string text = read_bytes(path);
    EXPECT_EQ(text.rfind("CSPIP   \t\t127.0.0.1\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("LogLevel   \t\t0\r\n"), std::string::npos) << text;

    auto back = std::make_unique<AgentConfig>();
    ASSERT_TRUE(ReadAgentConfig(back.get(), path.c_str()));
    EXPECT_STREQ(back->SSLPort, "1443");
    EXPECT_STREQ(back->LDAPAddress, kDefaultDirectoryList);
    EXPECT_EQ(back->Check, 1);
    EXPECT_EQ(back->ChkMode, 1);
}

TEST(AgentConfigEdit, UnwritableFileIsReported) {
    ScratchFolder folder;
    auto config = std::make_unique<AgentConfig>();
    EXPECT_EQ(SaveEditedAgentConfig(*config, folder.file("missing/Pelorin.cfg").c_str()), -1);
}

TEST(AgentConfigEdit, RunningRecordKeepsAddressPortAndTableSizes) {
    auto running = std::make_unique<AgentConfig>();
    auto edited = std::make_unique<AgentConfig>();
    SetInstallationDefaults(running.get());
    SetInstallationDefaults(edited.get());
    edited->CSPPort = 9999;
    edited->NumSlots = 8;
    edited->AddrSlots = 8;
    std::snprintf(edited->CSPIP, sizeof edited->CSPIP, "127.0.0.2");
    std::snprintf(edited->SSLPort, sizeof edited->SSLPort, "443");
    edited->ChkMode = 0;
    edited->LogLevel = 2;
    ApplyEditedAgentConfig(running.get(), *edited);
    EXPECT_EQ(running->CSPPort, 8888);
    EXPECT_EQ(running->NumSlots, 128);
    EXPECT_EQ(running->AddrSlots, 256);
    EXPECT_STREQ(running->CSPIP, "127.0.0.1");
    EXPECT_STREQ(running->SSLPort, "443");
    EXPECT_EQ(running->ChkMode, 0);
    EXPECT_EQ(running->LogLevel, 2);
}

}  // namespace
