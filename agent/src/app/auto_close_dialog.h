// The auto-close dialog of the tray menu and the two registry values it keeps for
// later starts: AutoClose and the logon start value.
#pragma once

#include <windows.h>

#include <string>

// Shows the dialog modally with the box checked when autoCloseFlag is 1; 0. "OK"
// switches auto-close at once through the agent window's messages and stores it. A
// call while it is open does nothing.
int AutoCloseDialog(HINSTANCE module, HWND owner, int autoCloseFlag);

// Writes AutoClose (1 on, 0 off) and the program Windows starts at logon; 0. Keys that
// cannot be opened or created (no administrator rights) are left as they are.
int WriteAutoCloseSetting(int state);

// The logon start value for programFilesDir: the settings restorer when auto-close is
// on, the agent itself when off; quoted, since the folder has blanks.
std::string LogonStartCommand(const std::string &programFilesDir, int state);
