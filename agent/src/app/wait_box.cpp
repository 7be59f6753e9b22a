#include "agent_state.h"
#include "Brisca.h"
#include "resource_ids.h"
#include "small_dialogs.h"

namespace {

INT_PTR CALLBACK WaitBoxProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

}  // namespace

HWND WaitBox(HWND owner) {
    const int templateId = BNDLG_GetLanguage() == kKoreanLanguage ? IDD_WAIT_KOREAN : IDD_WAIT_ENGLISH;
    return CreateDialogParamA(AgentInstance, MAKEINTRESOURCEA(templateId), owner, WaitBoxProc, 0);
}
