// The warning runs as it does for a handshake: on its own thread, answered by
// another thread that finds it by caption and presses its buttons.
#include <gtest/gtest.h>

#include <future>
#include <list>
#include <string>

#include "Brisca.h"
#include "agent_state.h"
#include "resource_ids.h"
#include "small_dialogs.h"

namespace {

using namespace std::chrono_literals;

const wchar_t *WarningCaption() {
    return BNDLG_GetLanguage() == kKoreanLanguage ? L"서버검증오류" : L"Server Certificate Verify Error";
}

// This process's warning: CTest runs other test processes on the same desktop.
HWND FindOwnWarning() {
    HWND dialog = nullptr;
    while ((dialog = FindWindowExW(nullptr, dialog, L"#32770", WarningCaption()))) {
        DWORD processId = 0;
        GetWindowThreadProcessId(dialog, &processId);
        if (processId == GetCurrentProcessId()) return dialog;
    }
    return nullptr;
}

// Visible only once its initialisation (message, focus) is done.
HWND WaitForWarning() {
    for (int i = 0; i < 500; ++i) {
        if (HWND dialog = FindOwnWarning(); dialog && IsWindowVisible(dialog)) return dialog;
        Sleep(10);
    }
    return nullptr;
}

std::string MessageShown(HWND dialog) {
    char text[4096] = "";
    GetDlgItemTextA(dialog, IDC_WARNING_MESSAGE, text, sizeof text);
    return text;
}

void Press(HWND dialog, int buttonId) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, buttonId)));
}

// Presses the button; the warning's answer, or -1 when none comes.
int PressAndAnswer(HWND dialog, int buttonId, std::future<int> &answer) {
    Press(dialog, buttonId);
    return answer.wait_for(5s) == std::future_status::ready ? answer.get() : -1;
}

class ServerCertWarningTest : public ::testing::Test {
protected:
    void SetUp() override { AgentInstance = GetModuleHandleA(nullptr); }
    // A failed check must not leave a warning open (its thread would never end).
    void TearDown() override {
        while (HWND dialog = FindOwnWarning()) {
            Press(dialog, IDC_STOP);
            Sleep(50);
        }
    }

    // Kept by the fixture, so a failed test closes its warning (TearDown) before the
    // future's destructor waits for the warning's thread.
    std::future<int> &Open(std::string message) {
        return opened_.emplace_back(std::async(std::launch::async, [message] {
            return ServerCertWarning(AgentInstance, nullptr, message.c_str(), nullptr);
        }));
    }

private:
    std::list<std::future<int>> opened_;
};

TEST_F(ServerCertWarningTest, ContinueAnswersOneAndEscapeLeavesTheChoiceOpen) {
    auto &answer = Open("certificate expired");
    HWND dialog = WaitForWarning();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(MessageShown(dialog), "certificate expired");
    GUITHREADINFO focus{};
    focus.cbSize = sizeof focus;
    ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &focus));
    // Other test processes share the desktop and may hold the activation; whenever the
    // warning has it, the focus is on "Stop".
    if (focus.hwndActive == dialog) { EXPECT_EQ(focus.hwndFocus, GetDlgItem(dialog, IDC_STOP)); }

    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(answer.wait_for(200ms), std::future_status::timeout);

    EXPECT_EQ(PressAndAnswer(dialog, IDC_CONTINUE, answer), 1);
}

TEST_F(ServerCertWarningTest, StopAnswersZero) {
    auto &answer = Open("unknown issuer");
    HWND dialog = WaitForWarning();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(PressAndAnswer(dialog, IDC_STOP, answer), 0);
}

TEST_F(ServerCertWarningTest, SecondWarningWhileOneIsOpenAnswersZeroAtOnce) {
    auto &first = Open("first");
    HWND dialog = WaitForWarning();
    ASSERT_NE(dialog, nullptr);

    auto &second = Open("second");
    ASSERT_EQ(second.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(second.get(), 0);
    EXPECT_EQ(MessageShown(dialog), "first");

    EXPECT_EQ(PressAndAnswer(dialog, IDC_CONTINUE, first), 1);

    // The flag is free again: a later warning is shown.
    auto &third = Open("third");
    dialog = WaitForWarning();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(MessageShown(dialog), "third");
    EXPECT_EQ(PressAndAnswer(dialog, IDC_STOP, third), 0);
}

TEST_F(ServerCertWarningTest, LongMessageIsCutTo2047Characters) {
    auto &answer = Open(std::string(5000, 'x'));
    HWND dialog = WaitForWarning();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(MessageShown(dialog), std::string(2047, 'x'));
    EXPECT_EQ(PressAndAnswer(dialog, IDC_STOP, answer), 0);
}

}  // namespace
