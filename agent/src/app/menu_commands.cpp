#include "menu_commands.h"

#include "agent_state.h"
#include "lifecycle.h"
#include "log.h"
#include "netscape_prefs.h"
#include "pending_services.h"
#include "resource_ids.h"
#include "small_dialogs.h"

namespace {

constexpr DWORD kNetscapeSettleMs = 2000;

void ShowSessionInfo(HWND window) {
    try {
        SessionListDialog(AgentInstance, window);
    } catch (...) {
        log_write(0, "exception Session Info ??? at %s (line: %d)\n", __FILE__, __LINE__);
        debug_trace("exception Session Info ??? at %s (line: %d)\n", __FILE__, __LINE__);
    }
}

// Asks the user to close every Netscape window; false when the user cancels.
bool WaitForNetscapeClosed(HWND &waitBox) {
    while (!IsNetscapeClosed()) {
        if (waitBox) DestroyWindow(waitBox);
        waitBox = nullptr;
        const wchar_t *text = IsKoreanSystem()
                                  ? L"네스케이프 브라우저 프록시 설정을 수행할수 없습니다.\n\n설치를 계속하기 위해서는 "
                                    L"네스케이프 브라우저를 모두 닫고\n\n'확인' 버튼을 누르십시오.\n\n설치를 취소 "
                                    L"하시려면 '취소' 버튼을 누르십시오."
                                  : L"Fail to Netscape Proxy Setting.If you want to continue installization, "
                                    L"\n\nclose all Netscape browsers in use and press 'OK' button. \n\nIf don't "
                                    L"want to continue, press 'd' button";
        if (MessageBoxW(nullptr, text, L"Korvan Pelorin", MB_OKCANCEL | MB_ICONEXCLAMATION | MB_SYSTEMMODAL) != IDOK)
            return false;
        waitBox = WaitBox(nullptr);
    }
    return true;
}

void NetscapeProxySetting() {
    HWND waitBox = WaitBox(nullptr);
    if (WaitForNetscapeClosed(waitBox)) {
        Sleep(kNetscapeSettleMs);
        PointNetscapeAtAgent();
    }
    if (waitBox) DestroyWindow(waitBox);
}

}  // namespace

bool HandleMenuCommand(HWND window, WORD commandId) {
    switch (commandId) {
    case IDM_SESSION_INFO:
        ShowSessionInfo(window);
        return true;
    case IDM_PROXY_SETTING:
        OuterProxyDialog(AgentInstance, window);
        return true;
    case IDM_NOTHING:
        return true;
    case IDM_NETSCAPE_SETTING:
        NetscapeProxySetting();
        return true;
    case IDM_AUTO_CLOSE:
        AutoCloseDialog(AgentInstance, window, AutoCloseFlag);
        return true;
    case IDM_CONF_SETTING:
        SettingsDialog(AgentInstance, window);
        return true;
    case IDM_ABOUT:
        AboutDialog(AgentInstance, window);
        return true;
    case IDM_EXIT:
        DestroyWindow(window);
        return true;
    }
    return false;
}
