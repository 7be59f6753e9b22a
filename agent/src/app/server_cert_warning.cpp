#include <windows.h>

#include <atomic>
#include <cstring>

#include "agent_config.h"
#include "Brisca.h"
#include "agent_state.h"
#include "resource_ids.h"
#include "small_dialogs.h"

namespace {

constexpr size_t kMessageLimit = 2047;

std::atomic_flag warningOpen = ATOMIC_FLAG_INIT;
// Only the thread that holds warningOpen touches these.
char warningMessage[kMessageLimit + 1];
BIN *warningCertificate = nullptr;
WORD warningLanguage = 0;

// Copies at most kMessageLimit bytes without splitting a double-byte character.
void KeepMessage(const char *message) {
    size_t kept = 0;
    for (const char *p = message ? message : ""; *p;) {
        const size_t step = IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] ? 2 : 1;
        if (kept + step > kMessageLimit) break;
        std::memcpy(warningMessage + kept, p, step);
        kept += step;
        p += step;
    }
    warningMessage[kept] = '\0';
}

INT_PTR CALLBACK WarningProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemTextA(dialog, IDC_WARNING_MESSAGE, warningMessage);
        SetFocus(GetDlgItem(dialog, IDC_STOP));
        return FALSE;  // the focus is set here
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_VIEW_CERTIFICATE:
            BNDLG_ShowCertificate(warningLanguage, dialog, warningCertificate, g_agentConfig.ChkMode,
                                  g_agentConfig.LDAPAddress);
            return TRUE;
        case IDC_CONTINUE:
        case IDC_STOP:
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        case IDCANCEL:  // Escape and the close command leave the choice open
            return TRUE;
        }
        break;
    }
    return FALSE;
}

}  // namespace

int ServerCertWarning(HINSTANCE module, HWND owner, const char *message, BIN *certificate) {
    if (warningOpen.test_and_set()) return 0;
    KeepMessage(message);
    warningCertificate = certificate;
    warningLanguage = BNDLG_GetLanguage();
    const int templateId = warningLanguage == kKoreanLanguage ? IDD_CERT_WARNING_KOREAN : IDD_CERT_WARNING_ENGLISH;
    const INT_PTR choice = DialogBoxParamA(module, MAKEINTRESOURCEA(templateId), owner, WarningProc, 0);
    warningCertificate = nullptr;
    warningOpen.clear();
    return choice == IDC_CONTINUE ? 1 : 0;
}
