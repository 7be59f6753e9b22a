// The words the program shell sets at start-up (and the keep-alive switch, which a
// window message clears later) and every layer reads without a lock. They are declared
// here once, below the layers that read them; the decisions built on them take them as
// parameters (DecideRoute's settings, DecideKeepAlive).
#pragma once

#include <atomic>
#include <cstdint>

enum : int { kBrowserMode = 1, kWebServiceMode = 2 };
enum : int { kWindowsNt = 1, kWin32s = 2, kWindows9x = 3 };

// kBrowserMode or kWebServiceMode; start-up decides it before any other thread runs.
extern int RunMode;
// kWindowsNt, kWin32s or kWindows9x; start-up decides it before any other thread runs.
extern int WindowsFamily;
// 1 lets browser connections carry several requests; 0 after the keep-alive-off message.
extern std::atomic<int32_t> KeepAliveSwitch;

inline bool InWebServiceMode() {
    return RunMode == kWebServiceMode;
}
