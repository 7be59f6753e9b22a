// The window's parts that need no second process: accelerators in the message loop,
// the certificate dialog that message 1073 ends, the wait box and the window's icon.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <vector>

#include "agent_messages.h"
#include "agent_state.h"
#include "agent_window.h"
#include "resource_ids.h"
#include "shown_icon.h"
#include "small_dialogs.h"
#include "tray_icon.h"

namespace {

using namespace std::chrono_literals;

std::vector<WPARAM> commandsSeen;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) commandsSeen.push_back(wParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeRecordingWindow() {
    static ATOM atom = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "PelorinTestRecorder";
        return RegisterClassA(&windowClass);
    }();
    return CreateWindowA(MAKEINTATOM(atom), "recorder", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

void SetAltKey(bool down) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_MENU] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

// Posts the characters with or without Alt held, then runs the agent's loop to its end.
std::vector<WPARAM> CommandsFromTyping(std::initializer_list<char> characters, bool altDown) {
    commandsSeen.clear();
    HWND window = MakeRecordingWindow();
    SetAltKey(altDown);
    const LPARAM altContext = altDown ? 0x20000001 : 1;
    for (char c : characters) PostMessageA(window, altDown ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(c), altContext);
    PostQuitMessage(7);
    EXPECT_EQ(RunAgentMessageLoop(GetModuleHandleA(nullptr)), 7);
    SetAltKey(false);
    DestroyWindow(window);
    return commandsSeen;
}

TEST(AgentAccelerators, TableHoldsAltSlashAndAltQuestionMarkForAbout) {
    HACCEL table = LoadAcceleratorsA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_AGENT_ACCELERATORS));
    ASSERT_NE(table, nullptr);
    ACCEL entries[8];
    ASSERT_EQ(CopyAcceleratorTableA(table, entries, 8), 2);
    for (const ACCEL &entry : entries) {
        if (&entry == entries + 2) break;
        EXPECT_EQ(entry.cmd, IDM_ABOUT);
        EXPECT_EQ(entry.fVirt & (FVIRTKEY | FALT), FALT);
    }
    EXPECT_EQ(entries[0].key, '/');
    EXPECT_EQ(entries[1].key, '?');
}

TEST(AgentAccelerators, AltSlashAndAltQuestionMarkBecomeTheAboutCommand) {
    const auto commands = CommandsFromTyping({'/', '?'}, true);
    ASSERT_EQ(commands.size(), 2u);
    for (WPARAM command : commands) {
        EXPECT_EQ(LOWORD(command), IDM_ABOUT);
        EXPECT_EQ(HIWORD(command), 1);  // from an accelerator
    }
}

TEST(AgentAccelerators, SlashWithoutAltIsNoCommand) {
    EXPECT_TRUE(CommandsFromTyping({'/', '?'}, false).empty());
}

INT_PTR CALLBACK PlainDialogProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

// A modal dialog titled as the certificate-selection dialog, on its own thread.
std::future<INT_PTR> OpenCertificateDialog() {
    return std::async(std::launch::async, [] {
        alignas(4) std::vector<BYTE> buffer(512);
        auto *dialog = reinterpret_cast<DLGTEMPLATE *>(buffer.data());
        dialog->style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
        dialog->cx = 100;
        dialog->cy = 50;
        auto *words = reinterpret_cast<WORD *>(dialog + 1);
        *words++ = 0;  // no menu
        *words++ = 0;  // standard dialog class
        const wchar_t title[] = L"로그온할 인증서 선택";
        std::memcpy(words, title, sizeof title);
        return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog, nullptr, PlainDialogProc, 0);
    });
}

TEST(AgentWindowMessages, CloseCertDialogEndsTheSelectionDialogWithZero) {
    auto result = OpenCertificateDialog();
    HWND found = nullptr;
    for (int i = 0; i < 500 && !(found && IsWindowVisible(found)); ++i, Sleep(10))
        found = FindWindowW(nullptr, L"로그온할 인증서 선택");
    ASSERT_NE(found, nullptr);

    EXPECT_EQ(AgentWndProc(nullptr, WM_PROXY_CLOSE_CERT_DIALOG, 0, 0), 0);
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(result.get(), 0);
}

