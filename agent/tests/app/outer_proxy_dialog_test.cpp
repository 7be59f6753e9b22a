// The outer-proxy dialogs on their own thread over a seeded record of saved browser
// settings; "OK" must leave a new record in place, "Cancel" the old one.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <future>
#include <string>

#include "agent_config.h"
#include "agent_state.h"
#include "Brisca.h"
#include "dialog_driver.h"
#include "lifecycle.h"
#include "outer_proxy_dialog.h"
#include "resource_ids.h"

namespace {

using namespace dialog_test;

// The Korean choice follows the dialog language that BNDLG_GetLanguage reports. Each caption must
// match its dialog's title exactly, because the driver finds dialogs only by caption.
bool KoreanDialogs() {
    return BNDLG_GetLanguage() == kKoreanLanguage;
}
// The outer dialog's caption is chosen by IsKoreanSystem, while the dial-up and LAN captions below
// are chosen by KoreanDialogs.
const wchar_t *OuterCaption() {
    return IsKoreanSystem() ? L"외부 프록시 설정" : L"Proxy Setting";
}
const wchar_t *DialupCaption() {
    return KoreanDialogs() ? L"프록시 설정" : L"Dialog";
}
const wchar_t *LanCaption() {
    return KoreanDialogs() ? L"프록시 서버 설정" : L"Proxy Server Setting";
}

class OuterProxyDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        AgentInstance = GetModuleHandleA(nullptr);
        std::snprintf(g_agentConfig.CSPIP, sizeof g_agentConfig.CSPIP, "127.0.0.1");
        g_agentConfig.CSPPort = 8888;
        SavedBrowserSettings saved;
        saved.AgentProxyString = "http=127.0.0.1:8888";
        saved.SavedProxyEnable = 1;
        saved.SavedProxyServer = "http=ie.example:3128";
        saved.Ns4ProxyType = 1;
        saved.Ns4ProxyHost = "127.0.0.1";  // the agent itself
        saved.Ns4ProxyPort = "8888";
        saved.Ns6ProxyType = 0;
        saved.DialupEntries = {{"Office", {}, 1, "http=dial.example:80"}, {"Home", {}, 0, ""}};
        PublishBrowserSettings(saved);
        // before_ keeps the address of the published record, so a test can tell whether OK
        // replaced it (new address) or Cancel left it (same address).
        before_ = &CurrentBrowserSettings();
    }
    void TearDown() override {
        // The dial-up entry dialog, which the outer one opens, is cancelled first, then the LAN
        // and outer dialogs. The wait then lets the dialog thread return before the next test
        // starts.
        for (const wchar_t *caption : {DialupCaption(), LanCaption(), OuterCaption()}) CloseLeftOpen(caption);
        if (shown_.valid()) shown_.wait();
    }

    template <typename Show>
    HWND Open(Show show, const wchar_t *caption) {
        // launch::async forces a separate thread, so the modal loop runs there and the test thread
        // stays free to send it messages. WaitForDialog gives nullptr after about five seconds
        // (500 × 10 ms).
        shown_ = std::async(std::launch::async, show);
        return WaitForDialog(caption);
    }

    std::future<int> shown_;
    const SavedBrowserSettings *before_ = nullptr;
};

TEST_F(OuterProxyDialogTest, LanDialogOpensAndSavesTheSameProxyForAll) {
    HWND dialog = Open([] { return LanProxyDialog(AgentInstance, nullptr); }, LanCaption());
    ASSERT_NE(dialog, nullptr);
    // Netscape 4 is the agent itself and, handled after Internet Explorer, unchecks the box.
    EXPECT_FALSE(Checked(dialog, IDC_USE_LAN_PROXY));
    // Host and port are split out of the saved "http=ie.example:3128".
    EXPECT_EQ(Text(dialog, IDC_IE_PROXY_HOST), "ie.example");
    EXPECT_EQ(Text(dialog, IDC_IE_PROXY_PORT), "3128");
    // The Netscape 4 host was the agent itself, so it is shown empty.
    EXPECT_EQ(Text(dialog, IDC_NS4_PROXY_HOST), "");
    EXPECT_FALSE(Enabled(dialog, IDC_IE_PROXY_HOST));

    Click(dialog, IDC_USE_LAN_PROXY);
    EXPECT_TRUE(Enabled(dialog, IDC_IE_PROXY_HOST));
    EXPECT_TRUE(Enabled(dialog, IDC_NS6_PROXY_PORT));
    // Same-for-all copies the Internet Explorer host and port into the Netscape fields and
    // disables them, leaving only the Internet Explorer fields editable.
    Click(dialog, IDC_SAME_PROXY_FOR_ALL);
    EXPECT_EQ(Text(dialog, IDC_NS4_PROXY_HOST), "ie.example");
    EXPECT_EQ(Text(dialog, IDC_NS6_PROXY_PORT), "3128");
    EXPECT_FALSE(Enabled(dialog, IDC_NS4_PROXY_HOST));
    EXPECT_TRUE(Enabled(dialog, IDC_IE_PROXY_HOST));

    // The edits hold no more than the saved entry can.
    EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_IE_PROXY_HOST, EM_GETLIMITTEXT, 0, 0), 116);
    // Five characters are enough for any port up to 65535.
    EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_IE_PROXY_PORT, EM_GETLIMITTEXT, 0, 0), 5);

    Click(dialog, IDOK);
    ASSERT_TRUE(Ended(shown_));
    const SavedBrowserSettings &now = CurrentBrowserSettings();
    EXPECT_NE(&now, before_);  // a new record; the old one stays readable
    EXPECT_EQ(before_->Ns4ProxyHost, "127.0.0.1");
    // OK rebuilds the server string as "http=host:port" and gives both Netscape entries proxy type
    // 1 with the shared host and port.
    EXPECT_EQ(now.SavedProxyEnable, 1);
    EXPECT_EQ(now.SavedProxyServer, "http=ie.example:3128");
    EXPECT_EQ(now.Ns4ProxyType, 1);
    EXPECT_EQ(now.Ns4ProxyHost, "ie.example");
    EXPECT_EQ(now.Ns6ProxyType, 1);
    EXPECT_EQ(now.Ns6ProxyPort, "3128");
}

