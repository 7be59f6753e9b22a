#include "tray_icon.h"

#include <shellapi.h>

#include <mutex>

#include "agent_state.h"
#include "resource_ids.h"

namespace {

// The Shell 5.0 record: what the shell of every supported Windows understands.
constexpr DWORD kTrayRecordSize = NOTIFYICONDATAA_V2_SIZE;
#if defined(_WIN32) && !defined(_WIN64)
static_assert(kTrayRecordSize == 488);
#endif

std::mutex trayLock;
NOTIFYICONDATAA trayRecord{};
HMENU menuResource = nullptr;
HMENU trayMenu = nullptr;

HICON LoadAgentIcon(int iconId) {
    return LoadIconA(AgentInstance, MAKEINTRESOURCEA(iconId));
}

}  // namespace

void AddTrayIcon(HWND window) {
    std::lock_guard guard(trayLock);
    trayRecord = NOTIFYICONDATAA{};
    trayRecord.cbSize = kTrayRecordSize;
    trayRecord.hWnd = window;
    trayRecord.uID = IDI_TRAY_NORMAL;
    trayRecord.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    trayRecord.uCallbackMessage = WM_PROXY_TRAY;
    trayRecord.hIcon = LoadAgentIcon(IDI_TRAY_NORMAL);
    LoadStringA(AgentInstance, IDS_TRAY_TIP, trayRecord.szTip, sizeof trayRecord.szTip);
    Shell_NotifyIconA(NIM_ADD, &trayRecord);
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(trayRecord.hIcon));
}

void DeleteTrayIcon() {
    std::lock_guard guard(trayLock);
    if (trayRecord.hWnd) Shell_NotifyIconA(NIM_DELETE, &trayRecord);
}

int SetTrayIcon(int iconId) {
    HICON icon = LoadAgentIcon(iconId);
    HWND window;
    {
        std::lock_guard guard(trayLock);
        trayRecord.hIcon = icon;
        window = trayRecord.hWnd;
        if (window) Shell_NotifyIconA(NIM_MODIFY, &trayRecord);
    }
    // Sent outside the lock: the window's thread may itself be waiting for it.
    if (window) SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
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
