// Drives this process's modal dialogs from the test thread, as a person would: the
// dialog runs on its own thread, the test finds it by caption and uses its controls.
#pragma once

#include <windows.h>

#include <chrono>
#include <future>
#include <string>

namespace dialog_test {

// This process's dialog with the caption: CTest runs other test processes on the
// same desktop.
inline HWND FindOwnDialog(const wchar_t *caption) {
    HWND dialog = nullptr;
    while ((dialog = FindWindowExW(nullptr, dialog, L"#32770", caption))) {
        DWORD processId = 0;
        GetWindowThreadProcessId(dialog, &processId);
        if (processId == GetCurrentProcessId()) return dialog;
    }
    return nullptr;
}

// Visible only once its initialisation is done; nullptr after five seconds.
inline HWND WaitForDialog(const wchar_t *caption) {
    for (int i = 0; i < 500; ++i) {
        if (HWND dialog = FindOwnDialog(caption); dialog && IsWindowVisible(dialog)) return dialog;
        Sleep(10);
    }
    return nullptr;
}

inline void Click(HWND dialog, int id) {
    SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

inline bool Checked(HWND dialog, int id) {
    return SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

inline bool Enabled(HWND dialog, int id) {
    return IsWindowEnabled(GetDlgItem(dialog, id));
}

inline std::string Text(HWND dialog, int id) {
    char text[1024] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

inline std::wstring WideText(HWND dialog, int id) {
    wchar_t text[1024] = L"";
    GetDlgItemTextW(dialog, id, text, 1024);
    return text;
}

inline void SetText(HWND dialog, int id, const char *text) {
    SetDlgItemTextA(dialog, id, text);
}

// Whether the dialog's thread has finished (its dialog closed) within two seconds.
template <typename T>
bool Ended(std::future<T> &shown) {
    return shown.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
}

// Cancels every dialog left open with the caption, so a failed check does not leave
// a dialog thread waiting forever.
inline void CloseLeftOpen(const wchar_t *caption) {
    while (HWND dialog = FindOwnDialog(caption)) {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        Sleep(50);
    }
}

}  // namespace dialog_test
