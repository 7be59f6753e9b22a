// The agent's notification-area entry and its right-click menu.
#pragma once

#include <windows.h>

enum : UINT { WM_PROXY_TRAY = 1033 };

// Adds the entry (icon 224, tip text string 1) and gives the window the same large icon.
void AddTrayIcon(HWND window);
void DeleteTrayIcon();
// Puts icon `iconId` of the agent's module into the entry and the window; returns 1.
// Called from any thread.
int SetTrayIcon(int iconId);

// Keeps the Korean or the English sub-menu of menu 109 for the tray.
void LoadTrayMenu();
void ShowTrayMenu(HWND window);
void DestroyTrayMenu();
