#include "agent_window.h"

#include "agent_messages.h"
#include "agent_state.h"
#include "control_channel.h"
#include "copy_data.h"
#include "enc_deny.h"
#include "install_dir.h"
#include "lifecycle.h"
#include "listener.h"
#include "log.h"
#include "menu_commands.h"
#include "auto_close.h"
#include "pending_services.h"
#include "protected_mode.h"
#include "slot_service.h"
#include "resource_ids.h"
#include "startup_faults.h"
#include "texts.h"
#include "tray_icon.h"

namespace {

// Committed at start; the reservation stays the program's default.
constexpr SIZE_T kThreadStackSize = 8192;

bool StartThread(LPTHREAD_START_ROUTINE procedure, HWND window) {
    HANDLE thread = CreateThread(nullptr, kThreadStackSize, procedure, window, 0, nullptr);
    if (!thread) return false;
    CloseHandle(thread);
    return true;
}

LRESULT OnCreate(HWND window) {
    WriteSavedSettings();
    AgentWindow = window;
    SetFatalErrorWindow(window);

    if (IsIEProtectedMode() == 1 && (StartupFaultForced("control") || !StartThread(SocketSendMessage, window)))
        SendMessageA(window, WM_DESTROY, 0, 0);
    // A shutdown that began here ends the creation: no listener after the tables are gone.
    if (ShutdownBegun()) return -1;
    if (StartupFaultForced("listener") || !StartThread(SockServerThread, window)) {
        SendMessageA(window, WM_DESTROY, 0, 0);
        return -2;
    }
    AddTrayIcon(window);
    LoadTrayMenu();
    return 0;
}

void OnProxyClose(DWORD processId, DWORD threadId) {
    if (AutoCloseFlag) PROCESSDIE(processId, threadId);
}

void ReloadBypassList() {
    char folder[kPathBufferSize + 32] = "";
    GetProgramFilesDir(folder, kPathBufferSize);
    lstrcatA(folder, "\\Brennic\\Pelorin");
    enc_deny_load(folder);
}

void CloseCertificateDialog() {
    if (HWND dialog = FindWindowW(nullptr, L"로그온할 인증서 선택")) EndDialog(dialog, 0);
}

}  // namespace

ATOM RegisterAgentClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = AgentWndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_AGENT));
    windowClass.hIconSm = windowClass.hIcon;
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszMenuName = MAKEINTRESOURCEA(IDR_AGENT_MENU);
    windowClass.lpszClassName = AgentClassName;
    return RegisterClassExA(&windowClass);
}

int CreateAgentWindow(HINSTANCE instance, int showFlag) {
    AgentInstance = instance;
    HWND window = CreateWindowExA(0, AgentClassName, AgentWindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                                  CW_USEDEFAULT, 0, nullptr, nullptr, instance, nullptr);
    if (!window) return 0;
    ShowWindow(window, showFlag);
    UpdateWindow(window);
    return 1;
}

LRESULT CALLBACK AgentWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return OnCreate(window);
    case WM_DESTROY:
        ShutdownAgent();
        return 0;
    case WM_QUERYENDSESSION:
        SendMessageA(window, WM_DESTROY, 0, 0);
        return 1;  // never veto the user's log-off or shutdown
    case WM_COPYDATA:
        if (!ShutdownBegun()) HandleCopyData(reinterpret_cast<const COPYDATASTRUCT *>(lParam));
        return 0;
    case WM_COMMAND:
        if (HandleMenuCommand(window, LOWORD(wParam))) return 0;
        break;
    case WM_PROXY_TRAY:
        if (lParam == WM_RBUTTONDOWN) ShowTrayMenu(window);
        return 0;
    case WM_PROXY_START:
        log_write(4, "[WM_PROXY_START] AutoCloseEnable : [%d] InsertPID(%d, %d);", static_cast<int>(AutoCloseFlag),
                  static_cast<int>(wParam), static_cast<int>(lParam));
        if (AutoCloseFlag && !ShutdownBegun()) InsertPID(static_cast<DWORD>(wParam), static_cast<DWORD>(lParam));
        return 0;
    case WM_PROXY_CLOSE:
        if (!ShutdownBegun()) OnProxyClose(static_cast<DWORD>(wParam), static_cast<DWORD>(lParam));
        return 0;
    case WM_PROXY_AUTOCLOSE_OFF:
        AutoCloseFlag = 0;
        return 0;
    case WM_PROXY_AUTOCLOSE_ON:
    case WM_PROXY_WS_AUTOCLOSE:
        AutoCloseFlag = 1;
        return 0;
    case WM_PROXY_RELOAD_ENCFILTER:
        if (!ShutdownBegun()) ReloadBypassList();
        return 0;
    case WM_PROXY_KEEPALIVE_OFF:
        debug_trace("Unuse Keepalive");
        KeepAliveSwitch = 0;
        if (!ShutdownBegun()) OnProxyClose(static_cast<DWORD>(wParam), static_cast<DWORD>(lParam));
        return 0;
    case WM_PROXY_COMPULSION_DESTROY:
        return 0;
    case WM_PROXY_CLOSE_CERT_DIALOG:
        CloseCertificateDialog();
        return 0;
    case WM_PROXY_CLOSE_SESSIONS:
        if (!ShutdownBegun()) {
            AcquirePidLock();
            sman_close_owner(static_cast<int32_t>(wParam));
            ReleasePidLock();
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int RunAgentMessageLoop(HINSTANCE instance) {
    HACCEL accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDR_AGENT_ACCELERATORS));
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (!TranslateAcceleratorA(message.hwnd, accelerators, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return static_cast<int>(message.wParam);
}
