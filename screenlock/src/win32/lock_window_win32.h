// The full-screen lock window: a black window with the lock picture in the middle that,
// while the screen is locked, covers it and holds the Alt+Tab and Alt+Esc hot keys.
#pragma once

#include <windows.h>

namespace dornell::win32 {

class LockWindow {
public:
    // Registers the window class under the host's instance and creates the hidden window.
    explicit LockWindow(HINSTANCE instance);
    ~LockWindow();
    LockWindow(const LockWindow &) = delete;
    LockWindow &operator=(const LockWindow &) = delete;

    HWND Handle() const { return window_; }
    void Lock();
    void Unlock();
    // Redraws and activates the window after the PIN dialog went away.
    void Refresh();

private:
    HINSTANCE instance_;
    bool registered_ = false;  // by this window, not left by the host
    HWND window_ = nullptr;
};

}  // namespace dornell::win32
