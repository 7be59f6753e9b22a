// The auto-close dialog on its own thread, with a stand-in agent window on that thread
// that records the switch it is sent, and the HKLM values it leaves.
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>

#include "agent_messages.h"
#include "agent_state.h"
#include "auto_close_dialog.h"
#include "Brisca.h"
#include "dialog_driver.h"
#include "install_dir.h"
#include "registry_win32.h"
#include "resource_ids.h"

namespace {

using namespace dialog_test;

constexpr char kAgentKey[] = "Software\\Brennic\\Pelorin";
constexpr char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

const wchar_t *Caption() {
    return BNDLG_GetLanguage() == kKoreanLanguage ? L"자동종료설정 - Pelorin"
                                                  : L"Auto Termination Configuration - Pelorin";
}

UINT lastSwitch = 0;

LRESULT CALLBACK RecordSwitch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PROXY_AUTOCLOSE_ON || message == WM_PROXY_AUTOCLOSE_OFF) lastSwitch = message;
    return DefWindowProcA(window, message, wParam, lParam);
}

std::optional<uint32_t> StoredAutoClose() {
    auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, kAgentKey, KEY_READ);
    return key ? key->ReadDword("AutoClose") : std::nullopt;
}

std::optional<std::string> StoredLogonStart() {
    auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, kRunKey, KEY_READ);
    return key ? key->ReadText("Brennic CSP") : std::nullopt;
}

std::string InstallFile(const char *name) {
    char programFiles[kPathBufferSize] = "";
    GetProgramFilesDir(programFiles, sizeof programFiles);
    return "\"" + std::string(programFiles) + "\\Brennic\\Pelorin\\" + name + "\"";
}

class AutoCloseDialogTest : public ::testing::Test {
protected:
    // HKLM of this process is a scratch key of its own: other test processes (and agents
    // started by the end-to-end tests) read the real AutoClose value meanwhile.
    void SetUp() override {
        AgentInstance = GetModuleHandleA(nullptr);
        lastSwitch = 0;
        scratch_ = "Software\\PelorinTest\\" + std::to_string(GetCurrentProcessId());
        HKEY root = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, scratch_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root,
                                  nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegOverridePredefKey(HKEY_LOCAL_MACHINE, root), ERROR_SUCCESS);
        RegCloseKey(root);
        // Values the dialog must leave alone unless "OK" is pressed.
        ASSERT_TRUE(RegistryKey::Create(HKEY_LOCAL_MACHINE, kAgentKey, KEY_ALL_ACCESS)->WriteDword("AutoClose", 7));
        ASSERT_TRUE(RegistryKey::Create(HKEY_LOCAL_MACHINE, kRunKey, KEY_ALL_ACCESS)->WriteText("Brennic CSP", "x"));
    }
    void TearDown() override {
        CloseLeftOpen(Caption());
        if (shown_.valid()) shown_.wait();
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        // Deepest first: a key goes only without subkeys.
        for (const char *key :
             {"\\Software\\Brennic\\Pelorin", "\\Software\\Brennic",
              "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "\\Software\\Microsoft\\Windows\\CurrentVersion",
              "\\Software\\Microsoft\\Windows", "\\Software\\Microsoft", "\\Software", ""})
            RegDeleteKeyA(HKEY_CURRENT_USER, (scratch_ + key).c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\PelorinTest");
    }

    HWND Open(int flag) {
        shown_ = std::async(std::launch::async, [flag] {
            HWND agent = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
            SetWindowLongPtrA(agent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordSwitch));
            AgentWindow = agent;
            const int result = AutoCloseDialog(AgentInstance, nullptr, flag);
            AgentWindow = nullptr;
            DestroyWindow(agent);
            return result;
        });
        return WaitForDialog(Caption());
    }

    std::future<int> shown_;
    std::string scratch_;
};

TEST_F(AutoCloseDialogTest, CheckingTheBoxSwitchesOnAndStartsTheRestorerAtLogon) {
    HWND dialog = Open(0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(Checked(dialog, IDC_USE_AUTO_CLOSE));
    // A second call while it is open does nothing.
    EXPECT_EQ(AutoCloseDialog(AgentInstance, nullptr, 0), 0);
    Click(dialog, IDC_USE_AUTO_CLOSE);
    Click(dialog, IDOK);
    ASSERT_TRUE(Ended(shown_));
    EXPECT_EQ(lastSwitch, static_cast<UINT>(WM_PROXY_AUTOCLOSE_ON));
    EXPECT_EQ(StoredAutoClose(), 1u);
    EXPECT_EQ(StoredLogonStart(), InstallFile("Torvick.exe"));
}

TEST_F(AutoCloseDialogTest, UncheckingTheBoxSwitchesOffAndStartsTheAgentAtLogon) {
    HWND dialog = Open(1);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Checked(dialog, IDC_USE_AUTO_CLOSE));
    Click(dialog, IDC_USE_AUTO_CLOSE);
    Click(dialog, IDOK);
    ASSERT_TRUE(Ended(shown_));
    EXPECT_EQ(lastSwitch, static_cast<UINT>(WM_PROXY_AUTOCLOSE_OFF));
    EXPECT_EQ(StoredAutoClose(), 0u);
    EXPECT_EQ(StoredLogonStart(), InstallFile("Pelorin.exe"));
}

TEST_F(AutoCloseDialogTest, CancelChangesNeitherTheFlagNorTheRegistry) {
    HWND dialog = Open(1);
    ASSERT_NE(dialog, nullptr);
    Click(dialog, IDC_USE_AUTO_CLOSE);
    Click(dialog, IDCANCEL);
    ASSERT_TRUE(Ended(shown_));
    EXPECT_EQ(lastSwitch, 0u);
    EXPECT_EQ(StoredAutoClose(), 7u);
    EXPECT_EQ(StoredLogonStart(), "x");
}

TEST(LogonStartCommand, QuotesThePathWithBlanks) {
    EXPECT_EQ(LogonStartCommand("C:\\Program Files", 1), "\"C:\\Program Files\\Brennic\\Pelorin\\Torvick.exe\"");
    EXPECT_EQ(LogonStartCommand("C:\\Program Files", 0), "\"C:\\Program Files\\Brennic\\Pelorin\\Pelorin.exe\"");
}

}  // namespace
