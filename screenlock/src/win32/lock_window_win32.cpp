#include "lock_window_win32.h"

#include "dornell_resources.h"
#include "resources_win32.h"

namespace dornell::win32 {

namespace {

constexpr char kClassName[] = "SCREENSAVER";
constexpr char kAltTabAtom[] = "ALTTAP";
constexpr char kAltEscAtom[] = "ALTESC";

HBITMAP PictureOf(HWND window) {
    return reinterpret_cast<HBITMAP>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void PaintPicture(HWND window) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window, &paint);
    const HBITMAP picture = PictureOf(window);
    BITMAP size{};
    if (picture && GetObjectA(picture, sizeof size, &size)) {
        RECT client{};
        GetClientRect(window, &client);
        const int width = client.right - client.left;
        const int height = client.bottom - client.top;
        // A little above the middle.
        const int x = (width - size.bmWidth) / 2;
        const int y = (height - size.bmHeight) / 2 - height / 20;
        const HDC memory = CreateCompatibleDC(dc);
        const HGDIOBJ previous = SelectObject(memory, picture);
        BitBlt(dc, x, y, size.bmWidth, size.bmHeight, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
    }
    EndPaint(window, &paint);
}

LRESULT CALLBACK LockWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        SetActiveWindow(window);
        const HANDLE picture = LoadImageA(OwnModule(), MAKEINTRESOURCEA(IDB_LOCK_PICTURE), IMAGE_BITMAP, 0, 0,
                                          LR_LOADMAP3DCOLORS | LR_LOADTRANSPARENT);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(picture));
        return 0;
    }
    case WM_PAINT:
        PaintPicture(window);
        return 0;
    case WM_HOTKEY:
        return 0;  // Alt+Tab and Alt+Esc go nowhere while locked
    case WM_DESTROY:
        if (const HBITMAP picture = PictureOf(window)) DeleteObject(picture);
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void SetScreenSaverFlags(UINT value) {
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, value, nullptr, 0);
    SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, value, nullptr, 0);
}

}  // namespace

LockWindow::LockWindow(HINSTANCE instance) : instance_(instance) {
    WNDCLASSA windowClass{};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = LockWndProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // the arrow
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kClassName;
    registered_ = RegisterClassA(&windowClass) != 0;  // a class the host registered stays in use
    window_ = CreateWindowExA(0, kClassName, kClassName, WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, nullptr, nullptr, instance,
                              nullptr);
}

LockWindow::~LockWindow() {
    if (window_) DestroyWindow(window_);
    if (registered_) UnregisterClassA(kClassName, instance_);
}

void LockWindow::Lock() {
    RegisterHotKey(window_, GlobalAddAtomA(kAltTabAtom), MOD_ALT, VK_TAB);
    RegisterHotKey(window_, GlobalAddAtomA(kAltEscAtom), MOD_ALT, VK_ESCAPE);
    SetScreenSaverFlags(1);
    ShowWindow(window_, SW_SHOWMAXIMIZED);
    UpdateWindow(window_);
    EnableWindow(window_, TRUE);
    SetActiveWindow(window_);
}

void LockWindow::Unlock() {
    SetScreenSaverFlags(0);
    for (const char *name : {kAltTabAtom, kAltEscAtom}) {
        const ATOM id = GlobalFindAtomA(name);
        UnregisterHotKey(window_, id);
        GlobalDeleteAtom(id);  // the reference Lock took
    }
    ShowWindow(window_, SW_HIDE);
    UpdateWindow(window_);
    EnableWindow(window_, FALSE);
}

void LockWindow::Refresh() {
    UpdateWindow(window_);
    SetActiveWindow(window_);
}

}  // namespace dornell::win32
