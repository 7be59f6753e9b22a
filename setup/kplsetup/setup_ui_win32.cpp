/*
 * Shows the installer's progress dialog and its message boxes, all without an owner; the boxes are
 * system-modal and brought to the foreground. ProgressWindow builds the dialog from a resource and
 * sets its bar to 0–100 in steps of 10. After each change it pumps pending messages itself,
 * because nothing else runs a loop. Close, which the destructor also runs, destroys the dialog
 * once.
 */
#include "setup_ui.h"

#include <commctrl.h>

#include "resource_ids.h"

namespace {

constexpr UINT kBoxStyle = MB_SYSTEMMODAL | MB_SETFOREGROUND;

// The dialog handles nothing itself; returning TRUE on WM_INITDIALOG lets the system set the
// default focus.
INT_PTR CALLBACK ProgressProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// Lets the window paint what changed; the program has no message loop of its own.
void DrainMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

std::wstring Widen(const std::string &text) {
    if (text.empty()) return {};
    // The first call only measures the ANSI text in UTF-16 units, and the second converts it into
    // a buffer of that size.
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

}  // namespace

ProgressWindow::ProgressWindow(bool uninstall) : uninstall_(uninstall) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    window_ = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PROGRESS), nullptr, ProgressProc, 0);
    // If the dialog cannot be created, window_ stays null, Step and Close do nothing, and setup
    // goes on without progress.
    if (!window_) return;
    SetWindowTextW(window_, kProgressTitle);
    HWND bar = GetDlgItem(window_, IDC_PROGRESS_BAR);
    SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    // Ten PBM_STEPIT calls of 10 each fill the range 0 to 100.
    SendMessageW(bar, PBM_SETSTEP, 10, 0);
    SendMessageW(bar, PBM_SETPOS, 0, 0);
    ShowWindow(window_, SW_SHOW);
    DrainMessages();
}

ProgressWindow::~ProgressWindow() {
    Close();
}

void ProgressWindow::Step(int step) {
    if (!window_) return;
    SetDlgItemTextW(window_, IDC_PROGRESS_TEXT, ProgressText(uninstall_, step).c_str());
    SendDlgItemMessageW(window_, IDC_PROGRESS_BAR, PBM_STEPIT, 0, 0);
    DrainMessages();
}

void ProgressWindow::Close() {
    if (!window_) return;
    DestroyWindow(window_);
    // Cleared so that a later Close, such as the destructor's after an explicit one, does nothing.
    window_ = nullptr;
    DrainMessages();
}

void ShowSetupMessage(SetupMessage message) {
    // Only the uninstall-complete message is shown as information; every other kind is shown as a
    // warning.
    const UINT icon = message == SetupMessage::UninstallComplete ? MB_ICONINFORMATION : MB_ICONWARNING;
    MessageBoxW(nullptr, MessageText(message).c_str(), kSetupCaption, MB_OK | icon | kBoxStyle);
}

bool AskRetryCopy(const std::string &destination) {
    const std::wstring text = MessageText(SetupMessage::CopyFailed) + L"\n\n[" + Widen(destination) + L"]";
    return MessageBoxW(nullptr, text.c_str(), kSetupCaption, MB_OKCANCEL | MB_ICONWARNING | kBoxStyle) == IDOK;
}

bool ConfirmUninstall() {
    return MessageBoxW(nullptr, UninstallConfirmText().c_str(), kSetupCaption,
                       MB_YESNO | MB_ICONQUESTION | kBoxStyle) == IDYES;
}
