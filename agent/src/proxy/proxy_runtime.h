// Process-wide words of the agent that the connection threads read without a lock;
// they are defined and written by the program shell.
#pragma once

#include <windows.h>

extern int RunMode;                    // 1 browser mode, 2 web-service mode
extern int WindowsFamily;              // 1 the Windows NT family
extern volatile LONG KeepAliveSwitch;  // 1 lets browser connections carry several requests

inline bool InWebServiceMode() {
    return RunMode == 2;
}
