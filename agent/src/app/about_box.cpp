#include <atomic>

#include "agent_state.h"
#include "Brisca.h"
#include "resource_ids.h"
#include "small_dialogs.h"

namespace {

std::atomic_flag aboutOpen = ATOMIC_FLAG_INIT;

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, 1);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

int AboutDialog(HINSTANCE module, HWND owner) {
    if (aboutOpen.test_and_set()) return 0;
    const int templateId = BNDLG_GetLanguage() == kKoreanLanguage ? IDD_ABOUT_KOREAN : IDD_ABOUT_ENGLISH;
    DialogBoxParamA(module, MAKEINTRESOURCEA(templateId), owner, AboutProc, 0);
    aboutOpen.clear();
    return 0;
}