TEST(AgentWindowMessages, CloseCertDialogWithoutDialogDoesNothing) {
    EXPECT_EQ(AgentWndProc(nullptr, WM_PROXY_CLOSE_CERT_DIALOG, 0, 0), 0);
}

TEST(WaitBox, ShowsTheWaitTextWithoutButtons) {
    AgentInstance = GetModuleHandleA(nullptr);
    HWND box = WaitBox(nullptr);
    ASSERT_NE(box, nullptr);
    wchar_t text[256] = L"";
    HWND child = GetWindow(box, GW_CHILD);
    ASSERT_NE(child, nullptr);
    GetWindowTextW(child, text, 256);
    const bool korean = GetSystemDefaultLangID() == kKoreanLanguage;
    EXPECT_STREQ(text, korean ? L"네스케이프 프록시 설정을 수행중에 있습니다. 잠시만 기다려 주십시오...."
                              : L"Processing Netscape Proxy Setting. Wait a Moment ...");
    EXPECT_EQ(GetWindow(child, GW_HWNDNEXT), nullptr);
    wchar_t caption[16] = L"x";
    GetWindowTextW(box, caption, 16);
    EXPECT_STREQ(caption, L"");
    DestroyWindow(box);
}

TEST(TrayIcon, SetTrayIconChangesTheWindowsLargeIcon) {
    AgentInstance = GetModuleHandleA(nullptr);
    HWND window = MakeRecordingWindow();
    AddTrayIcon(window);  // the null display driver has no tray: only the window is checked
    const auto iconOf = [window] { return reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_BIG, 0)); };
    EXPECT_EQ(iconOf(), LoadIconA(AgentInstance, MAKEINTRESOURCEA(IDI_TRAY_NORMAL)));
    EXPECT_EQ(SetTrayIcon(IDI_TRAY_SSL_OPENING), 1);
    EXPECT_EQ(iconOf(), LoadIconA(AgentInstance, MAKEINTRESOURCEA(IDI_TRAY_SSL_OPENING)));
    EXPECT_EQ(SetTrayIcon(IDI_TRAY_NORMAL), 1);
    EXPECT_EQ(iconOf(), LoadIconA(AgentInstance, MAKEINTRESOURCEA(IDI_TRAY_NORMAL)));
    DeleteTrayIcon();
    DestroyWindow(window);
}

// The icon shown is asked for again by every connection: the repeat sends nothing.
TEST(TrayIcon, ARepeatedIconIsNotSentAgain) {
    AgentInstance = GetModuleHandleA(nullptr);
    HWND window = MakeRecordingWindow();
    AddTrayIcon(window);
    const auto iconOf = [window] { return reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_BIG, 0)); };
    HICON normal = LoadIconA(AgentInstance, MAKEINTRESOURCEA(IDI_TRAY_NORMAL));
    HICON opening = LoadIconA(AgentInstance, MAKEINTRESOURCEA(IDI_TRAY_SSL_OPENING));
    EXPECT_EQ(SetTrayIcon(IDI_TRAY_NORMAL), 1);  // after the entry was added: not yet known, sent
    HICON marker = LoadIconA(nullptr, IDI_QUESTION);
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(marker));
    EXPECT_EQ(SetTrayIcon(IDI_TRAY_NORMAL), 1);
    EXPECT_EQ(iconOf(), marker);
    EXPECT_EQ(SetTrayIcon(IDI_TRAY_SSL_OPENING), 1);
    EXPECT_EQ(iconOf(), opening);
    EXPECT_EQ(SetTrayIcon(IDI_TRAY_NORMAL), 1);
    EXPECT_EQ(iconOf(), normal);
    DeleteTrayIcon();
    DestroyWindow(window);
}

