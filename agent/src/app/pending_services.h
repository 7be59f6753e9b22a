// Services the agent shell calls whose real work is written elsewhere later:
// auto-close registrations, the control thread,
// the browser settings and connect.db, the bypass list, the auto-config cache and
// the tray menu's dialogs. Until each one is written it does nothing and reports
// success, so the shell starts, runs and shuts down in its final order.
// Replace them one by one; pending_services.cpp then disappears.
#pragma once

#include <windows.h>

#include "KorvanIO.h"
#include "addr_cache.h"
#include "cookie_store.h"
#include "enc_deny.h"
#include "host_slots.h"
#include "listener.h"
#include "slot_service.h"

// Auto-close and client registrations.
int ReadAutoCloseSetting();
int InitPidSlots();
int InsertPID(DWORD processId, DWORD threadId);
void PROCESSDIE(DWORD processId, DWORD threadId);
void ReleasePidSlots();
void ClosePidLock();

// Listener, connection and control threads.
DWORD WINAPI SocketSendMessage(LPVOID agentWindow);

// Encryption bypass list and proxy auto-config cache.
void pac_cache_init();
void pac_cache_free();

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

// The process table's lock, held while one owner's sessions are closed.
void AcquirePidLock();
void ReleasePidLock();
