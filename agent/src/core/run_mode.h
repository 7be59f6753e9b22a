// The words the program shell sets at start-up (and the keep-alive switch, which a
// window message clears later). Only the program shell reads them directly: a
// connection thread takes them once, as a RunSettings record, and passes that down to
// the layers below (the request loop, socket I/O, routing, the SSL link and the
// certificate callbacks).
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

// What the layers below the program shell read of the run mode, and the time limits
// that follow from it.
struct RunSettings {
    int runMode = kBrowserMode;
    int windowsFamily = kWindowsNt;
    // The switch itself, not a copy: the menu may clear it while a connection lives, and
    // the next keep-alive decision follows. Unset: keep-alive on.
    const std::atomic<int32_t> *keepAliveSwitch = nullptr;

    bool webServiceMode() const { return runMode == kWebServiceMode; }
    bool keepAlive() const { return keepAliveSwitch == nullptr || keepAliveSwitch->load() == 1; }
    // A receive waits twice the seconds its caller names, 30 seconds in web-service mode.
    int receiveLimitSeconds(int seconds) const { return webServiceMode() ? 30 : 2 * seconds; }
    // A blocked send, a connect and the SSL transport wait 60 seconds, 30 in web-service mode.
    int blockedWaitSeconds() const { return webServiceMode() ? 30 : 60; }
};

// The process-wide words as they are now; a connection thread reads them once at its start.
RunSettings CurrentRunSettings();
