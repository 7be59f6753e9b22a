// The trace window's repaint, scroll range and message box on Windows.
#include <windows.h>

#include "trace_window.h"

namespace {

void set_scroll_range(void *window, uint32_t lines) {
    SetScrollRange(static_cast<HWND>(window), SB_VERT, 0, static_cast<int>(lines), TRUE);
}

// The window draws from the record in its user-data word while it paints,
// then its pending messages are dispatched.
void repaint(void *window, void *windowRecord) {
    auto hwnd = static_cast<HWND>(window);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(windowRecord));
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    MSG msg;
    while (PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void alert(void *window, const char *text) {
    MessageBoxA(static_cast<HWND>(window), text, "ASN.1 trace", MB_OK | MB_ICONERROR);
}

}  // namespace

const TraceWindowOps kTraceWindowOps = {set_scroll_range, repaint, alert};
