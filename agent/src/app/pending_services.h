// Stand-ins for the services of the agent that are not built yet: the tray menu's
// dialogs. Each does nothing and answers what its callers expect, so the shell starts,
// runs and shuts down in its final order. Each goes when its service is built; then this
// file goes too. Nothing else is declared here: the services that exist have their own
// headers.
#pragma once

#include <windows.h>

// Tray menu dialogs.
int SessionListDialog(HINSTANCE module, HWND owner);
int OuterProxyDialog(HINSTANCE module, HWND owner);
int AutoCloseDialog(HINSTANCE module, HWND owner, int autoCloseFlag);
int SettingsDialog(HINSTANCE module, HWND owner);
