// Stand-ins for the services of the agent that are not built yet: the browser settings
// and connect.db, and the tray menu's dialogs. Each does nothing and answers what its
// callers expect, so the shell starts, runs and shuts down in its final order. Each goes
// when its service is built; then this file goes too. Nothing else is declared here: the
// services that exist have their own headers.
#pragma once

#include <windows.h>

// Browser proxy settings and the file that saves them.
struct SavedBrowserSettingsRecord {
    char AgentProxyString[128];
    int AutoConfigInUse;
};
extern SavedBrowserSettingsRecord SavedBrowserSettings;

int ApplyIeProxySettings();
int RestoreIeProxySettings();
int CheckScriptEngine();
int SetConnectionSettings(const char *mode);
int RewriteNetscape4Prefs(const char *mode);
int GetMozillaProfileRoot(char *root);
int GetNetscape6ProfileRoot(char *root);
int RewriteMozillaPrefs(char *root, const char *mode);
int IsNetscapeClosed();
int WriteSavedSettingsFile();

// Tray menu dialogs.
int SessionListDialog(HINSTANCE module, HWND owner);
int OuterProxyDialog(HINSTANCE module, HWND owner);
int AutoCloseDialog(HINSTANCE module, HWND owner, int autoCloseFlag);
int SettingsDialog(HINSTANCE module, HWND owner);
