// WM_COMMAND of the agent window: the tray menu, the accelerators and commands
// that other programs post.
#pragma once

#include <windows.h>

// true when the command is the agent's (handled), false for the default procedure.
bool HandleMenuCommand(HWND window, WORD commandId);
