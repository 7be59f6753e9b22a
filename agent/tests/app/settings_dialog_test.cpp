// The configuration dialog on its own thread, driven through its controls, over a
// conf\Pelorin.cfg in a scratch Program Files folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>

#include "agent_config.h"
#include "agent_state.h"
#include "dialog_driver.h"
#include "resource_ids.h"
#include "settings_dialog.h"

namespace {

using namespace dialog_test;
namespace fs = std::filesystem;

// The same caption is used to find the dialog and to cancel it in TearDown.
constexpr wchar_t kCaption[] = L"Korvan Proxy-Conf Setting";

// The file mixes tab and single-space separators and ends each line with CRLF. A save must keep
// both, and it must keep keys the dialog does not edit (SEC_OPTION, AgencyWebSite).
const std::string kFile =
    "CSPIP   \t\t127.0.0.1\r\n"
    "CSPPort   \t\t8888\r\n"
    "SSLPort   \t\t443\r\n"
    "LogLevel   \t\t2\r\n"
    "LogLevelSSL 2\r\n"
    "Check   \t\t0\r\n"
    "ChkMode   \t\t1\r\n"
    "SEC_OPTION strict\r\n"
    "AgencyWebSite http://help.agency.example\r\n";

// Reads in binary so the CRLF endings are compared byte for byte.
std::string ReadBytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The folder opener hook records the path here instead of opening a window.
std::string openedFolder;
void RecordFolder(const char *folder) {
    openedFolder = folder;
}

class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        AgentInstance = GetModuleHandleA(nullptr);
        // The process id in the folder name keeps test processes running at the same time from
        // sharing one scratch tree.
        root_ = fs::temp_directory_path() / ("pelorin-settings-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(root_ / "Brennic" / "Pelorin" / "conf");
        std::ofstream(ConfPath(), std::ios::binary) << kFile;
        GetEnvironmentVariableA("ProgramFiles", savedProgramFiles_, sizeof savedProgramFiles_);
        // ProgramFiles now points at the scratch root, so a path built from it reaches the scratch
        // conf\Pelorin.cfg.
        SetEnvironmentVariableA("ProgramFiles", root_.string().c_str());
        // The running agent: what it read at start.
        running_ = g_agentConfig;
        ASSERT_EQ(LoadAgentConfig(ConfPath().string().c_str()), 0);
        previousOpener_ = SetFolderOpener(RecordFolder);
    }
    void TearDown() override {
        // The dialog is closed and its thread awaited before the hook, ProgramFiles and the global
        // are restored and the folder is deleted, which the dialog might still be using.
        CloseLeftOpen(kCaption);
        if (shown_.valid()) shown_.wait();
        SetFolderOpener(previousOpener_);
        SetEnvironmentVariableA("ProgramFiles", savedProgramFiles_);
        g_agentConfig = running_;
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path ConfPath() const { return root_ / "Brennic" / "Pelorin" / "conf" / "Pelorin.cfg"; }

    HWND Open() {
        shown_ = std::async(std::launch::async, [] { return SettingsDialog(AgentInstance, nullptr); });
        return WaitForDialog(kCaption);
    }

    std::future<int> shown_;

private:
    fs::path root_;
    char savedProgramFiles_[MAX_PATH] = "";
    AgentConfig running_{};
    FolderOpener previousOpener_ = nullptr;
};

TEST_F(SettingsDialogTest, ShowsTheFile) {
    HWND dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Text(dialog, IDC_CSPIP), "127.0.0.1");
    EXPECT_EQ(Text(dialog, IDC_CSPPORT), "8888");
    EXPECT_EQ(Text(dialog, IDC_SSL_PORT), "443");
    // LogLevel 2 shows as logging enabled with Info chosen.
    EXPECT_TRUE(Checked(dialog, IDC_LOG_ENABLE));
    EXPECT_TRUE(Checked(dialog, IDC_LOG_INFO));
    EXPECT_TRUE(Enabled(dialog, IDC_LOG_WARNING));
    // The SSL log level is shown only: its own button alone is enabled.
    EXPECT_FALSE(Enabled(dialog, IDC_SSL_LOG_WARNING));
    EXPECT_TRUE(Enabled(dialog, IDC_SSL_LOG_INFO));
    EXPECT_TRUE(Checked(dialog, IDC_SSL_LOG_INFO));
    EXPECT_FALSE(Enabled(dialog, IDC_SSL_LOG_TRACE));
    EXPECT_TRUE(Checked(dialog, IDC_CERT_VERIFY_CHECK));
    // Check 0 leaves the tray-icon box unchecked; ticking it and pressing OK writes Check 1.
    EXPECT_FALSE(Checked(dialog, IDC_TRAY_ICON_CHECK));

