#include "tray_icon.h"

#include <shellapi.h>

#include <mutex>

#include "agent_state.h"
#include "resource_ids.h"
#include "shown_icon.h"

namespace {

// The Shell 5.0 record: what the shell of every supported Windows understands.
constexpr DWORD kTrayRecordSize = NOTIFYICONDATAA_V2_SIZE;
#if defined(_WIN32) && !defined(_WIN64)
static_assert(kTrayRecordSize == 488);
#endif

std::mutex trayLock;
NOTIFYICONDATAA trayRecord{};
ShownIcon shownIcon;
HMENU menuResource = nullptr;
HMENU trayMenu = nullptr;

HICON LoadAgentIcon(int iconId) {
    return LoadIconA(AgentInstance, MAKEINTRESOURCEA(iconId));
}

}  // namespace

// The lock guards the record only. The shell is always called with a copy, outside the
// lock: it may send to the agent's window while it handles the call, and the window's
// thread may be waiting for the lock (the shutdown removes the icon), which would
// otherwise hold both for good.
void AddTrayIcon(HWND window) {
    NOTIFYICONDATAA added{};
    added.cbSize = kTrayRecordSize;
    added.hWnd = window;
    added.uID = IDI_TRAY_NORMAL;
    added.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    added.uCallbackMessage = WM_PROXY_TRAY;
    added.hIcon = LoadAgentIcon(IDI_TRAY_NORMAL);
    LoadStringA(AgentInstance, IDS_TRAY_TIP, added.szTip, sizeof added.szTip);
    {
        std::lock_guard guard(trayLock);
        trayRecord = added;
        shownIcon.Forget();
    }
    Shell_NotifyIconA(NIM_ADD, &added);
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(added.hIcon));
}

void DeleteTrayIcon() {
    NOTIFYICONDATAA removed;
    {
        std::lock_guard guard(trayLock);
        removed = trayRecord;
        trayRecord.hWnd = nullptr;  // later icon changes no longer reach the shell
        shownIcon.Forget();
    }
    if (removed.hWnd) Shell_NotifyIconA(NIM_DELETE, &removed);
}

// Every connection thread calls this as it ends, and the icon has usually not changed:
// then the window system is not touched at all. A thread's first call into it sets up
// the thread's window-system state, several server round trips under Wine.
int SetTrayIcon(int iconId) {
    uint64_t ticket = 0;
    {
        std::lock_guard guard(trayLock);
        if (trayRecord.hWnd) ticket = shownIcon.Begin(iconId);
    }
    if (ticket == 0) return 1;
    HICON icon = LoadAgentIcon(iconId);
    NOTIFYICONDATAA changed;
    {
        std::lock_guard guard(trayLock);
        trayRecord.hIcon = icon;
        changed = trayRecord;
        if (!changed.hWnd) {  // removed meanwhile
            shownIcon.Done(ticket, iconId);
            return 1;
        }
    }
    Shell_NotifyIconA(NIM_MODIFY, &changed);
    SendMessageA(changed.hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    std::lock_guard guard(trayLock);
    shownIcon.Done(ticket, iconId);
    return 1;
}

void LoadTrayMenu() {
    menuResource = LoadMenuA(AgentInstance, MAKEINTRESOURCEA(IDR_AGENT_MENU));
    trayMenu = menuResource ? GetSubMenu(menuResource, IsKoreanSystem() ? 1 : 0) : nullptr;
}

void ShowTrayMenu(HWND window) {
    if (!trayMenu) return;
    POINT cursor{};
    GetCursorPos(&cursor);
    SetForegroundWindow(window);
    TrackPopupMenu(trayMenu, TPM_RIGHTBUTTON | TPM_RIGHTALIGN | TPM_BOTTOMALIGN, cursor.x, cursor.y, 0, window,
                   nullptr);
}

void DestroyTrayMenu() {
    if (menuResource) DestroyMenu(menuResource);
    menuResource = trayMenu = nullptr;
}
