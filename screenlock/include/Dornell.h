// Dornell.dll: the IC-card screen lock a host program loads.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// Starts the monitor: the screen stays locked until the card's PIN is verified. owner is
// told WM_DESTROY when the lock window cannot be made. 0 when the monitor started.
int __stdcall kwScrLock(HWND owner);
// Waits until the screen was unlocked once, then pauses the monitor and closes the card.
int __cdecl kwScrSuspend(void);
int __cdecl kwScrResume(void);
// Ends the monitor, its window and its PIN dialog: 0 when it ended, -1 otherwise.
int __cdecl kwScrTerminate(void);
// Runs the PIN dialog over parent: 0 when it ended with OK, -1 otherwise. Exported under the
// decorated name ?KWGetPassword@@YAHPAX@Z.
int __cdecl KWGetPassword(void *parent);

#ifdef __cplusplus
}
#endif