// Changes that overlap: what shows is known again only once none is on its way and the
// last one begun ended last.
TEST(ShownIcon, SkipsOnlyWhatIsKnownToShow) {
    struct Case {
        const char *name;
        void (*steps)(ShownIcon &);
        int asked;
        bool sent;
    };
    const Case cases[] = {
        {"nothing known yet", [](ShownIcon &) {}, 224, true},
        {"the same icon shows", [](ShownIcon &s) { s.Done(s.Begin(224), 224); }, 224, false},
        {"another icon shows", [](ShownIcon &s) { s.Done(s.Begin(4110), 4110); }, 224, true},
        {"a change on its way", [](ShownIcon &s) { s.Begin(224); }, 224, true},
        {"two changes ended in order",
         [](ShownIcon &s) {
             uint64_t first = s.Begin(4110), second = s.Begin(224);
             s.Done(first, 4110);
             s.Done(second, 224);
         },
         224, false},
        {"two changes ended out of order",
         [](ShownIcon &s) {
             uint64_t first = s.Begin(4110), second = s.Begin(224);
             s.Done(second, 224);
             s.Done(first, 4110);
         },
         4110, true},
        {"the entry added again",
         [](ShownIcon &s) {
             s.Done(s.Begin(224), 224);
             s.Forget();
         },
         224, true},
        {"a change that ends after the entry was added again",
         [](ShownIcon &s) {
             uint64_t ticket = s.Begin(4110);
             s.Forget();
             s.Done(ticket, 4110);
         },
         4110, true},
    };
    for (const Case &c : cases) {
        ShownIcon shown;
        c.steps(shown);
        EXPECT_EQ(shown.Begin(c.asked) != 0, c.sent) << c.name;
    }
}

}  // namespace

namespace {

struct MenuEntry {
    UINT id;  // 0 for a separator
    const wchar_t *text;
};

std::vector<MenuEntry> Entries(HMENU menu) {
    std::vector<MenuEntry> entries;
    static wchar_t texts[32][64];
    for (int i = 0; i < GetMenuItemCount(menu) && i < 32; ++i) {
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STRING;
        item.dwTypeData = texts[i];
        item.cch = 64;
        GetMenuItemInfoW(menu, i, TRUE, &item);
        entries.push_back({(item.fType & MFT_SEPARATOR) ? 0 : item.wID, (item.fType & MFT_SEPARATOR) ? L"" : texts[i]});
    }
    return entries;
}

void ExpectEntries(HMENU menu, std::initializer_list<MenuEntry> expected) {
    const auto entries = Entries(menu);
    ASSERT_EQ(entries.size(), expected.size());
    size_t i = 0;
    for (const MenuEntry &want : expected) {
        EXPECT_EQ(entries[i].id, want.id) << i;
        EXPECT_STREQ(entries[i].text, want.text) << i;
        ++i;
    }
}

TEST(TrayMenu, EnglishAndKoreanSubMenusListTheSameCommandsButAutoClose) {
    HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_AGENT_MENU));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 2);
    ExpectEntries(GetSubMenu(menu, 0), {{IDM_SESSION_INFO, L"Session Info..."},
                                        {0, L""},
                                        {IDM_NETSCAPE_SETTING, L"Netscape Proxy Setting ..."},
                                        {IDM_PROXY_SETTING, L"Proxy Setting..."},
                                        {0, L""},
                                        {IDM_ABOUT, L"About Korvan Proxy..."},
                                        {0, L""},
                                        {IDM_CONF_SETTING, L"Conf Setting"},
                                        {0, L""},
                                        {IDM_EXIT, L"E&xit"}});
    ExpectEntries(GetSubMenu(menu, 1), {{IDM_SESSION_INFO, L"세션정보보기"},
                                        {0, L""},
                                        {IDM_NETSCAPE_SETTING, L"네스케이프 설정 ..."},
                                        {IDM_PROXY_SETTING, L"외부프록시 설정..."},
                                        {IDM_AUTO_CLOSE, L"자동종료설정..."},
                                        {0, L""},
                                        {IDM_ABOUT, L"Pelorin 정보"},
                                        {0, L""},
                                        {IDM_CONF_SETTING, L"환경 설정"},
                                        {0, L""},
                                        {IDM_EXIT, L"&닫기"}});
    DestroyMenu(menu);
}

}  // namespace
