// The screen-lock monitor thread and the host's controls over it.
#pragma once

#include <windows.h>

namespace dornell::win32 {

// Starts the monitor with owner as the window told when the lock window cannot be made:
// 0 when it started, -1 otherwise (also while a monitor still runs).
int StartMonitor(HWND owner);
// Waits until the screen was unlocked once, then stops polling and closes the card.
int SuspendMonitor();
int ResumeMonitor();
// Ends the monitor, its PIN dialog and its window, and closes the card: 0 when the
// monitor thread ended, -1 when there was none or it did not end in time.
int TerminateMonitor();

}  // namespace dornell::win32
