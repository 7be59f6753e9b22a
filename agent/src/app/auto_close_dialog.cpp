#include "auto_close_dialog.h"

#include <atomic>

#include "agent_messages.h"
#include "agent_state.h"
#include "Brisca.h"
#include "install_dir.h"
#include "registry_win32.h"
#include "resource_ids.h"

namespace {

constexpr char kAgentKey[] = "Software\\Brennic\\Pelorin";
constexpr char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kRunValue[] = "Brennic CSP";

std::atomic_flag autoCloseOpen = ATOMIC_FLAG_INIT;

INT_PTR CALLBACK AutoCloseProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        CheckDlgButton(dialog, IDC_USE_AUTO_CLOSE, lParam == 1 ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
    case IDOK: {
        const int state = IsDlgButtonChecked(dialog, IDC_USE_AUTO_CLOSE) == BST_CHECKED ? 1 : 0;
        SendMessageA(AgentWindow, state ? WM_PROXY_AUTOCLOSE_ON : WM_PROXY_AUTOCLOSE_OFF, 0, 0);
        WriteAutoCloseSetting(state);
        EndDialog(dialog, 1);
        return TRUE;
    }
    case IDCANCEL:
        EndDialog(dialog, 2);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

std::string LogonStartCommand(const std::string &programFilesDir, int state) {
    const std::string folder = programFilesDir + "\\Brennic\\Pelorin\\";
    return "\"" + folder + (state == 1 ? "Torvick.exe" : "Pelorin.exe") + "\"";
}

int WriteAutoCloseSetting(int state) {
    if (auto key = RegistryKey::Create(HKEY_LOCAL_MACHINE, kAgentKey, KEY_ALL_ACCESS))
        key->WriteDword("AutoClose", static_cast<uint32_t>(state));
    if (auto run = RegistryKey::Open(HKEY_LOCAL_MACHINE, kRunKey, KEY_ALL_ACCESS)) {
        char programFiles[kPathBufferSize] = "";
        GetProgramFilesDir(programFiles, sizeof programFiles);
        run->WriteText(kRunValue, LogonStartCommand(programFiles, state));
    }
    return 0;
}

int AutoCloseDialog(HINSTANCE module, HWND owner, int autoCloseFlag) {
    if (autoCloseOpen.test_and_set()) return 0;
    const int templateId = BNDLG_GetLanguage() == kKoreanLanguage ? IDD_AUTO_CLOSE_KOREAN : IDD_AUTO_CLOSE_ENGLISH;
    DialogBoxParamA(module, MAKEINTRESOURCEA(templateId), owner, AutoCloseProc, autoCloseFlag);
    autoCloseOpen.clear();
    return 0;
}
