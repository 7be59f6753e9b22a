#include "pin_dialog_win32.h"

#include <cstring>

#include "dornell_resources.h"
#include "resources_win32.h"
#include "wipe.h"

namespace dornell::win32 {

namespace {

constexpr int kEntrySize = 128;

// The PIN accepted by the dialog, until the monitor takes it.
char g_pin[kEntrySize];

void Refuse(HWND dialog, UINT message) {
    MessageBoxW(dialog, LoadText(message).c_str(), LoadText(IDS_PIN_BOX_CAPTION).c_str(), MB_SYSTEMMODAL);
    SetFocus(GetDlgItem(dialog, IDC_PIN_EDIT));
}

void Accept(HWND dialog) {
    char entry[kEntrySize] = {};
    GetDlgItemTextA(dialog, IDC_PIN_EDIT, entry, kEntrySize);
    const std::string_view typed(entry);
    switch (pin::CheckPinEntry(typed)) {
    case pin::PinEntry::Empty:
        Refuse(dialog, IDS_PIN_EMPTY);
        break;
    case pin::PinEntry::TooLong:
        Refuse(dialog, IDS_PIN_TOO_LONG);
        break;
    case pin::PinEntry::Accepted:
        Wipe(g_pin, sizeof g_pin);
        std::memcpy(g_pin, typed.data(), typed.size());
        EndDialog(dialog, IDOK);
        break;
    }
    Wipe(entry, sizeof entry);
}

INT_PTR CALLBACK PinDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        SetFocus(GetDlgItem(dialog, IDC_PIN_EDIT));
        return FALSE;  // the focus is set
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            Accept(dialog);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

}  // namespace

bool RunPinDialog(HWND parent) {
    ForgetPin();
    const DLGTEMPLATE *dialog = DialogTemplate(IDD_PIN);
    if (!dialog) return false;
    return DialogBoxIndirectParamW(OwnModule(), dialog, parent, PinDlgProc, 0) == IDOK;
}

void TakePin(pin::PinText &pin) {
    pin.Assign(std::string_view(g_pin, strnlen(g_pin, pin::kMaxPinLength)));
    ForgetPin();
}

void ForgetPin() {
    Wipe(g_pin, sizeof g_pin);
}

}  // namespace dornell::win32