TEST_F(OuterProxyDialogTest, LanDialogCancelKeepsTheRecord) {
    HWND dialog = Open([] { return LanProxyDialog(AgentInstance, nullptr); }, LanCaption());
    ASSERT_NE(dialog, nullptr);
    Click(dialog, IDC_USE_LAN_PROXY);
    Click(dialog, IDCANCEL);
    ASSERT_TRUE(Ended(shown_));
    // Cancel after toggling the box publishes nothing, so the record's address is unchanged.
    EXPECT_EQ(&CurrentBrowserSettings(), before_);
}

TEST_F(OuterProxyDialogTest, DialupEntryFromTheListIsChangedAndUncheckingRemovesItsProxy) {
    HWND outer = Open([] { return OuterProxyDialog(AgentInstance, nullptr); }, OuterCaption());
    ASSERT_NE(outer, nullptr);
    HWND list = GetDlgItem(outer, IDC_DIALUP_LIST);
    // The rows come from DialupEntries in the order they were seeded.
    ASSERT_EQ(ListView_GetItemCount(list), 2);
    char name[64] = "";
    ListView_GetItemText(list, 0, 0, name, sizeof name);
    EXPECT_STREQ(name, "Office");
    EXPECT_EQ(OuterProxyDialog(AgentInstance, nullptr), 0);  // one at a time

    ListView_SetItemState(list, 0, LVIS_SELECTED, LVIS_SELECTED);
    // The command is posted rather than sent because it opens a modal dialog, and SendMessageW
    // would block the test thread until that dialog closed.
    PostMessageW(outer, WM_COMMAND, IDC_DIALUP_SETTING, 0);
    HWND entry = WaitForDialog(DialupCaption());
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(Checked(entry, IDC_USE_DIALUP_PROXY));
    EXPECT_EQ(Text(entry, IDC_DIALUP_PROXY_HOST), "dial.example");
    EXPECT_EQ(Text(entry, IDC_DIALUP_PROXY_PORT), "80");
    // After OK the entry's string becomes "http=dial.example:8080", with the host kept and the
    // port replaced.
    SetText(entry, IDC_DIALUP_PROXY_PORT, "8080");
    Click(entry, IDOK);
    // This polls for up to two seconds (200 × 10 ms) until the entry dialog is gone, so the record
    // is read only after OK has published it.
    for (int i = 0; i < 200 && FindOwnDialog(DialupCaption()); ++i) Sleep(10);
    EXPECT_EQ(CurrentBrowserSettings().DialupEntries[0].httpProxy, "http=dial.example:8080");

    PostMessageW(outer, WM_COMMAND, IDC_DIALUP_SETTING, 0);
    entry = WaitForDialog(DialupCaption());
    ASSERT_NE(entry, nullptr);
    Click(entry, IDC_USE_DIALUP_PROXY);
    EXPECT_FALSE(Enabled(entry, IDC_DIALUP_PROXY_HOST));
    Click(entry, IDOK);
    for (int i = 0; i < 200 && FindOwnDialog(DialupCaption()); ++i) Sleep(10);
    // Unchecking clears only the Office entry's proxy flag; Home stays second and untouched.
    EXPECT_EQ(CurrentBrowserSettings().DialupEntries[0].hasHttpProxy, 0);
    EXPECT_EQ(CurrentBrowserSettings().DialupEntries[1].name, "Home");

    Click(outer, IDOK);
    EXPECT_TRUE(Ended(shown_));
}

TEST_F(OuterProxyDialogTest, UnknownEntryOpensEmptyAndOkChangesNothing) {
    // "Gone" names no seeded entry, so the dialog opens unchecked and empty, and OK publishes no
    // new record.
    HWND entry = Open([] { return DialupProxyDialog(AgentInstance, nullptr, "Gone"); }, DialupCaption());
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(Checked(entry, IDC_USE_DIALUP_PROXY));
    EXPECT_EQ(Text(entry, IDC_DIALUP_PROXY_HOST), "");
    Click(entry, IDOK);
    ASSERT_TRUE(Ended(shown_));
    EXPECT_EQ(&CurrentBrowserSettings(), before_);
}

}  // namespace