    // A second call while it is open does nothing.
    EXPECT_EQ(SettingsDialog(AgentInstance, nullptr), 0);
    Click(dialog, IDCANCEL);
    EXPECT_TRUE(Ended(shown_));
}

TEST_F(SettingsDialogTest, DefaultThenCancelChangesNothing) {
    HWND dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // Default changes only the controls: SSL port 1443, logging off, both log groups disabled,
    // tray-icon box checked.
    Click(dialog, IDC_DEFAULT);
    EXPECT_EQ(Text(dialog, IDC_SSL_PORT), "1443");
    EXPECT_FALSE(Checked(dialog, IDC_LOG_ENABLE));
    EXPECT_FALSE(Enabled(dialog, IDC_LOG_INFO));
    EXPECT_FALSE(Checked(dialog, IDC_SSL_LOG_INFO));
    EXPECT_FALSE(Enabled(dialog, IDC_SSL_LOG_INFO));
    EXPECT_TRUE(Checked(dialog, IDC_TRAY_ICON_CHECK));
    Click(dialog, IDC_TRAY_ICON_CHECK);
    Click(dialog, IDC_TRAY_ICON_CHECK);
    Click(dialog, IDCANCEL);
    ASSERT_TRUE(Ended(shown_));

    // Cancel writes nothing and applies nothing, so the file is byte-identical and the global
    // keeps kFile's values.
    EXPECT_EQ(ReadBytes(ConfPath()), kFile);
    EXPECT_STREQ(g_agentConfig.SSLPort, "443");
    EXPECT_EQ(g_agentConfig.Check, 0);
    EXPECT_EQ(g_agentConfig.LogLevel, 2);
}

TEST_F(SettingsDialogTest, OkSavesOnlyTheEditedKeysAndAppliesThem) {
    HWND dialog = Open();
    ASSERT_NE(dialog, nullptr);
    SetText(dialog, IDC_SSL_PORT, "1443");
    SetText(dialog, IDC_CSPPORT, "9999");
    Click(dialog, IDC_TRAY_ICON_CHECK);
    // Turning logging off disables its level buttons and is saved as LogLevel 0.
    Click(dialog, IDC_LOG_ENABLE);
    EXPECT_FALSE(Enabled(dialog, IDC_LOG_INFO));
    Click(dialog, IDOK);
    ASSERT_TRUE(Ended(shown_));

    // Only the four edited values change, each in place behind its original separator; every other
    // line is kept as it was.
    EXPECT_EQ(ReadBytes(ConfPath()),
              "CSPIP   \t\t127.0.0.1\r\n"
              "CSPPort   \t\t9999\r\n"
              "SSLPort   \t\t1443\r\n"
              "LogLevel   \t\t0\r\n"
              "LogLevelSSL 2\r\n"
              "Check   \t\t1\r\n"
              "ChkMode   \t\t1\r\n"
              "SEC_OPTION strict\r\n"
              "AgencyWebSite http://help.agency.example\r\n");
    EXPECT_STREQ(g_agentConfig.SSLPort, "1443");
    EXPECT_EQ(g_agentConfig.Check, 1);
    EXPECT_EQ(g_agentConfig.LogLevel, 0);
    // The listener keeps its port until the next start.
    EXPECT_EQ(g_agentConfig.CSPPort, 8888);
}

TEST_F(SettingsDialogTest, ApplySavesAndStaysOpenAndDotsOpenTheLogFolder) {
    HWND dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // Trace is saved as LogLevel 3.
    Click(dialog, IDC_LOG_TRACE);
    Click(dialog, IDC_APPLY);
    // Apply writes the file and updates g_agentConfig without closing the dialog.
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_NE(ReadBytes(ConfPath()).find("LogLevel   \t\t3\r\n"), std::string::npos);
    EXPECT_EQ(g_agentConfig.LogLevel, 3);

    openedFolder.clear();
    Click(dialog, IDC_OPEN_LOG_FOLDER);
    char programFiles[MAX_PATH] = "";
    GetEnvironmentVariableA("ProgramFiles", programFiles, sizeof programFiles);
    // The log folder is built from ProgramFiles as Brennic\Pelorin\log and handed to the opener
    // hook.
    EXPECT_EQ(openedFolder, std::string(programFiles) + "\\Brennic\\Pelorin\\log");
    Click(dialog, IDCANCEL);
    EXPECT_TRUE(Ended(shown_));
}

}  // namespace
